// Helper for the desktop tests of the script resources.
//
//   vesk_script_probe window CLASS INSTANCE [ROLE [TITLE]]
//       shows a window with that WM_CLASS (and window role and title) until killed
//   vesk_script_probe run NAME [PLACEHOLDER VALUE]...
//       runs the script resource NAME from the resource folder beside bin/, with
//       each value put in for its placeholder as an opening does, and prints its
//       result; exit status 0, or 3 for a failed run (error on stderr)

#include "platform/ScriptRunner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc >= 4 && std::strcmp(argv[1], "window") == 0) {
        // Qt takes WM_CLASS's instance from RESOURCE_NAME and its class from the app name.
        setenv("RESOURCE_NAME", argv[3], 1);
        QApplication app(argc, argv);
        QApplication::setApplicationName(QString::fromLocal8Bit(argv[2]));
        QLabel window(QStringLiteral("WM_CLASS %1 / %2")
                          .arg(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[2])));
        window.resize(400, 200);
        if (argc >= 5)
            window.setWindowRole(QString::fromLocal8Bit(argv[4]));
        window.setWindowTitle(argc >= 6 ? QString::fromLocal8Bit(argv[5])
                                        : QString::fromLocal8Bit(argv[2]));
        window.show();
        return app.exec();
    }
    if (argc >= 3 && argc % 2 == 1 && std::strcmp(argv[1], "run") == 0) {
        QCoreApplication app(argc, argv);
        ScriptRunner::Replacements values;
        for (int i = 3; i + 1 < argc; i += 2)
            values.append({QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i + 1])});
        const ScriptResult r =
            ScriptRunner().runWithValues(QString::fromLocal8Bit(argv[2]), values);
        std::fputs(r.result.toUtf8().constData(), stdout);
        if (r.failed) {
            std::fprintf(stderr, "%s\n", r.error.message().toUtf8().constData());
            return 3;
        }
        return 0;
    }
    std::fprintf(
        stderr,
        "usage: %s window CLASS INSTANCE [ROLE [TITLE]] | run NAME [PLACEHOLDER VALUE]...\n",
        argv[0]);
    return 2;
}
