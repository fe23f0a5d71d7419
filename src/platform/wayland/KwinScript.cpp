/*
 * Wraps a JavaScript body in code that calls back over D-Bus, has KWin load and run it, and
 * collects what it reports. A Launch holds what one script needs: its file, the D-Bus object it
 * calls and its name in KWin, all released by the destructor. run() keeps its Launch on the stack
 * and waits in a local event loop, while start() allocates one that is deleted after the result
 * was delivered. In both, the script's "end" call marks success and the timeout marks failure.
 */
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

#include <memory>

namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
const QString kReportInterface = QStringLiteral("io.github.vesk.KwinReport");

QDBusMessage scripting(const QString &method, const QVariantList &args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/Scripting"), kScripting, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
}

// One script in KWin, from loading to unloading: its file (which KWin may read
// after run returned), the object it reports to and what it reported.
class Launch : public QDBusVirtualObject {
public:
    QStringList reports;
    bool ended = false;
    std::function<void()> onEnd;

    // Name and path are set only once their step has succeeded, so a begin() that stopped halfway
    // undoes just what it did. The temporary file is a member and goes last, after the script was
    // unloaded.
    ~Launch() override {
        if (!m_name.isEmpty())
            scripting(QStringLiteral("unloadScript"), {m_name});
        if (!m_path.isEmpty())
            QDBusConnection::sessionBus().unregisterObject(m_path);
    }

    // Loads and runs the body; false when KWin would not.
    bool begin(const QString &body) {
        // The counter keeps paths and script names apart: the third launch of process 4711 uses
        // ".../r3" and "vesk-4711-3".
        static int counter = 0;
        const int n = ++counter;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        const QString path = QStringLiteral("/io/github/vesk/KwinReport/r%1").arg(n);
        if (!bus.registerVirtualObject(path, this))
            return false;
        m_path = path;
        // The start of a call, left open for the method name and arguments that the wrapper adds.
        // The wrapper's arg(call, body) fills both in one pass, so a "%1" inside the body stays as
        // it is.
        const QString call =
            QStringLiteral("callDBus(%1, %2, %3, ")
                .arg(KwinScript::literal(bus.baseService()), KwinScript::literal(path),
                     KwinScript::literal(kReportInterface));
        // The end is reported however the body ends, a thrown error too.
        const QString text =
            QStringLiteral("(function () {\n"
                           "function report(text) { %1\"report\", String(text)); }\n"
                           "try { (function () {\n%2\n})(); }\n"
                           "finally { %1\"end\"); }\n"
                           "})();\n")
                .arg(call, body);
        m_file.setFileTemplate(QDir::tempPath() + QLatin1String("/vesk-kwin-XXXXXX.js"));
        // KWin opens the file by name from its own process, so the text must be flushed out of the
        // buffer before loadScript.
        if (!m_file.open() || m_file.write(text.toUtf8()) < 0 || !m_file.flush())
            return false;
        const QString name =
            QStringLiteral("vesk-%1-%2").arg(QCoreApplication::applicationPid()).arg(n);
        const QDBusReply<int> id =
            scripting(QStringLiteral("loadScript"), {m_file.fileName(), name});
        if (!id.isValid() || id.value() < 0)
            return false;
        // Set before the script runs, so that it is unloaded even when run fails.
        m_name = name;
        // The loaded script is an object named by its id: id 7 is called at "/7".
        const QDBusMessage run = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(kService, QStringLiteral("/%1").arg(id.value()),
                                           QStringLiteral("org.kde.kwin.Script"),
                                           QStringLiteral("run")),
            QDBus::Block, 3000);
        return run.type() != QDBusMessage::ErrorMessage;
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != kReportInterface)
            return false;
        if (message.member() == QLatin1String("report"))
            reports.append(message.arguments().value(0).toString());
        else if (message.member() == QLatin1String("end")) {
            ended = true;
            // The zero timer runs onEnd from the event loop, after the reply below has been sent,
            // and is dropped if the Launch is destroyed first.
            if (onEnd)
                QTimer::singleShot(0, this, onEnd);
        } else
            return false;
        connection.send(message.createReply());
        return true;
    }

private:
    QTemporaryFile m_file;
    QString m_name;
    QString m_path;
};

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
    Launch launch;
    if (!launch.begin(body))
        return std::nullopt;
    // The end may have been handled while begin() was still blocking. onEnd was not set then, so a
    // loop would wait for the whole timeout.
    if (!launch.ended) {
        QEventLoop loop;
        launch.onEnd = [&loop] {
            loop.quit();
        };
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Reports of a script that did not end in time are discarded.
    if (!launch.ended)
        return std::nullopt;
    return launch.reports;
}

// When this returns false, done is not called.
bool KwinScript::start(const QString &body, std::function<void(std::optional<QStringList>)> done,
                       int timeoutMs) {
    auto *launch = new Launch;
    if (!launch->begin(body)) {
        delete launch;
        return false;
    }
    auto finish = [launch, done] {
        if (done)
            done(launch->ended ? std::optional<QStringList>(launch->reports) : std::nullopt);
        launch->deleteLater();
    };
    launch->onEnd = finish;
    // Tied to the Launch, so it goes away with it. If the script has ended, onEnd delivers the
    // result instead.
    QTimer::singleShot(timeoutMs, launch, [launch, finish] {
        if (!launch->ended)
            finish();
    });
    return true;
}
