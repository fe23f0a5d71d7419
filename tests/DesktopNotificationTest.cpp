// The notice with an Undo button, against a notification server of the test's
// own on a private session bus: the button is offered only where the server has
// actions, and its answer runs the action once.
#include "platform/DesktopNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString service = "org.freedesktop.Notifications";
const QString path = "/org/freedesktop/Notifications";

class FakeServer : public QDBusVirtualObject {
public:
    QStringList capabilities;
    QList<QList<QVariant>> notified;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() == "GetCapabilities") {
            connection.send(message.createReply(QVariant(capabilities)));
            return true;
        }
        if (message.member() == "Notify") {
            notified << message.arguments();
            connection.send(message.createReply(QVariant::fromValue(uint(40 + notified.size()))));
            return true;
        }
        return false;
    }
};

bool waitFor(const std::function<bool()> &done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Signals still on their way are delivered meanwhile.
void settle() {
    QDeadlineTimer deadline(300);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class DesktopNotificationTest : public testing::Test {
protected:
    QProcess daemon;
    FakeServer server;
    std::optional<QDBusConnection> serverBus;

    void SetUp() override {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon.waitForStarted());
        ASSERT_TRUE(daemon.waitForReadyRead(10000));
        const QByteArray address = daemon.readLine().trimmed();
        // Read by the program's own session-bus connection on its first use.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        serverBus = QDBusConnection::connectToBus(QString::fromUtf8(address), "server");
        ASSERT_TRUE(serverBus->isConnected());
        ASSERT_TRUE(serverBus->registerService(service));
        ASSERT_TRUE(serverBus->registerVirtualObject(path, &server));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("server");
        daemon.kill();
        daemon.waitForFinished();
    }

    void invoke(uint id, const QString &key) {
        QDBusMessage signal = QDBusMessage::createSignal(path, service, "ActionInvoked");
        signal << id << key;
        serverBus->send(signal);
    }
};

} // namespace

TEST_F(DesktopNotificationTest, UndoIsOfferedWhereTheServerHasActionsAndRunsOnce) {
    server.capabilities = {"body", "actions"};
    int undone = 0;
    DesktopNotification::show("Bookmark deleted", "Alpha is in Recently deleted.", "Undo",
                              [&] { ++undone; });
    // Nothing is waited for: the call came back before the server was asked.
    EXPECT_TRUE(server.notified.isEmpty());
    ASSERT_TRUE(waitFor([&] { return server.notified.size() == 1; }));
    const QList<QVariant> args = server.notified[0];
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Vesk");
    EXPECT_EQ(args[3].toString(), "Bookmark deleted");
    EXPECT_EQ(args[4].toString(), "Alpha is in Recently deleted.");
    EXPECT_EQ(args[5].toStringList(), (QStringList{"undo", "Undo"}));

    // Another notice's answer, another key: not ours.
    invoke(7, "undo");
    invoke(41, "default");
    settle();
    EXPECT_EQ(undone, 0);
    invoke(41, "undo");
    invoke(41, "undo");
    ASSERT_TRUE(waitFor([&] { return undone > 0; }));
    settle();
    EXPECT_EQ(undone, 1);
}

TEST_F(DesktopNotificationTest, WithoutActionsThePlainNoticeIsShown) {
    server.capabilities = {"body"};
    bool undone = false;
    DesktopNotification::show("Bookmark deleted", "R&D <notes>", "Undo", [&] { undone = true; });
    ASSERT_TRUE(waitFor([&] { return server.notified.size() == 1; }));
    EXPECT_TRUE(server.notified[0][5].toStringList().isEmpty());
    // Vesk's icon, and the title as text, not as the markup servers read.
    EXPECT_FALSE(server.notified[0][2].toString().isEmpty());
    EXPECT_EQ(server.notified[0][4].toString(), "R&amp;D &lt;notes&gt;");
    invoke(41, "undo");
    settle();
    EXPECT_FALSE(undone);
}
