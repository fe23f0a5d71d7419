// Commands from the channel run one at a time, and a flood is cut short; a capture
// asked for while a capture's alert runs its own loop is dropped, not queued.
#include "app/CommandRunner.h"
#include "app/CommandLine.h"
#include "app/VeskAppDelegate.h"
#include "platform/Alert.h"
#include "platform/Application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(CommandRunnerTest, CommandsWaitInTurnAFloodIsCutAndACaptureDuringAnAlertIsDropped) {
    VeskAppDelegate delegate;
    Application::setDelegate(&delegate);
    Application::resetForTesting();
    CommandRunner runner;

    // With no display no application is in front, so every capture ends in an alert.
    int alerts = 0;
    int depth = 0;
    int deepest = 0;
    int pendingDuringFirst = -1;
    QString declinedDuringFirst;
    Alert::setAnswererForTesting([&](const Alert::Request &) {
        ++alerts;
        deepest = std::max(deepest, ++depth);
        if (alerts == 1) {
            declinedDuringFirst = runner.decline("add");
            for (int i = 0; i < 6; ++i)
                runner.received("add");
            pendingDuringFirst = runner.pendingCount();
            // As a modal alert does: a loop of its own, in which the queue's timers fire.
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --depth;
        return 0;
    });

    // Six at once: the first four wait their turn. Six more while the first one's
    // alert is open: all dropped.
    EXPECT_EQ(runner.decline("add"), "");
    for (int i = 0; i < 6; ++i)
        runner.received("add");
    EXPECT_EQ(runner.pendingCount(), CommandRunner::maxPending);
    // The sender of a fifth hears that it was dropped.
    EXPECT_EQ(runner.decline("menu"), "not carried out: 4 commands are waiting already");
    QElapsedTimer clock;
    clock.start();
    while ((alerts < CommandRunner::maxPending || runner.pendingCount() > 0) &&
           clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();

    EXPECT_EQ(declinedDuringFirst, "no capture: an earlier capture's alert is still open");
    EXPECT_EQ(runner.decline("menu"), "");
    EXPECT_EQ(pendingDuringFirst, CommandRunner::maxPending - 1);
    EXPECT_EQ(alerts, CommandRunner::maxPending);
    EXPECT_EQ(deepest, 1);
    Alert::setAnswererForTesting(nullptr);
    Application::setDelegate(nullptr);
}

// The launch runs a loop of its own (the tray icon's first paint); a command asked for
// at start must not run in it, against a menu not yet built, but once the launch is done.
TEST(CommandRunnerTest, ACommandAskedForAtStartWaitsForTheLaunch) {
    struct LoopingLaunch : VeskAppDelegate {
        bool shownDuringLaunch = false;
        void awakeFromNib() override {}
        void applicationDidFinishLaunching() override {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
            // With no menu handler, showing the menu only starts its 0.1 s pause.
            shownDuringLaunch = pause;
            QTimer::singleShot(20, [] { Application::terminate(); });
        }
        void applicationWillTerminate() override {}
    } delegate;
    VeskAppDelegate::resetForTesting();
    Application::setDelegate(&delegate);
    Application::resetForTesting();
    CommandRunner runner;
    runner.request(CommandLine::Command::Menu);
    Application::run();
    EXPECT_FALSE(delegate.shownDuringLaunch);
    EXPECT_TRUE(delegate.pause);
    EXPECT_EQ(runner.pendingCount(), 0);
    Application::setDelegate(nullptr);
    Application::resetForTesting();
}

} // namespace
