#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

// Every test process runs in a home of its own, so no test reads or writes a
// real user's settings or data file, and tests can run in parallel.
int main(int argc, char **argv) {
    QTemporaryDir home(QDir::tempPath() + "/vesk-test-XXXXXX");
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a temporary home\n");
        return 1;
    }
    const QByteArray root = home.path().toLocal8Bit();
    for (const char *sub : {"config", "data", "runtime"})
        QDir(home.path()).mkpath(sub);
    QDir(home.path() + "/runtime").removeRecursively();
    QDir(home.path()).mkdir("runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vesk");
    QCoreApplication::setApplicationName("Vesk");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
