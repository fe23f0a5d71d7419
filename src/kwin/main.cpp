// vesk-kwin: what the capture scripts need of KWin, which tells no client about other
// windows and offers no virtual keyboard:
//
//   vesk-kwin front           the window in front: its id, process id, resource class,
//                             resource name and X11 window id (0 for a Wayland
//                             window), tab-separated; nothing when none is
//   vesk-kwin caption ID      the title of window ID
//   vesk-kwin pid ID          the process id of window ID
//   vesk-kwin fullscreen ID   succeeds when window ID is in fullscreen
//   vesk-kwin key CHORD...    presses each chord (xdotool's names) in turn
//   vesk-kwin type TEXT       types the text as it is
//   vesk-kwin windows REGEX   the ids of the windows whose resource class matches the
//                             regular expression, one a line
//   vesk-kwin raise REGEX     activates the window of the program whose resource class
//                             is the whole of REGEX (any case) that was in front last,
//                             and prints its id; fails when it has none
//   vesk-kwin activate ID     activates window ID
//
// Fails (status 1, a reason on standard error) when KWin cannot be asked or the
// window is gone; status 2 for a wrong command line.
#include "FakeKeyboard.h"

#include "platform/wayland/KwinScript.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

int usage() {
    std::fputs("usage: vesk-kwin front | caption ID | pid ID | fullscreen ID | key CHORD... | "
               "type TEXT | windows REGEX | raise REGEX | activate ID\n",
               stderr);
    return 2;
}

std::optional<QStringList> ask(const QString &body) {
    if (!KwinScript::isAvailable()) {
        std::fputs("vesk-kwin: KWin is not on the session bus\n", stderr);
        return std::nullopt;
    }
    std::optional<QStringList> reports = KwinScript::run(body);
    if (!reports)
        std::fputs("vesk-kwin: KWin did not run the script\n", stderr);
    return reports;
}

// The body that finds window id as c, or ends.
QString findWindow(const QString &id) {
    return QStringLiteral("const c = workspace.clientList().find(w => String(w.internalId) == "
                          "%1);\nif (!c) return;\n")
        .arg(KwinScript::literal(id));
}

int print(const QStringList &reports, bool lineFeed) {
    if (reports.isEmpty())
        return 1;
    const QByteArray text = reports.first().toUtf8();
    std::fwrite(text.constData(), 1, text.size(), stdout);
    if (lineFeed)
        std::fputc('\n', stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString &command = args.first();

    if (command == QLatin1String("front") && args.size() == 1) {
        const std::optional<QStringList> reports =
            ask(QStringLiteral("const c = workspace.activeClient;\n"
                               "if (c) report([c.internalId, c.pid, c.resourceClass, "
                               "c.resourceName, c.windowId || 0].join('\\t'));\n"));
        if (!reports)
            return 1;
        print(*reports, true);
        return 0;
    }
    if (command == QLatin1String("caption") && args.size() == 2) {
        const std::optional<QStringList> reports =
            ask(findWindow(args[1]) + QStringLiteral("report(c.caption);\n"));
        return reports ? print(*reports, false) : 1;
    }
    if (command == QLatin1String("pid") && args.size() == 2) {
        const std::optional<QStringList> reports =
            ask(findWindow(args[1]) + QStringLiteral("report(c.pid);\n"));
        return reports ? print(*reports, true) : 1;
    }
    if (command == QLatin1String("fullscreen") && args.size() == 2) {
        const std::optional<QStringList> reports =
            ask(findWindow(args[1]) + QStringLiteral("if (c.fullScreen) report('yes');\n"));
        return reports && !reports->isEmpty() ? 0 : 1;
    }
    if (command == QLatin1String("key") && args.size() >= 2) {
        FakeKeyboard keyboard;
        for (const QString &chord : args.mid(1)) {
            if (!keyboard.press(chord.toStdString())) {
                std::fprintf(stderr, "vesk-kwin: %s\n", keyboard.error().c_str());
                return 1;
            }
        }
        return 0;
    }
    if (command == QLatin1String("type") && args.size() == 2) {
        FakeKeyboard keyboard;
        if (!keyboard.type(args[1].toStdU32String())) {
            std::fprintf(stderr, "vesk-kwin: %s\n", keyboard.error().c_str());
            return 1;
        }
        return 0;
    }
    if (command == QLatin1String("windows") && args.size() == 2) {
        // A pattern JavaScript cannot read throws, and the script reports nothing.
        const std::optional<QStringList> reports =
            ask(QStringLiteral("const re = new RegExp(%1);\n"
                               "for (const c of workspace.clientList())\n"
                               "    if (re.test(c.resourceClass)) report(c.internalId);\n")
                    .arg(KwinScript::literal(args[1])));
        if (!reports)
            return 1;
        for (const QString &id : *reports)
            std::printf("%s\n", id.toUtf8().constData());
        return 0;
    }
    if (command == QLatin1String("raise") && args.size() == 2) {
        // The stacking order, bottom first, tells which was in front last.
        const std::optional<QStringList> reports =
            ask(QStringLiteral("const re = new RegExp('^(' + %1 + ')$', 'i');\n"
                               "const all = workspace.stackingOrder || workspace.clientList();\n"
                               "const c = all.filter(w => w.normalWindow && "
                               "re.test(w.resourceClass)).pop();\n"
                               "if (!c) return;\n"
                               "workspace.activeClient = c;\n"
                               "report(c.internalId);\n")
                    .arg(KwinScript::literal(args[1])));
        return reports ? print(*reports, true) : 1;
    }
    if (command == QLatin1String("activate") && args.size() == 2) {
        const std::optional<QStringList> reports =
            ask(findWindow(args[1]) +
                QStringLiteral("workspace.activeClient = c;\nreport(c.internalId);\n"));
        return reports && !reports->isEmpty() ? 0 : 1;
    }
    return usage();
}
