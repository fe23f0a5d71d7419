// Commands from the channel run one at a time, and a flood is cut short; a capture
// asked for while a capture's alert runs its own loop is dropped, not queued.
#include "app/CommandRunner.h"
#include "app/CommandLine.h"
#include "app/VeskAppDelegate.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "store/ArrayHandler.h"
#include "transfer/BookmarkImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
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

// The command line's import and export reach the running Vesk with their path;
// each import tells its summary, and a foreign file changes nothing.
TEST(CommandRunnerTest, ImportAndExportFromTheChannelActOnTheList) {
    VeskAppDelegate delegate;
    Application::setDelegate(&delegate);
    Application::resetForTesting();
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    list.replaceArray({});
    CommandRunner runner;
    QStringList told;
    Alert::setAnswererForTesting([&](const Alert::Request &r) {
        told << r.messageText + " " + r.informativeText;
        return 0;
    });
    auto settle = [&] {
        QElapsedTimer clock;
        clock.start();
        while (runner.pendingCount() > 0 && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    };
    QTemporaryDir dir;
    const QString html = dir.path() + "/in put.html";
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><DT><A HREF=\"https://a.example/\">A</A>"
               "<DT><A HREF=\"https://b.example/\">B</A></DL>");
    file.close();
    const QString foreign = dir.path() + "/foreign.txt";
    QFile other(foreign);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("hello");
    other.close();

    runner.received("import " + html.toUtf8());
    runner.received("import " + html.toUtf8());
    runner.received("import " + foreign.toUtf8());
    settle();
    ASSERT_EQ(told.size(), 3);
    EXPECT_EQ(told[0], "Bookmarks imported. 2 bookmarks added, 0 already there and skipped.");
    EXPECT_EQ(told[1], "Bookmarks imported. 0 bookmarks added, 2 already there and skipped.");
    EXPECT_TRUE(told[2].startsWith("Nothing was imported. " + foreign + ": it is not"))
        << told[2].toStdString();
    EXPECT_EQ(list.getUpdate().size(), 2);

    const QString out = dir.path() + "/out.html";
    runner.received("export " + out.toUtf8());
    settle();
    QString error;
    const auto back = BookmarkImport::readFile(out, &error);
    ASSERT_TRUE(back) << error.toStdString();
    ASSERT_EQ(back->size(), 2);
    EXPECT_EQ(back->at(0), *list.getUpdate()[0]);
    runner.received("export /nonexistent/folder/out.html");
    settle();
    ASSERT_EQ(told.size(), 4);
    EXPECT_TRUE(told[3].startsWith("The bookmarks were not exported."));

    list.replaceArray({});
    Alert::setAnswererForTesting(nullptr);
    Application::setDelegate(nullptr);
}

} // namespace
