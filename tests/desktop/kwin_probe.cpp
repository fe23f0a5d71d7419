// Helper for the desktop tests on KWin.
//
//   vesk_kwin_probe FILE.js     runs the KWin script and prints what it reported, one
//                               report a line; status 1 when KWin did not run it
//   vesk_kwin_probe shortcuts   takes KGlobalAccel through the shortcuts' cases and
//                               prints what came of each, one "case: result" a line
#include "platform/wayland/KdeGlobalShortcuts.h"
#include "platform/wayland/KwinScript.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Exercises the program's KWin side in a live session, either by running a script file or by
// taking the global shortcuts through a fixed series of cases. In that series KdeGlobalShortcuts
// does the registering, while raw D-Bus calls ask the service itself who may have a key, so its
// view is seen independently. The cases build on each other: each starts with the keys the earlier
// ones left held, so their order matters. Results go to standard output and complaints to standard
// error.
QDBusMessage accel(const QString &path, const QString &interface, const QString &method,
                   const QVariantList &args) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), path,
                                                       interface, method);
    call.setArguments(args);
    // Blocks until the reply is there. A failed call comes back as an error message, which
    // QDBusReply turns into an invalid reply.
    return QDBusConnection::sessionBus().call(call);
}

// Whether another component could have the combination now.
bool freeForOthers(const QKeySequence &sequence) {
    const QDBusReply<bool> free =
        accel(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
              QStringLiteral("isGlobalShortcutAvailable"),
              {sequence[0].toCombined(), QStringLiteral("someone-else")});
    // A call that failed counts as not free, so it prints "no" just as a held key does.
    return free.isValid() && free.value();
}

const char *name(GlobalShortcuts::Status status) {
    switch (status) {
    case GlobalShortcuts::Status::Registered:
        return "registered";
    case GlobalShortcuts::Status::Taken:
        return "taken";
    case GlobalShortcuts::Status::Duplicate:
        return "duplicate";
    case GlobalShortcuts::Status::NoSuchKey:
        return "no such key";
    case GlobalShortcuts::Status::Unavailable:
        return "unavailable";
    case GlobalShortcuts::Status::Failed:
        return "failed";
    }
    // Reached only by a value outside the cases above. With no default there, compilers can warn
    // when a new status is left out.
    return "?";
}

int shortcuts() {
    KdeGlobalShortcuts keys;
    const QKeySequence j(QStringLiteral("Ctrl+Alt+J")), k(QStringLiteral("Ctrl+Alt+K"));
    int pressed = 0;
    const auto say = [](const char *what, const char *result) {
        std::printf("%s: %s\n", what, result);
    };
    say("A gets Ctrl+Alt+J", name(keys.registerShortcut("TestA", j, [&] { ++pressed; })));
    say("Ctrl+Alt+J free for others", freeForOthers(j) ? "yes" : "no");
    // The same action name with another key. The two lines after it show whether the old key was
    // let go and the new one is held.
    say("A moves to Ctrl+Alt+K", name(keys.registerShortcut("TestA", k, [&] { ++pressed; })));
    say("Ctrl+Alt+J free for others", freeForOthers(j) ? "yes" : "no");
    say("Ctrl+Alt+K free for others", freeForOthers(k) ? "yes" : "no");
    // TestA still holds this key, through the same object. The action is empty because only the
    // returned status matters.
    say("B asks for Ctrl+Alt+K", name(keys.registerShortcut("TestB", k, [] {})));
    say("B asks for KWin's Alt+F3",
        name(keys.registerShortcut("TestB", QKeySequence(QStringLiteral("Alt+F3")), [] {})));
    // The service runs the action as a press of its key would.
    const QDBusReply<QDBusObjectPath> component =
        accel(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
              QStringLiteral("getComponent"), {KdeGlobalShortcuts::component()});
    // The object path is taken from the service's own reply, and the action name must match the
    // one given to registerShortcut().
    accel(component.value().path(), QStringLiteral("org.kde.kglobalaccel.Component"),
          QStringLiteral("invokeShortcut"), {QStringLiteral("TestA")});
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The action only raises a counter and cannot end the loop itself, so the counter is
        // looked at every 20 milliseconds.
        if (pressed)
            loop.quit();
    });
    poll.start(20);
    // Ends the wait after five seconds, so an action that never runs is reported as "no" instead
    // of blocking the probe.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    say("A's action ran", pressed == 1 ? "once" : pressed ? "more than once" : "no");
    keys.unregisterShortcut("TestA");
    say("Ctrl+Alt+K free for others after A let go", freeForOthers(k) ? "yes" : "no");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vesk_kwin_probe FILE.js | shortcuts\n", stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "shortcuts") == 0)
        return shortcuts();
    // Whatever is not the word "shortcuts" is taken as a file name.
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vesk_kwin_probe: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::optional<QStringList> reports =
        KwinScript::run(QString::fromUtf8(file.readAll()), 10000);
    // No value means the script did not run. An empty list is a run without reports: it prints
    // nothing and still returns 0.
    if (!reports) {
        std::fputs("vesk_kwin_probe: KWin did not run the script\n", stderr);
        return 1;
    }
    for (const QString &report : *reports)
        std::printf("%s\n", report.toUtf8().constData());
    return 0;
}
