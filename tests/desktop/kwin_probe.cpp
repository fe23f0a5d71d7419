// Runs a KWin script file for a desktop test and prints what it reported, one
// report a line: `vesk_kwin_probe FILE.js`. Status 1 when KWin did not run it.
#include "platform/wayland/KwinScript.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vesk_kwin_probe FILE.js\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vesk_kwin_probe: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::optional<QStringList> reports =
        KwinScript::run(QString::fromUtf8(file.readAll()), 10000);
    if (!reports) {
        std::fputs("vesk_kwin_probe: KWin did not run the script\n", stderr);
        return 1;
    }
    for (const QString &report : *reports)
        std::printf("%s\n", report.toUtf8().constData());
    return 0;
}
