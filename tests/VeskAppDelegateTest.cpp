// The application controller and the shared application's termination
// sequence: launch, rebuilds, the reload timer, saving and "Goodbye!", and the
// signals that end the program.
#include "app/VeskAppDelegate.h"
#include "app/SettingsKeys.h"
#include "menu/ActionHandler.h"
#include "menu/MenuHandler.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/ResourceFolder.h"
#include "store/ArrayHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Checks the termination sequence with a bare counting delegate, then the real controller through
// a fixture that launches it on a list of two bookmarks. Both groups work on process-wide state,
// namely the registered delegate and, for the fixture, the settings store and the shared list, so
// that state is set before use and the delegate is unregistered at the end. Where a timer has to
// fire, the tests pump the event loop themselves under a deadline, so a timer that never fires
// ends in a failed expectation and not in a hang.
class CountingDelegate : public ApplicationDelegate {
public:
    void applicationDidFinishLaunching() override {
        // Raised from inside the launch callback, so the signal comes while run() is already under
        // way. 0 means no signal.
        if (signalAtLaunch)
            ::raise(signalAtLaunch);
    }
    void applicationWillTerminate() override { ++terminations; }
    int signalAtLaunch = 0;
    int terminations = 0;
};

QStringList titles(const Menu *menu) {
    QStringList list;
    // Separators are written as "---", so comparing two lists also checks where the separators
    // stand.
    for (int i = 0; i < menu->numberOfItems(); ++i)
        list << (menu->itemAt(i)->isSeparator() ? QStringLiteral("---") : menu->itemAt(i)->title());
    return list;
}

// The title is also the end of the path, so bookmarks with different titles have different paths.
// The caller picks the id; the tests here give each title its own.
BookmarkRef website(const QString &title, int id) {
    auto b = std::make_shared<Bookmark>();
    b->setString(BookmarkKey::type, BookmarkKind::website);
    b->setString(BookmarkKey::path, "https://example.org/" + title);
    b->setString(BookmarkKey::title, title);
    b->setInteger(BookmarkKey::counter, 0);
    b->setInteger(BookmarkKey::id, id);
    b->setDate(BookmarkKey::date, QDateTime::currentDateTimeUtc());
    return b;
}

TEST(ApplicationTest, TerminationRunsOnceHoweverItIsAsked) {
    CountingDelegate delegate;
    Application::setDelegate(&delegate);
    Application::resetForTesting();
    ActionHandler handler;
    MenuItem quit("Quit", "quit");
    quit.setEnabled(true);
    // The first termination is asked for through a menu item, as a user would. The repeated item
    // and the direct terminate() after it must leave the count at 1.
    quit.setTarget(&handler);
    quit.send();
    EXPECT_EQ(delegate.terminations, 1);
    quit.send();
    Application::terminate();
    EXPECT_EQ(delegate.terminations, 1);
    // The delegate is a local variable, so it is unregistered before it goes out of scope and
    // leaves a dangling pointer.
    Application::setDelegate(nullptr);
    Application::resetForTesting();
}

TEST(ApplicationTest, SignalsEndTheMainLoopThroughTheSequence) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        CountingDelegate delegate;
        delegate.signalAtLaunch = signal;
        Application::setDelegate(&delegate);
        Application::resetForTesting();
        // A guard in case the signal never reaches the loop.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
        // The guard ends the loop with 99, so a lost signal shows here as a wrong exit status
        // after ten seconds.
        EXPECT_EQ(Application::run(), 0) << "signal " << signal;
        EXPECT_EQ(delegate.terminations, 1) << "signal " << signal;
        EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
        Application::setDelegate(nullptr);
    }
    Application::resetForTesting();
}

class VeskAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsKeys::store()->clear();
        // Stored as beta, alpha, while the tests expect alpha first in the menu, so the order of
        // the rows is checked as well. The list must be filled before the launch below, which
        // builds the menu from it.
        list().replaceArray({website("beta", 2), website("alpha", 1)});
        // Saving leaves the list unchanged as far as hasChanged() goes; the termination test
        // relies on starting from that.
        list().save();
        Application::setDelegate(&delegate);
        delegate.applicationDidFinishLaunching();
    }
    void TearDown() override {
        // Comes first because the delegate is a member of the fixture and is destroyed soon after.
        Application::setDelegate(nullptr);
        VeskAppDelegate::resetForTesting();
        list().replaceArray({});
        list().save();
    }
    static ArrayHandler &list() { return ArrayHandler::sharedArrayHandler(); }
    // Looked up anew at each call and without a null check, so it may be used only while the
    // shared menu handler exists.
    static Menu *menu() { return VeskAppDelegate::menuHandlerForTesting()->menu; }

    VeskAppDelegate delegate;
};

const QStringList fixedTail = {"remove bookmark after launch", "remove bookmark after launch",
                               "Preferences", "Quit"};

TEST_F(VeskAppDelegateTest, LaunchBuildsTheMenuAndStartsTheReloadTimer) {
    EXPECT_EQ(Application::delegate(), &delegate);
    EXPECT_EQ(titles(menu()),
              QStringList({"Add Bookmark", "---", "alpha", "alpha", "beta", "beta", "---"}) +
                  fixedTail);
    ASSERT_NE(delegate.reloadAuto, nullptr);
    // 210000 milliseconds are three and a half minutes.
    EXPECT_EQ(delegate.reloadAuto->interval(), 210000);
    EXPECT_FALSE(delegate.reloadAuto->isSingleShot());
    EXPECT_TRUE(delegate.reloadAuto->isActive());

    delegate.startAnimation();
    EXPECT_TRUE(VeskAppDelegate::menuHandlerForTesting()->timer);
}

TEST_F(VeskAppDelegateTest, ReloadShowsTheListAsItIsNow) {
    MenuItem *add = menu()->itemAt(0);
    list().appendContent(*website("gamma", 3));
    delegate.reloadBookmarks();
    EXPECT_EQ(titles(menu()), QStringList({"Add Bookmark", "---", "alpha", "alpha", "beta", "beta",
                                           "gamma", "gamma", "---"}) +
                                  fixedTail);
    // The same object, not just the same title: a rebuild replaces the bookmark rows but keeps the
    // "Add Bookmark" item.
    EXPECT_EQ(menu()->itemAt(0), add);

    // The periodic timer does the same rebuild, changed list or not.
    QPointer<MenuItem> oldRow = menu()->itemAt(2);
    list().replaceArray({website("delta", 4)});
    // Cuts the wait from 210 seconds to a millisecond while keeping the controller's own timer and
    // its connection under test.
    delegate.reloadAuto->setInterval(1);
    QElapsedTimer waited;
    waited.start();
    // Index 2 is the first bookmark row, after "Add Bookmark" at 0 and the separator at 1.
    while (menu()->itemAt(2)->title() != "delta" && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(titles(menu()),
              QStringList({"Add Bookmark", "---", "delta", "delta", "---"}) + fixedTail);
    // Delivers what the rebuild may have posted before the old row is checked. QPointer becomes
    // null when its object is destroyed, so a freed row is never read.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(oldRow.isNull());
}

TEST_F(VeskAppDelegateTest, ShowMenuIgnoresRequestsForATenthOfASecondAfterServingOne) {
    int shown = 0;
    QObject::connect(menu(), &Menu::aboutToShow, menu(), [&shown] { ++shown; });
    delegate.showMenu(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(delegate.pause);
    // Kept to check at the end that later requests reuse this very timer.
    QTimer *timer = delegate.multiBlock;
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_TRUE(timer->isActive());
    menu()->hide();

    // The timer cannot fire without the event loop, so this request is within the pause;
    // it is ignored and does not put the end of the pause off.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Read before the ignored request: had that request restarted the timer, more time would
    // remain afterwards than before. After a sleep of 30 of the 100 milliseconds about 70 are
    // left, and the limit of 80 allows for coarse timing.
    const int left = timer->remainingTime();
    delegate.showMenu(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(menu()->isVisible());
    EXPECT_LE(timer->remainingTime(), left);
    EXPECT_LE(left, 80);

    QElapsedTimer waited;
    waited.start();
    while (delegate.pause && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_FALSE(delegate.pause);
    delegate.showMenu(nullptr);
    // The pause begins with the accepted request, even though the menu itself opens later.
    EXPECT_TRUE(delegate.pause);
    // The menu that was just hidden still has the focus here: it opens once that settles.
    waited.restart();
    while (shown < 2 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(shown, 2);
    menu()->hide();

    // One pause timer at most, however many requests came.
    int pauseTimers = 0;
    // Adding the bool counts the matches. The reload timer is not counted, being a repeating one
    // with another interval.
    for (QTimer *t : delegate.findChildren<QTimer *>())
        pauseTimers += t->isSingleShot() && t->interval() == 100;
    EXPECT_EQ(pauseTimers, 1);
    EXPECT_EQ(delegate.multiBlock, timer);
}

TEST_F(VeskAppDelegateTest, AShortcutCaptureDuringAnotherOnesAlertIsDropped) {
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    ASSERT_TRUE(QDir(resources.path()).mkpath("scripts"));
    QFile script(resources.filePath("scripts/as-get-program.scpt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Stands in for the real script and names XTerm as the program in front, which makes each
    // capture that runs end in one alert.
    script.write("printf 'XTerm'\n");
    script.close();
    ResourceFolder::setPathForTesting(resources.path());

    // The first capture's alert is open when the shortcut comes again, twice: no
    // second alert follows, then or later.
    int alerts = 0;
    bool outerAliveAfterInner = false;
    QString refusalDuringAlert;
    // Called in place of showing the alert, while the outer addBookmark() has not returned yet, so
    // whatever it asks for is nested in that capture.
    Alert::setAnswererForTesting([&](const Alert::Request &) {
        // Only the first alert makes further requests; otherwise captures that were wrongly let
        // through would nest without end.
        if (++alerts == 1) {
            // Watches the first capture's handler, which a dropped request must neither replace
            // nor destroy while it is still in use.
            QPointer<ActionHandler> outer = delegate.addItem;
            refusalDuringAlert = delegate.captureRefusal();
            delegate.addBookmark(nullptr);
            delegate.addBookmark(nullptr);
            outerAliveAfterInner = !outer.isNull();
        }
        return 0;
    });
    delegate.addBookmark(nullptr);
    // Gives a request that was queued instead of dropped the chance to show its alert before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(refusalDuringAlert, "an earlier capture's alert is still open");
    EXPECT_TRUE(outerAliveAfterInner);
    EXPECT_EQ(delegate.addItem, nullptr);

    // Once it is closed, the next capture runs.
    EXPECT_EQ(delegate.captureRefusal(), "");
    delegate.addBookmark(nullptr);
    EXPECT_EQ(alerts, 2);
    // The answerer refers to locals of this test, so it is removed before they go.
    Alert::setAnswererForTesting(nullptr);
    ResourceFolder::setPathForTesting(QString());
}

TEST_F(VeskAppDelegateTest, TerminationSavesOnlyAChangedListAndSaysGoodbye) {
    const QString file = list().dataHandler().destinationFile();
    // SetUp has just written this file. With it removed, its presence later proves a new save.
    QFile::remove(file);

    testing::internal::CaptureStderr();
    // Called directly and not through Application::terminate(), which runs the sequence only once,
    // so the unchanged and the changed list can both be tried.
    delegate.applicationWillTerminate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Goodbye!\n");
    EXPECT_FALSE(QFile::exists(file));

    list().appendContent(*website("gamma", 3));
    testing::internal::CaptureStderr();
    delegate.applicationWillTerminate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data saved!\nGoodbye!\n");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(list().hasChanged());
}

} // namespace
