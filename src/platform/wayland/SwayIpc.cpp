/*
 * Speaks sway's IPC protocol: frame builds a message, takeMessage cuts one off the received bytes,
 * and ask joins them into a blocking request. Each ask opens a socket of its own, so its answer
 * does not mix with the events another caller reads. run is ask for commands, with the answer
 * boiled down to an error text.
 */
#include "platform/wayland/SwayIpc.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLocalSocket>

#include <cstring>

namespace {
constexpr char kMagic[] = "i3-ipc";
constexpr int kMagicSize = 6;
constexpr int kTimeoutMs = 2000;
} // namespace

QString SwayIpc::socketPath() {
    return qEnvironmentVariable("SWAYSOCK");
}

// A Subscribe with the 24 bytes of ["binding", "workspace"] becomes 38: six of magic, four holding
// 24, four holding 2, then the payload.
QByteArray SwayIpc::frame(uint32_t type, const QByteArray &payload) {
    QByteArray out(kMagic, kMagicSize);
    uint32_t words[2] = {uint32_t(payload.size()), type};
    // sway reads the header in the machine's own byte order.
    out.append(reinterpret_cast<const char *>(words), sizeof words);
    return out + payload;
}

// An incomplete message leaves buffer as it is: with 20 bytes there and a length of 10, 24 are
// needed, so the caller reads more and tries again.
std::optional<std::pair<uint32_t, QByteArray>> SwayIpc::takeMessage(QByteArray &buffer) {
    if (buffer.size() < headerSize)
        return std::nullopt;
    uint32_t words[2];
    std::memcpy(words, buffer.constData() + kMagicSize, sizeof words);
    if (buffer.size() < headerSize + qsizetype(words[0]))
        return std::nullopt;
    QByteArray payload = buffer.mid(headerSize, words[0]);
    buffer.remove(0, headerSize + words[0]);
    return std::make_pair(words[1], payload);
}

std::optional<QJsonDocument> SwayIpc::ask(Message type, const QByteArray &payload) {
    const QString path = socketPath();
    if (path.isEmpty())
        return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kTimeoutMs))
        return std::nullopt;
    socket.write(frame(uint32_t(type), payload));
    QByteArray buffer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kTimeoutMs) {
        if (std::optional<std::pair<uint32_t, QByteArray>> reply = takeMessage(buffer))
            return QJsonDocument::fromJson(reply->second);
        if (!socket.waitForReadyRead(int(kTimeoutMs - clock.elapsed())))
            break;
        buffer += socket.readAll();
    }
    return std::nullopt;
}

QString SwayIpc::run(const QString &commands) {
    const std::optional<QJsonDocument> answer = ask(Message::RunCommand, commands.toUtf8());
    if (!answer)
        return QStringLiteral("sway gave no answer");
    for (const QJsonValue &result : answer->array()) {
        // The fallback text keeps a failure without an error string from looking like success,
        // which is the empty string.
        if (!result[QLatin1String("success")].toBool())
            return result[QLatin1String("error")].toString(QStringLiteral("failed"));
    }
    return {};
}

QJsonObject SwayIpc::focusedWindow(const QJsonObject &tree) {
    const QString type = tree[QLatin1String("type")].toString();
    // An empty workspace can hold the focus itself; the type check keeps it from passing for a
    // window.
    if (tree[QLatin1String("focused")].toBool() &&
        (type == QLatin1String("con") || type == QLatin1String("floating_con")))
        return tree;
    for (const char *key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : tree[QLatin1String(key)].toArray()) {
            const QJsonObject found = focusedWindow(child.toObject());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}
