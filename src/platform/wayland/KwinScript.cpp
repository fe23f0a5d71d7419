#include "platform/wayland/KwinScript.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryFile>
#include <QTimer>

#include <atomic>

namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
const QString kReportInterface = QStringLiteral("io.github.vesk.KwinReport");

// Where this process hears one run's reports.
class Receiver : public QDBusVirtualObject {
public:
    QStringList reports;
    bool ended = false;
    QEventLoop *loop = nullptr;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != kReportInterface)
            return false;
        if (message.member() == QLatin1String("report"))
            reports.append(message.arguments().value(0).toString());
        else if (message.member() == QLatin1String("end")) {
            ended = true;
            if (loop)
                loop->quit();
        } else
            return false;
        connection.send(message.createReply());
        return true;
    }
};

QString uniqueName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("vesk-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

QDBusMessage scripting(const QString &method, const QVariantList &args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/Scripting"), kScripting, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
}

// Loads the script from a file of its own and starts it; its name, or empty.
QString load(const QString &text, QTemporaryFile &file) {
    file.setFileTemplate(QDir::tempPath() + QLatin1String("/vesk-kwin-XXXXXX.js"));
    if (!file.open() || file.write(text.toUtf8()) < 0 || !file.flush())
        return {};
    const QString name = uniqueName();
    const QDBusReply<int> id = scripting(QStringLiteral("loadScript"), {file.fileName(), name});
    if (!id.isValid() || id.value() < 0)
        return {};
    const QDBusMessage run = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(kService, QStringLiteral("/%1").arg(id.value()),
                                       QStringLiteral("org.kde.kwin.Script"),
                                       QStringLiteral("run")),
        QDBus::Block, 3000);
    if (run.type() == QDBusMessage::ErrorMessage) {
        scripting(QStringLiteral("unloadScript"), {name});
        return {};
    }
    return name;
}

} // namespace

bool KwinScript::isAvailable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(kService).value();
}

QString KwinScript::literal(const QString &text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

std::optional<QStringList> KwinScript::run(const QString &body, int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QString path = QStringLiteral("/io/github/vesk/KwinReport/") +
                         uniqueName().replace(QLatin1Char('-'), QLatin1Char('_'));
    Receiver receiver;
    if (!bus.registerVirtualObject(path, &receiver))
        return std::nullopt;
    const QString call =
        QStringLiteral("callDBus(%1, %2, %3, ")
            .arg(literal(bus.baseService()), literal(path), literal(kReportInterface));
    // The end is called however the body ends, a thrown error too.
    const QString text = QStringLiteral("(function () {\n"
                                        "function report(text) { %1\"report\", String(text)); }\n"
                                        "try { (function () {\n%2\n})(); }\n"
                                        "finally { %1\"end\"); }\n"
                                        "})();\n")
                             .arg(call, body);
    QTemporaryFile file;
    const QString name = load(text, file);
    if (!name.isEmpty() && !receiver.ended) {
        QEventLoop loop;
        receiver.loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        receiver.loop = nullptr;
    }
    if (!name.isEmpty())
        scripting(QStringLiteral("unloadScript"), {name});
    bus.unregisterObject(path);
    if (!receiver.ended)
        return std::nullopt;
    return receiver.reports;
}

bool KwinScript::start(const QString &body) {
    QTemporaryFile file;
    const QString name = load(body, file);
    if (name.isEmpty())
        return false;
    // KWin has read and run the file by the time run returned; the script's
    // connections end with it.
    scripting(QStringLiteral("unloadScript"), {name});
    return true;
}
