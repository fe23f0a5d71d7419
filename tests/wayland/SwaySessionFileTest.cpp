// What Vesk left in a sway, read back by the next Vesk: the bindings of one that is gone,
// none of one that still runs, nothing of another sway at the same socket path.
#include "platform/wayland/SwaySessionFile.h"
#include "support/QStringPrinting.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class SwaySessionFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        socket = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                 QStringLiteral("/sway-ipc.test.sock");
        newSway();
        qputenv("SWAYSOCK", QFile::encodeName(socket));
    }
    void TearDown() override {
        QFile::remove(SwaySessionFile::path());
        qunsetenv("SWAYSOCK");
        QFile::remove(socket);
    }
    // A sway started at the same path makes a new socket file.
    void newSway() {
        QFile::remove(socket);
        QFile file(socket);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The file as an earlier Vesk with that process id left it.
    void ownedBy(qint64 pid) {
        QFile file(SwaySessionFile::path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        const QByteArray self = "owner " + QByteArray::number(QCoreApplication::applicationPid());
        ASSERT_TRUE(text.contains(self));
        text.replace(self, "owner " + QByteArray::number(pid));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    static qint64 goneProcess() {
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        waitpid(child, nullptr, 0);
        return child;
    }

    QString socket;
};

TEST_F(SwaySessionFileTest, BindingsOfAVeskThatIsGoneAreTakenBackOnce) {
    ASSERT_FALSE(SwaySessionFile::path().isEmpty());
    EXPECT_TRUE(SwaySessionFile::takeLeftBindings().isEmpty()); // a first start
    SwaySessionFile::setBindings({"Ctrl+Mod1+b", "Mod4+space"});
    // This Vesk's own bindings are not left ones.
    EXPECT_TRUE(SwaySessionFile::takeLeftBindings().isEmpty());

    SwaySessionFile::setBindings({"Ctrl+Mod1+b", "Mod4+space"});
    ownedBy(goneProcess());
    EXPECT_EQ(SwaySessionFile::takeLeftBindings(), (QStringList{"Ctrl+Mod1+b", "Mod4+space"}));
    EXPECT_TRUE(SwaySessionFile::takeLeftBindings().isEmpty());

    // One that let go of all of them at its end left none.
    SwaySessionFile::setBindings({"Ctrl+Mod1+n"});
    SwaySessionFile::release();
    EXPECT_TRUE(SwaySessionFile::takeLeftBindings().isEmpty());
}

TEST_F(SwaySessionFileTest, AnotherRunningProcessKeepsItsBindingsOnlyIfItIsVesk) {
    SwaySessionFile::setBindings({"Ctrl+Mod1+b"});
    // A process by another name took the number of the Vesk that was killed.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    ownedBy(other.processId());
    EXPECT_EQ(SwaySessionFile::takeLeftBindings(), QStringList{"Ctrl+Mod1+b"});
    other.kill();
    other.waitForFinished();
}

TEST_F(SwaySessionFileTest, RulesAndBindingsBelongToOneSway) {
    const QString rule = QStringLiteral("for_window [title=\"^Vesk menu$\"] \"floating enable\"");
    EXPECT_FALSE(SwaySessionFile::hasRule(rule));
    SwaySessionFile::addRule(rule);
    SwaySessionFile::setBindings({"Ctrl+Mod1+b"});
    SwaySessionFile::release();
    EXPECT_TRUE(SwaySessionFile::hasRule(rule)); // kept for as long as sway runs
    EXPECT_FALSE(SwaySessionFile::hasRule(rule + QStringLiteral(", border none")));

    SwaySessionFile::setBindings({"Ctrl+Mod1+b"});
    ownedBy(goneProcess());
    newSway();
    EXPECT_FALSE(SwaySessionFile::hasRule(rule));
    EXPECT_TRUE(SwaySessionFile::takeLeftBindings().isEmpty());
}

} // namespace
