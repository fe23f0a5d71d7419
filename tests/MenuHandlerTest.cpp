// The tray menu as MenuHandler builds it: the bookmark section over settings
// and bookmark sets, the fixed items, rebuilds, and the icon animation.
#include "menu/MenuHandler.h"
#include "app/SettingsKeys.h"
#include "menu/BookmarkSection.h"
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"
#include "platform/StatusItem.h"
#include "store/ArrayHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Bits become letters in a fixed order, so equal masks give equal text whatever order they were
// combined in: shift and control give "SC". Bits outside these four leave no trace, and a mask
// with none of them reads "-", so its column is never blank.
QString maskName(uint32_t mask) {
    QString name;
    if (mask & Modifiers::shift)
        name += 'S';
    if (mask & Modifiers::control)
        name += 'C';
    if (mask & Modifiers::option)
        name += 'O';
    if (mask & Modifiers::command)
        name += 'M';
    return name.isEmpty() ? QStringLiteral("-") : name;
}

// One line per item with everything a row carries that the menu's users rely on.
QString describe(const MenuItem *item) {
    // A separator returns early as a bare "---", so its tag, action or state can't make a
    // comparison fail.
    if (item->isSeparator())
        return QStringLiteral("---");
    // Title, tag, action and mask are always present; the parts after them appear only when set.
    // row() and tail() spell out the same order by hand, so moving or adding a part here means
    // changing them and head as well.
    QStringList parts = {item->title(), QStringLiteral("#%1").arg(item->tag()),
                         QString::fromLatin1(item->actionName()), maskName(item->modifierMask())};
    if (item->isAlternate())
        parts << QStringLiteral("alt");
    if (!item->isItemEnabled())
        parts << QStringLiteral("disabled");
    // The "on:" prefix marks an image that belongs to the item's state. Without it, an on-state
    // image named "checked" would read the same as an ordinary image of that name.
    if (item->state())
        parts << QStringLiteral("on:") + item->onStateImageName();
    if (!item->imageName().isEmpty())
        parts << item->imageName();
    if (!item->iconPath().isEmpty())
        parts << QStringLiteral("icon:") + item->iconPath();
    return parts.join(QStringLiteral(" | "));
}

// Alternates are listed as items of their own, so a bookmark gives two lines here, not one as in
// the menu a user sees.
QStringList describe(const Menu *menu) {
    QStringList lines;
    for (int i = 0; i < menu->numberOfItems(); ++i)
        lines << describe(menu->itemAt(i));
    return lines;
}

// A bookmark row and its delete alternate, as the menu should show them.
QStringList row(const QString &title, int id, const QString &image, bool unread,
                bool enabled = true) {
    // The optional parts follow in describe()'s order: disabled, then the unread mark, then the
    // image. A disabled unread row of mail reads "t | #1 | open | S | disabled | on:unread |
    // mail".
    QString item = QStringLiteral("%1 | #%2 | open | S").arg(title).arg(id);
    if (!enabled)
        item += " | disabled";
    if (unread)
        item += " | on:unread";
    // The alternate takes neither enabled nor unread: a bookmark whose file is gone can still be
    // deleted, and the alternate's state image is "delete" in both cases.
    QString alternate =
        QStringLiteral("%1 | #%2 | deleteItem | SC | alt | on:delete").arg(title).arg(id);
    if (!image.isEmpty()) {
        // The caller passes the image as describe() prints it: a bare name such as "website", or
        // "icon:" and a path for a file that exists.
        item += " | " + image;
        alternate += " | " + image;
    }
    return {item, alternate};
}

// These two lines start every menu the tests expect, also after deleteItems(). No key is needed
// for the first item, hence the "-".
const QStringList head = {"Add Bookmark | #0 | add | - | file-add", "---"};

// The rows below the bookmarks. The separator above them is not included, since it comes with the
// bookmark rows and is absent when there are none.
QStringList tail(bool entryDeleting = false) {
    // The setting shows twice, in the tag of both items (0 or 1) and in the first item's "checked"
    // image. The alternate has that image whatever the setting. There is no "on:" before it, as it
    // is the item's own image and not one for a state.
    const int v = entryDeleting ? 1 : 0;
    QString first =
        QStringLiteral("remove bookmark after launch | #%1 | setDeletingAutom | S").arg(v);
    if (entryDeleting)
        first += " | checked";
    return {first,
            QStringLiteral("remove bookmark after launch | #%1 | setDeletingAutom | SO | alt | "
                           "checked")
                .arg(v),
            "Preferences | #0 | showPrefWindow | -", "Quit | #0 | quit | -"};
}

// The defaults make a bookmark on 1 March 2024 at noon UTC with path "x" and no program. A test
// that sorts by date passes day; the fixed time and zone keep the order the same on any machine.
BookmarkRef bookmark(const QString &type, const QString &title, int id, int counter,
                     const QString &path = QStringLiteral("x"), const QString &program = {},
                     int day = 1) {
    auto b = std::make_shared<Bookmark>();
    b->setString(BookmarkKey::type, type);
    b->setString(BookmarkKey::path, path);
    b->setString(BookmarkKey::title, title);
    // A negative counter leaves the key unset, which is not the same as storing 0. The menu is
    // expected to mark both as unread.
    if (counter >= 0)
        b->setInteger(BookmarkKey::counter, counter);
    b->setDate(BookmarkKey::date, QDateTime(QDate(2024, 3, day), QTime(12, 0), Qt::UTC));
    b->setInteger(BookmarkKey::id, id);
    if (!program.isEmpty())
        b->setString(BookmarkKey::program, program);
    return b;
}

// The check for missing files runs on another thread; its result comes as an event.
void finishPruning(MenuHandler &handler) {
    // Events must be processed here, or the result from the other thread would not arrive. The
    // 5000 ms limit turns a check that does not end into a failure instead of a hang.
    QElapsedTimer waited;
    waited.start();
    while (handler.pruning() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // A failed ASSERT leaves only this helper; the calling test goes on and reports its own
    // mismatches too.
    ASSERT_FALSE(handler.pruning());
    QCoreApplication::sendPostedEvents();
}

// A rebuild as the event loop completes it: the removed items are deleted.
void rebuild(MenuHandler &handler) {
    handler.rebuild();
    QCoreApplication::sendPostedEvents();
    // The check comes last because its result can take bookmarks out of the list, and callers
    // compare the menu straight after this returns.
    finishPruning(handler);
}

// Settings and the bookmark list are shared by the whole process, so what one test stores would
// show up in the next. Tests therefore fill them through use(), and the fixture empties them
// again.
class MenuHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Opening for writing is enough to create the file, which stays empty. Tests name paths
        // such as "gone.txt" that are not created here, and those count as missing.
        QFile file(dir.filePath("present.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir(dir.path()).mkdir("present"));
        // A directory stands for the application, so the app row can be expected to show the icon
        // of an existing path.
        ASSERT_TRUE(QDir(dir.path()).mkdir("Tool.app"));
        SettingsKeys::store()->clear();
    }
    void TearDown() override {
        SettingsKeys::store()->clear();
        ArrayHandler::sharedArrayHandler().replaceArray({});
    }

    // Settings not named keep their stored value, since nothing is cleared here. The list, in
    // contrast, is replaced as a whole.
    void use(std::map<QString, QVariant> settings, const BookmarkList &list) {
        for (const auto &[key, value] : settings)
            SettingsKeys::store()->setValue(key, value);
        ArrayHandler::sharedArrayHandler().replaceArray(list);
    }

    // Joins the name to the temporary directory without creating anything, so it serves for
    // present and missing files alike.
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(MenuHandlerTest, MenuOverSettingsAndBookmarkSets) {
    // 30 + 20 + 13 = 63 characters. A file title keeps 29 characters, "..." and the last 13, so an
    // extension would survive; other titles keep the first 42 and add "...". Both come to 45. A
    // title of exactly 42 is the longest left whole.
    const QString long63 = QString(30, 'a') + QString(20, 'b') + QString(13, 'z');
    const QString file63 = QString(29, 'a') + "..." + QString(13, 'z');
    const QString cut42 = QString(30, 'a') + QString(12, 'b') + "...";
    const QString exactly42 = QString(42, 'q');

    // A case's section includes its closing "---", so an empty section stands for no separator at
    // all.
    struct Case {
        const char *name;
        std::map<QString, QVariant> settings;
        BookmarkList bookmarks;
        QList<QStringList> section; // rows and "---" in menu order
    };
    // Settings a case leaves out take their defaults: grouped on, unread marks on, sorted by
    // title. Grouped, the kinds come in the order app, file, folder, iTunes, mail, vCard, website,
    // with a "---" after each group; ungrouped, one "---" closes the whole list. A counter of 0 or
    // none gives the unread mark while badge is on. Titles sort without regard to case: "a" comes
    // before "B".
    const QList<Case> cases = {
        {"empty list adds nothing, not even a separator", {}, {}, {}},
        {"fresh settings: by title, grouped, unread marks",
         {},
         {bookmark("website", "b page", 3, 0), bookmark("file", "a doc", 1, 2, path("present.txt")),
          bookmark("file", "c doc", 2, -1, path("present.txt"))},
         {row("a doc", 1, "icon:" + path("present.txt"), false),
          row("c doc", 2, "icon:" + path("present.txt"), true),
          {"---"},
          row("b page", 3, "website", true),
          {"---"}}},
        {"grouped and badge stored off",
         {{SettingsKeys::grouped, false}, {SettingsKeys::badge, false}},
         {bookmark("website", "b page", 3, 0), bookmark("file", "a doc", 1, 0, path("present.txt")),
          bookmark("file", "c doc", 2, 0, path("present.txt"))},
         {row("a doc", 1, "icon:" + path("present.txt"), false),
          row("b page", 3, "website", false),
          row("c doc", 2, "icon:" + path("present.txt"), false),
          {"---"}}},
        {"grouped and badge stored on as text from another process",
         {{SettingsKeys::grouped, "true"}, {SettingsKeys::badge, "true"}},
         {bookmark("vCard", "x", 1, 0), bookmark("mail", "y", 2, 0)},
         {row("y", 2, "mail", true), {"---"}, row("x", 1, "vCard", true), {"---"}}},
        {"sorting 1: latest first",
         {{SettingsKeys::sorting, 1}, {SettingsKeys::grouped, false}},
         {bookmark("vCard", "old", 1, 1, "x", {}, 1), bookmark("vCard", "new", 2, 1, "x", {}, 9),
          bookmark("vCard", "mid", 3, 1, "x", {}, 5)},
         {row("new", 2, "vCard", false),
          row("mid", 3, "vCard", false),
          row("old", 1, "vCard", false),
          {"---"}}},
        {"sorting 2: most used first",
         {{SettingsKeys::sorting, 2}, {SettingsKeys::grouped, false}},
         {bookmark("iTunes", "one", 1, 1), bookmark("iTunes", "ten", 2, 10),
          bookmark("iTunes", "none", 3, 0)},
         {row("ten", 2, "iTunes", false),
          row("one", 1, "iTunes", false),
          row("none", 3, "iTunes", true),
          {"---"}}},
        {"sorting 7 sorts by title",
         {{SettingsKeys::sorting, 7}, {SettingsKeys::grouped, false}},
         {bookmark("iTunes", "B", 1, 1, "x", {}, 9), bookmark("iTunes", "a", 2, 5, "x", {}, 1)},
         {row("a", 2, "iTunes", false), row("B", 1, "iTunes", false), {"---"}}},
        {"kinds and programs pick the images; grouped kinds in order",
         {{SettingsKeys::badge, false}},
         {bookmark("website", "s", 1, 0, "u", "safari"),
          bookmark("website", "c", 2, 0, "u", "chrome"),
          bookmark("website", "f", 3, 0, "u", "firefox"), bookmark("website", "w", 4, 0, "u"),
          bookmark("mail", "m", 5, 0), bookmark("iTunes", "t", 6, 0), bookmark("vCard", "v", 7, 0),
          bookmark("folder", "d", 8, 0, path("present")),
          bookmark("app", "Tool", 9, 0, path("Tool.app"))},
         {row("Tool", 9, "icon:" + path("Tool.app"), false),
          {"---"},
          row("d", 8, "icon:" + path("present"), false),
          {"---"},
          row("t", 6, "iTunes", false),
          {"---"},
          row("m", 5, "mail", false),
          {"---"},
          row("v", 7, "vCard", false),
          {"---"},
          row("c", 2, "chrome", false),
          row("f", 3, "firefox", false),
          row("s", 1, "safari", false),
          row("w", 4, "website", false),
          {"---"}}},
        {"missing paths: disabled rows with generic images, alternates enabled",
         {{SettingsKeys::grouped, false}},
         {bookmark("file", "f", 1, 1, path("gone.txt")),
          bookmark("app", "g", 2, 1, path("Gone.app")),
          bookmark("folder", "h", 3, 1, path("gone/")), bookmark("file", "i", 4, 1, "")},
         {row("f", 1, "file", false, false),
          row("g", 2, "file", false, false),
          row("h", 3, "folder", false, false),
          row("i", 4, "file", false, false),
          {"---"}}},
        {"autodeleting drops missing files and folders, keeps a missing app",
         {{SettingsKeys::autodeleting, true}},
         {bookmark("file", "f", 1, 1, path("gone.txt")),
          bookmark("app", "g", 2, 1, path("Gone.app")),
          bookmark("folder", "h", 3, 1, path("gone/")),
          bookmark("file", "k", 4, 1, path("present.txt"))},
         {row("g", 2, "file", false, false),
          {"---"},
          row("k", 4, "icon:" + path("present.txt"), false),
          {"---"}}},
        {"long titles: files keep their end, others are cut at 42",
         {{SettingsKeys::grouped, false}, {SettingsKeys::badge, false}},
         {bookmark("file", long63, 1, 0, path("present.txt")),
          bookmark("folder", long63, 2, 0, path("present")),
          bookmark("website", long63 + "w", 3, 0), bookmark("vCard", exactly42, 4, 0)},
         {row(file63, 1, "icon:" + path("present.txt"), false),
          row(cut42, 2, "icon:" + path("present"), false),
          row(cut42, 3, "website", false),
          row(exactly42, 4, "vCard", false),
          {"---"}}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // use() only adds settings, so without this a case would inherit those of the one before,
        // such as grouped off.
        SettingsKeys::store()->clear();
        use(c.settings, c.bookmarks);
        QStringList expected = head;
        for (const QStringList &lines : c.section)
            expected += lines;
        expected += tail();

        MenuHandler handler;
        handler.buildAtLaunch();
        // The autodeleting case expects the gone files to be out already, so the check has to be
        // over before the menu is read.
        finishPruning(handler);
        EXPECT_EQ(describe(handler.menu), expected);
        // The section is over the list itself, in its sorted order.
        EXPECT_EQ(&handler.section->bookmarks(),
                  &ArrayHandler::sharedArrayHandler().bookmarkList());

        // Rebuilds give the same menu and keep the first two items themselves.
        MenuItem *add = handler.menu->itemAt(0), *separator = handler.menu->itemAt(1);
        // Several rounds, because an item left behind by a rebuild would add up and show as an
        // extra line.
        for (int i = 0; i < 3; ++i)
            rebuild(handler);
        EXPECT_EQ(describe(handler.menu), expected);
        EXPECT_EQ(handler.menu->itemAt(0), add);
        EXPECT_EQ(handler.menu->itemAt(1), separator);
    }
}

// At launch the check for missing files starts once the first menu is up, and still
// takes the gone file out and has the list saved.
TEST_F(MenuHandlerTest, AtLaunchTheCheckForMissingFilesStartsAfterTheFirstMenu) {
    use({{SettingsKeys::autodeleting, true}}, {bookmark("file", "f", 1, 1, path("gone.txt")),
                                               bookmark("file", "k", 2, 1, path("present.txt"))});
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    // Saving resets the changed flag, so if it is set at the end, the removal of the missing file
    // set it.
    list.save();
    ASSERT_FALSE(list.hasChanged());
    // Both flags start at the opposite of what is expected, so the test also fails if the delegate
    // is never called or the callback never runs.
    struct Launch : ApplicationDelegate {
        MenuHandler handler;
        bool duringLaunch = true, afterLaunch = false;
        void applicationDidFinishLaunching() override {
            handler.buildAtLaunch();
            duringLaunch = handler.pruning();
            Application::afterLaunch(this, [this] {
                afterLaunch = handler.pruning();
                // Ends the event loop, which lets run() below return. The state of the check is
                // read first, while it is still under way.
                Application::terminate();
            });
        }
    } launch;
    Application::setDelegate(&launch);
    Application::resetForTesting();
    EXPECT_EQ(Application::run(), 0);
    // The delegate is a local object, so the application must let go of it before the test
    // returns.
    Application::setDelegate(nullptr);
    Application::resetForTesting();
    EXPECT_FALSE(launch.duringLaunch);
    EXPECT_TRUE(launch.afterLaunch);
    // run() returned with the check still going, so its result is waited for here before the list
    // is looked at.
    finishPruning(launch.handler);
    EXPECT_EQ(list.bookmarkList().size(), 1);
    EXPECT_EQ(list.bookmarkList().at(0)->title(), "k");
    EXPECT_TRUE(list.hasChanged());
}

TEST_F(MenuHandlerTest, EachRebuildShowsTheListAsItIsNow) {
    // With grouping and unread marks off, the rows form one block and differ only in what the
    // steps change.
    use({{SettingsKeys::grouped, false}, {SettingsKeys::badge, false}}, {});
    MenuHandler handler;
    handler.buildAtLaunch();
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    auto menuOf = [](const QList<QStringList> &rows) {
        QStringList lines = head;
        for (const QStringList &r : rows)
            lines += r;
        // The closing separator belongs to the bookmarks: once the last one is deleted, it has to
        // go too.
        if (!rows.isEmpty())
            lines << "---";
        return lines + tail();
    };
    // The steps build on one another and share one handler, so their order matters. The rename
    // takes index 2, which is "z page" because the rebuild before it left the list sorted as b, m,
    // z; as "a page" it then moves to the top.
    const struct {
        const char *change;
        std::function<void()> apply;
        QList<QStringList> rows;
    } steps[] = {
        {"a capture into the empty list",
         [&] { list.appendContent(*bookmark("website", "m page", 1, 1)); },
         {row("m page", 1, "website", false)}},
        {"two more",
         [&] {
             // Added in the order z, b and expected as b, m, z, so the rows can't simply be in the
             // order of capture.
             list.appendContent(*bookmark("website", "z page", 2, 1));
             list.appendContent(*bookmark("vCard", "b card", 3, 1));
         },
         {row("b card", 3, "vCard", false), row("m page", 1, "website", false),
          row("z page", 2, "website", false)}},
        {"a rename",
         [&] { list.setTitle(*list.bookmarkList().at(2), "a page"); },
         {row("a page", 2, "website", false), row("b card", 3, "vCard", false),
          row("m page", 1, "website", false)}},
        {"a deletion",
         [&] { list.deleteEntryByID(3); },
         {row("a page", 2, "website", false), row("m page", 1, "website", false)}},
        {"the rest deleted",
         [&] {
             // Deletion goes by ID, so it doesn't matter that the first call shifts the rows.
             list.deleteEntryByID(1);
             list.deleteEntryByID(2);
         },
         {}},
        {"a capture again",
         [&] { list.appendContent(*bookmark("mail", "new", 4, 1)); },
         {row("new", 4, "mail", false)}},
    };
    for (const auto &step : steps) {
        step.apply();
        rebuild(handler);
        EXPECT_EQ(describe(handler.menu), menuOf(step.rows)) << step.change;
    }
}

TEST_F(MenuHandlerTest, RemoveAfterLaunchItemsFollowTheSetting) {
    // Starting from both values covers the change in both directions, off to on and on to off.
    for (bool on : {false, true}) {
        SettingsKeys::setBool(SettingsKeys::entrydeleting, on);
        MenuHandler handler;
        handler.buildAtLaunch();
        // The list is empty, so what follows the two head items is the tail alone.
        EXPECT_EQ(describe(handler.menu).mid(2), tail(on)) << "entrydeleting " << on;
        // Changed between builds: the next rebuild shows the new value.
        SettingsKeys::setBool(SettingsKeys::entrydeleting, !on);
        rebuild(handler);
        EXPECT_EQ(describe(handler.menu).mid(2), tail(!on)) << "entrydeleting " << !on;
    }
}

TEST_F(MenuHandlerTest, StatusItemAndDeleteItemsOnAShortMenu) {
    MenuHandler handler;
    handler.initIcon();
    EXPECT_EQ(handler.statusItem->toolTip(), "Vesk Bookmark Tool");
    EXPECT_EQ(handler.statusItem->imageName(), "Vesk-menuItem");
    EXPECT_EQ(handler.statusItem->alternateImageName(), "Vesk-menuItem-pressed");
    EXPECT_TRUE(handler.statusItem->highlightMode());
    EXPECT_EQ(handler.statusItem->menu(), handler.menu);

    // This adds just the first two items, which is the shortest menu deleteItems() can meet in
    // normal use.
    handler.initAddItem();
    handler.deleteItems(); // fewer than three items: unchanged
    EXPECT_EQ(describe(handler.menu), head);
}

TEST_F(MenuHandlerTest, AnimationFramesAndTheirSingleTimer) {
    QStringList expected;
    // Frames 1 to 19, then frame 20 held for 16 ticks, then 21 to 34 and the normal icon: 19 + 16
    // + 14 + 1 = 50. At 60 ms a tick the hold lasts 960 ms and the whole run 3 seconds.
    for (int i = 1; i <= 19; ++i)
        expected << QStringLiteral("Vesk-MenuItem-%1").arg(i);
    for (int i = 0; i < 16; ++i)
        expected << "Vesk-MenuItem-20";
    for (int i = 21; i <= 34; ++i)
        expected << QStringLiteral("Vesk-MenuItem-%1").arg(i);
    expected << "Vesk-menuItem";
    ASSERT_EQ(expected.size(), 50);

    MenuHandler handler;
    handler.initIcon();
    // An image that is in no frame shows that the animation ends on the normal icon from its own
    // list, not on whatever was showing when it began.
    handler.statusItem->setImage("something else");
    handler.initChange();
    EXPECT_EQ(handler.animatedPNGs, expected);
    ASSERT_TRUE(handler.timer);
    QTimer *first = handler.timer;
    EXPECT_EQ(first->interval(), 60);
    EXPECT_FALSE(first->isSingleShot());
    EXPECT_TRUE(first->isActive());

    // Ticks show the frames in order. A second start mid-way changes nothing.
    QStringList shown;
    // The ticks are called directly and no events are processed in between, so the real timer
    // can't add one and the count stays exact.
    for (int tick = 0; tick < 20; ++tick) {
        handler.alternateItem();
        shown << handler.statusItem->imageName();
    }
    handler.initChange();
    EXPECT_EQ(handler.timer, first);
    // Still at 20: the second start neither rewinds the animation nor skips a frame.
    EXPECT_EQ(handler.nr, 20);
    // Counting the handler's child timers finds a second one even if handler.timer still points to
    // the first. Two running timers would play the frames at double speed.
    int running = 0;
    for (QTimer *t : handler.findChildren<QTimer *>())
        running += t->isActive() ? 1 : 0;
    EXPECT_EQ(running, 1);
    for (int tick = 20; tick < 50; ++tick) {
        handler.alternateItem();
        shown << handler.statusItem->imageName();
    }
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(handler.timer); // stopped after the 50th tick
    EXPECT_EQ(handler.statusItem->imageName(), "Vesk-menuItem");

    // Once ended, it starts again from the first frame.
    handler.initChange();
    ASSERT_TRUE(handler.timer);
    // The position has to return to 0; left at 50 it would be past the last frame, at index 49.
    EXPECT_EQ(handler.nr, 0);
    handler.alternateItem();
    EXPECT_EQ(handler.statusItem->imageName(), "Vesk-MenuItem-1");
}

TEST_F(MenuHandlerTest, AnimationTimerDrivesTheTicks) {
    MenuHandler handler;
    handler.initIcon();
    handler.initChange();
    QElapsedTimer waited;
    waited.start();
    // Waits for two ticks, not one, to show that the timer repeats. The time limit keeps a timer
    // that never fires from hanging the test.
    while (handler.nr < 2 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(handler.nr, 2);
    // More than two ticks may have passed by now, so the frame is worked out from nr: after nr
    // ticks the one showing is at nr - 1.
    EXPECT_EQ(handler.statusItem->imageName(), handler.animatedPNGs.at(handler.nr - 1));
}

} // namespace

TEST_F(MenuHandlerTest, ARebuildWhileTheMenuIsOpenWaitsUntilItCloses) {
    use({}, {bookmark(BookmarkKind::website, "One", 1, 1)});
    MenuHandler handler;
    handler.buildAtLaunch();
    // Taken before the menu opens, as the state it must keep for as long as it is open.
    const QStringList before = describe(handler.menu);
    handler.menu->show();
    ArrayHandler::sharedArrayHandler().appendContent(
        *bookmark(BookmarkKind::website, "Two", 2, 1, "y", {}, 2));
    // Two requests while the menu is open: neither may touch the rows under the user's pointer,
    // and together they must still lead to a single new row in the end.
    rebuild(handler);
    rebuild(handler);
    EXPECT_EQ(describe(handler.menu), before);

    handler.menu->hide();
    EXPECT_EQ(describe(handler.menu), before) << "the chosen row's command runs first";
    // Events posted during one pass wait for the next, so the second call carries out what the
    // first one may have queued.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    const QStringList after = describe(handler.menu);
    EXPECT_TRUE(after.contains(row("Two", 2, "website", false)[0]))
        << after.join('\n').toStdString();
    // "Two" is a website like "One" and joins its group, so the menu grows by the row and its
    // delete alternate, with no new separator.
    EXPECT_EQ(after.size(), before.size() + 2);
}
