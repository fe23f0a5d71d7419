// The preferences window controller: loading, view switching with its resize,
// the settings panel's controls and the shortcut recorders.
#include "prefs/Preferences.h"

#include "app/LoginItems.h"
#include "app/SettingsKeys.h"
#include "app/VeskAppDelegate.h"
#include "menu/MenuHandler.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"
#include "platform/ResourceFolder.h"
#include "prefs/BookmarkFilterModel.h"
#include "prefs/BookmarkTableModel.h"
#include "prefs/TrashDialog.h"
#include "store/ArrayHandler.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimeZone>
#include <QToolBar>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Makes a bookmark dated noon UTC on a day of March 2011, so the day decides its place when
// sorting by date. The path is a web address for the kind "file" too, which means that no such
// file exists: with autodeleting on, the file bookmarks are dropped as gone while the website ones
// stay.
BookmarkRef mark(const QString &kind, const QString &title, int day, int id) {
    auto b = std::make_shared<Bookmark>();
    b->setString(BookmarkKey::type, kind);
    b->setString(BookmarkKey::path, "https://example.org/" + title);
    b->setString(BookmarkKey::title, title);
    b->setInteger(BookmarkKey::counter, 0);
    b->setInteger(BookmarkKey::id, id);
    b->setDate(BookmarkKey::date, QDateTime(QDate(2011, 3, day), QTime(12, 0), QTimeZone::utc()));
    return b;
}

// Reads the menu as it stands now, without rebuilding it, so a test can tell whether an action
// did. Separators become three dashes and can be counted.
QStringList menuTitles() {
    QStringList list;
    const Menu *menu = VeskAppDelegate::menuHandlerForTesting()->menu;
    for (int i = 0; i < menu->numberOfItems(); ++i)
        list << (menu->itemAt(i)->isSeparator() ? QStringLiteral("---") : menu->itemAt(i)->title());
    return list;
}

// Gives a test empty settings, four bookmarks and a launched delegate. The bookmark list, the
// settings store and the preferences controller are shared by the whole process, so they are reset
// both before and after a test; otherwise one test's state would reach the next.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences::resetForTesting();
        SettingsKeys::store()->clear();
        // Kinds and dates are mixed here. Grouped by kind with the latest first they become file
        // new, file old, web new, web old, and later tests address rows by that order.
        list().replaceArray({mark("website", "web old", 1, 1), mark("file", "file new", 9, 2),
                             mark("website", "web new", 5, 3), mark("file", "file old", 2, 4)});
        Application::setDelegate(&delegate);
        // Launching comes last, so that it finds the cleared settings and these four bookmarks.
        delegate.applicationDidFinishLaunching();
    }
    void TearDown() override {
        // TearDown also runs after an ASSERT has ended a test early, so overrides are taken back
        // here.
        Preferences::setOpenerForTesting({});
        Modifiers::setCurrentForTesting(std::nullopt);
        Preferences::resetForTesting();
        // The delegate is a member of the fixture, so the application has to let go of its address
        // before the fixture is destroyed.
        Application::setDelegate(nullptr);
        VeskAppDelegate::resetForTesting();
        list().replaceArray({});
        SettingsKeys::store()->clear();
    }
    static ArrayHandler &list() { return ArrayHandler::sharedArrayHandler(); }
    static Preferences *prefs() { return Preferences::sharedPrefsWindowController(); }
    // Jumps the resize to its end instead of waiting for it. Setting the time to the full duration
    // makes Qt finish the animation, and the event round lets queued follow-up work run. Call it
    // after a switch has been triggered.
    static void finishAnimation() {
        QPropertyAnimation *animation = prefs()->resizeAnimation();
        ASSERT_NE(animation, nullptr);
        animation->setCurrentTime(animation->duration());
        QCoreApplication::processEvents();
    }
    // Takes the rows from the source model, so a filter on the view does not affect the result.
    static QStringList rowTitles() {
        QStringList titles;
        for (const BookmarkRef &b : prefs()->tableModel()->rows())
            titles << *b->title();
        return titles;
    }

    VeskAppDelegate delegate;
};

TEST_F(PreferencesTest, NothingHappensBeforeTheWindowIsLoaded) {
    EXPECT_EQ(Preferences::sharedPrefsWindowController(), prefs());
    EXPECT_FALSE(prefs()->isWindowLoaded());
    // These calls must return without loading the window. The message is the one with a lasting
    // effect: it is kept until there is a label to show it.
    prefs()->updateTable();
    prefs()->updateDeleteAutButton();
    prefs()->setShortcutMessage(SettingsKeys::shortcutShowMenu, "taken");
    EXPECT_FALSE(prefs()->isWindowLoaded());
    EXPECT_EQ(prefs()->window(), nullptr);

    // A message sent early is shown once the window is there.
    prefs()->showWindow(nullptr);
    ASSERT_TRUE(prefs()->isWindowLoaded());
    EXPECT_EQ(prefs()->shortcutMessageLabel(SettingsKeys::shortcutShowMenu)->text(), "taken");
    prefs()->setShortcutMessage(SettingsKeys::shortcutShowMenu, "");
    EXPECT_EQ(prefs()->shortcutMessageLabel(SettingsKeys::shortcutShowMenu)->text(), "");
}

TEST_F(PreferencesTest, FirstShowingSetsEveryControlFromItsSetting) {
    // Stored ahead of the first showing, because that is when the controls take their state.
    SettingsKeys::setBool(SettingsKeys::badge, false);
    SettingsKeys::setBool(SettingsKeys::growl, true);
    SettingsKeys::setBool(SettingsKeys::entrydeleting, true);
    SettingsKeys::store()->setValue(SettingsKeys::veskShortcut, "Ctrl+Alt+B");
    prefs()->showWindow(nullptr);
    QWidget *window = prefs()->window();
    ASSERT_TRUE(window->isVisible());

    EXPECT_TRUE(prefs()->groupStyle->isChecked()); // never stored: on
    EXPECT_FALSE(prefs()->badge->isChecked());     // stored off
    EXPECT_TRUE(prefs()->growl->isChecked());
    EXPECT_TRUE(prefs()->deleteEntryAutomatically->isChecked());
    EXPECT_FALSE(prefs()->deleteAutomatically->isChecked());
    EXPECT_FALSE(prefs()->autostart->isChecked());
    EXPECT_EQ(prefs()->sortStyle->currentIndex(), 0);
    EXPECT_EQ(prefs()->sortStyle->count(), 3);
    EXPECT_EQ(prefs()->recorder(SettingsKeys::veskShortcut)->keySequence(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));

    // General view at its own size, "General" selected, the window centred.
    EXPECT_EQ(prefs()->currentViewTag, 0);
    EXPECT_TRUE(prefs()->generalPreferenceView->isVisible());
    EXPECT_FALSE(prefs()->advancedPreferenceView->isVisible());
    // The frame computed for the general view has the window's present size, so the window already
    // fits that view.
    EXPECT_EQ(window->size(),
              prefs()->newFrameForNewContentView(prefs()->generalPreferenceView).size());
    // An action's index, its tag property and its view's tag are the same number, and other tests
    // rely on this when they trigger actions by index.
    const QList<QAction *> items = prefs()->bar->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(items[0]->property("identifier").toString(), "General");
    EXPECT_EQ(prefs()->toolbarSelectableItemIdentifiers(prefs()->bar),
              QStringList({"General", "Bookmarks", "Shortcuts", "About"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[i]->property("tag").toInt(), i);
    const QRect screen = window->screen()->availableGeometry();
    // manhattanLength adds the horizontal and vertical distances; the 4 pixels leave room for
    // halves lost in rounding.
    EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 4);

    // Grouped by kind, latest first within a kind; the same Bookmarks, not copies.
    EXPECT_EQ(rowTitles(), QStringList({"file new", "file old", "web new", "web old"}));
    // Stops a size mismatch before the loop below indexes past the shorter list.
    ASSERT_EQ(prefs()->tableModel()->rows().size(), list().getUpdate().size());
    for (qsizetype i = 0; i < list().getUpdate().size(); ++i)
        EXPECT_EQ(prefs()->tableModel()->rows()[i].get(), list().getUpdate()[i].get());
    // At this stage the model holds a container of its own whose pointers lead to the list's
    // bookmarks. updateTable later swaps it for the list's container.
    EXPECT_TRUE(prefs()->tableModel()->rowsAreOwn());
}

TEST_F(PreferencesTest, UpdateTableMakesTheRowsTheListsOwn) {
    prefs()->updateTable(); // before loading: nothing, and no window made
    EXPECT_FALSE(prefs()->isWindowLoaded());
    // Goes into the list before the window loads, so the first showing already has five rows.
    list().getUpdate().append(mark("mail", "early mail", 7, 5));
    prefs()->showWindow(nullptr);
    EXPECT_EQ(prefs()->tableModel()->rowCount(), 5);

    // Rows of its own: a Bookmark added to the list is not seen until updateTable.
    list().appendContent(*mark("mail", "later mail", 8, 6));
    EXPECT_EQ(prefs()->tableModel()->rowCount(), 5);
    prefs()->updateTable();
    EXPECT_FALSE(prefs()->tableModel()->rowsAreOwn());
    // Same address, not just same contents: from here on the model reads the list's container
    // directly.
    EXPECT_EQ(&prefs()->tableModel()->rows(), &list().getUpdate());
    EXPECT_EQ(prefs()->tableModel()->rowCount(), 6);
    // updateTable keeps the list's order. Sorted latest first, early mail (day 7) would have to
    // follow later mail (day 8).
    EXPECT_EQ(rowTitles().last(), "later mail");
}

TEST_F(PreferencesTest, TheTableDropsWhatTheListDropsAndAnEditBeingTypedGoesOn) {
    prefs()->showWindow(nullptr);
    // Puts the model on the list's own rows, which the steps below change.
    prefs()->updateTable();
    QTableView *table = prefs()->table;
    BookmarkTableModel *model = prefs()->tableModel();
    // The pointer is kept because position 2 stops being this bookmark's as soon as a row is put
    // above it.
    const BookmarkRef edited = list().getUpdate().at(2); // "web new"
    // The table shows the rows through its filter.
    const auto shown = [&](int column) {
        // Goes from the bookmark to its model row and through the filter to the row on screen. It
        // is worked out anew for each call, since both numbers shift as rows come and go.
        return table->model()->index(
            qobject_cast<QSortFilterProxyModel *>(table->model())
                ->mapFromSource(model->index(model->rowOf(edited.get()), column))
                .row(),
            column);
    };
    const auto editorAt = [&] {
        // indexWidget returns the editor open on that cell, or null if there is none, so a null
        // here means the edit was ended.
        return qobject_cast<QLineEdit *>(
            table->indexWidget(shown(BookmarkTableModel::TitleColumn)));
    };
    // Column 0 is the title column, where editorAt() looks for the editor.
    const QModelIndex cell = shown(0);
    table->setCurrentIndex(cell);
    table->edit(cell);
    ASSERT_NE(editorAt(), nullptr);
    // Sets the text without Return, so nothing has been committed to the bookmark yet.
    editorAt()->setText("typed, not entered");

    // A capture adds a row above it: the edit goes on, on its own Bookmark.
    auto early = mark("website", "aardvark", 3, 9);
    list().getUpdate().prepend(early);
    prefs()->updateTable();
    ASSERT_NE(editorAt(), nullptr);
    EXPECT_EQ(editorAt()->text(), "typed, not entered");
    EXPECT_EQ(*edited->title(), "web new") << "applied before it was entered";

    // Dropping the files that are gone, as a menu build does, takes their rows.
    SettingsKeys::setBool(SettingsKeys::autodeleting, true);
    delegate.reloadBookmarks();
    // The check for gone files runs off the main thread; its answer comes as an event.
    const QDeadlineTimer deadline(10000);
    // Five rows less the two file bookmarks leaves 3. After 10 seconds the loop gives up, and a
    // lost answer then fails the checks below instead of hanging the run.
    while (model->rowCount() > 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QStringList left = rowTitles();
    // Sorted because this test is about which rows remain, not about their order.
    left.sort();
    EXPECT_EQ(left, QStringList({"aardvark", "web new", "web old"}));
    EXPECT_EQ(model->rowCount(), 3);
    ASSERT_NE(editorAt(), nullptr);
    EXPECT_EQ(editorAt()->text(), "typed, not entered");
}

TEST_F(PreferencesTest, ViewSwitchKeepsTheTopEdgeAndAnimates) {
    prefs()->showWindow(nullptr);
    QWidget *window = prefs()->window();
    // With the window at a set position, a switch that centred it again or moved its top edge
    // would show in the comparisons below.
    window->setGeometry(100, 150, window->width(), window->height());
    const QRect before = window->geometry();

    // The frame for the taller table view: same top-left corner, taller.
    QWidget *tableView = prefs()->viewForTag(1);
    const QRect frame = prefs()->newFrameForNewContentView(tableView);
    // In Qt y grows downwards, so an unchanged top left corner with a greater height moves the
    // bottom edge alone.
    EXPECT_EQ(frame.topLeft(), before.topLeft());
    EXPECT_GT(frame.height(), before.height());
    // Toolbar and margins cancel out: with views 300 and 480 high, the window would grow by 180.
    EXPECT_EQ(frame.height() - before.height(),
              Preferences::viewFrameSize(tableView).height() -
                  Preferences::viewFrameSize(prefs()->generalPreferenceView).height());

    QAction *bookmarks = prefs()->bar->actions()[1];
    bookmarks->trigger();
    EXPECT_EQ(prefs()->currentViewTag, 1);
    // Milliseconds. The length is settled when the switch starts, so it can be read before the
    // animation is brought to its end.
    EXPECT_EQ(prefs()->resizeAnimation()->duration(), 100);
    finishAnimation();
    // The animation has to end exactly on the frame computed before the switch.
    EXPECT_EQ(window->geometry(), frame);
    EXPECT_TRUE(tableView->isVisible());
    EXPECT_FALSE(prefs()->generalPreferenceView->isVisible());
    EXPECT_EQ(tableView->size(), Preferences::viewFrameSize(tableView));

    // Back to the shorter view: the bottom edge rises, the top stays; with Shift, slowly.
    Modifiers::setCurrentForTesting(Modifiers::shift);
    prefs()->bar->actions()[0]->trigger();
    // The modifiers are read at the time of the switch: with Shift down it takes ten times as
    // long.
    EXPECT_EQ(prefs()->resizeAnimation()->duration(), 1000);
    finishAnimation();
    EXPECT_EQ(window->geometry(), before);

    // A tag without a view of its own shows the general view; the programmatic
    // switch selects "General" whatever the tag.
    Modifiers::setCurrentForTesting(0);
    // Leaves the general view first, so that the next switch really has to bring it back.
    prefs()->bar->actions()[3]->trigger();
    finishAnimation();
    // 7 matches no toolbar item. currentViewTag keeps the number as given, while the general view
    // and its button stand in for it.
    prefs()->switchViewProgrammatically(Preferences::View(7));
    finishAnimation();
    EXPECT_EQ(prefs()->currentViewTag, 7);
    EXPECT_TRUE(prefs()->generalPreferenceView->isVisible());
    EXPECT_TRUE(prefs()->bar->actions()[0]->isChecked());
    EXPECT_EQ(window->geometry(), before);
}

TEST_F(PreferencesTest, ClosingHidesAndShowingAgainKeepsTheView) {
    prefs()->showWindow(nullptr);
    prefs()->bar->actions()[2]->trigger();
    finishAnimation();
    QWidget *window = prefs()->window();
    // Escape must hide the window, not destroy it: the same pointer is expected again below.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &escape);
    EXPECT_FALSE(window->isVisible());
    prefs()->showWindow(nullptr);
    EXPECT_EQ(prefs()->window(), window);
    // Showing again must not repeat the first-time setup, which selects tag 0.
    EXPECT_EQ(prefs()->currentViewTag, 2);
    // Despite its name this is the view for tag 2, the Shortcuts item.
    EXPECT_TRUE(prefs()->colorsPreferenceView->isVisible());
}

TEST_F(PreferencesTest, SettingsPanelWritesAtOnceAndRebuildsWhereTheMenuShowsIt) {
    prefs()->showWindow(nullptr);
    // Counted while grouping is still on; the expectations in the table below are relative to this
    // number.
    const int withGroups = menuTitles().count("---");
    ASSERT_EQ(withGroups, 3); // below "Add Bookmark", between the kinds, after the bookmarks

    // Ties a checkbox to the key it writes and to what its click must do to the menu.
    struct Case {
        QCheckBox *box;
        QString key;
        // False for growl alone: its probe stays out of the menu until the next case rebuilds it.
        bool rebuilds;
        int separators; // in the menu afterwards
    };
    // Grouping goes off first: then only the separators around the bookmarks remain.
    const Case cases[] = {
        {prefs()->groupStyle, SettingsKeys::grouped, true, withGroups - 1},
        {prefs()->badge, SettingsKeys::badge, true, withGroups - 1},
        {prefs()->growl, SettingsKeys::growl, false, withGroups - 1},
        {prefs()->deleteEntryAutomatically, SettingsKeys::entrydeleting, true, withGroups - 1},
        {prefs()->deleteAutomatically, SettingsKeys::autodeleting, true, withGroups - 1},
    };
    // Used in the probe's title and as its id; counting from 11 keeps clear of the fixture's ids 1
    // to 4.
    int probe = 10;
    for (const Case &c : cases) {
        // The click is checked against the opposite of this, so the table need not know a box's
        // default.
        const bool was = c.box->isChecked();
        // A Bookmark the menu has not seen yet shows whether the click rebuilt it.
        const QString title = QStringLiteral("probe %1").arg(++probe);
        list().getUpdate().append(mark("website", title, 3, probe));
        c.box->click();
        // Shows that a value was really written; boolValue alone could be answering with a
        // default.
        EXPECT_TRUE(SettingsKeys::store()->contains(c.key)) << c.key.toStdString();
        EXPECT_EQ(SettingsKeys::boolValue(c.key), !was) << c.key.toStdString();
        EXPECT_EQ(menuTitles().contains(title), c.rebuilds) << c.key.toStdString();
        EXPECT_EQ(menuTitles().count("---"), c.separators) << c.key.toStdString();
    }
    // "autodeleting" on: that rebuild had the files checked on another thread, and the
    // rebuild after the check dropped those whose paths are gone.
    MenuHandler *menu = VeskAppDelegate::menuHandlerForTesting();
    QElapsedTimer waited;
    waited.start();
    // pruning() is true while the check of the files is still out. The condition also gives up
    // after 5 seconds.
    while (menu->pruning() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Delivers what is still queued once pruning() has turned false, before the menu is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(menuTitles().contains("file new"));

    list().getUpdate().append(mark("website", "sort probe", 3, 99));
    prefs()->sortStyle->setCurrentIndex(2);
    // QComboBox sends activated for a choice by the user and not for setCurrentIndex, so the
    // signal is emitted by hand.
    emit prefs()->sortStyle->activated(2);
    EXPECT_EQ(SettingsKeys::integerValue(SettingsKeys::sorting), 2);
    EXPECT_TRUE(menuTitles().contains("sort probe"));

    // Start at login: the entry comes and goes with the box, the setting follows it.
    const QString entry =
        LoginItems::userFolder() + "/" + LoginItems::entryFileName(LoginItems::applicationPath());
    prefs()->autostart->click();
    EXPECT_TRUE(SettingsKeys::boolValue(SettingsKeys::autostart));
    EXPECT_TRUE(QFile::exists(entry));
    prefs()->autostart->click();
    // Switching off stores false; the key is not removed.
    EXPECT_TRUE(SettingsKeys::store()->contains(SettingsKeys::autostart));
    EXPECT_FALSE(SettingsKeys::boolValue(SettingsKeys::autostart));
    EXPECT_FALSE(QFile::exists(entry));

    // The menu's remove-after-launch command writes the setting; the checkbox follows.
    SettingsKeys::setBool(SettingsKeys::entrydeleting, false);
    // Setting the value directly stands in for the menu command, and this call brings the box into
    // line with it. Off and on are both tried.
    prefs()->updateDeleteAutButton();
    EXPECT_FALSE(prefs()->deleteEntryAutomatically->isChecked());
    SettingsKeys::setBool(SettingsKeys::entrydeleting, true);
    prefs()->updateDeleteAutButton();
    EXPECT_TRUE(prefs()->deleteEntryAutomatically->isChecked());
}

TEST_F(PreferencesTest, StartAtLoginThatCannotBeWrittenIsNotShownAsOn) {
    // The autostart folder's parent is a file: no entry can be written.
    QTemporaryDir dir;
    // Nothing can be created below a regular file, not even by root, who would get past a folder
    // that merely lacks write permission.
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The isNull test below keeps the two apart when restoring.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // No ASSERT may stand between here and the restoring below: it would return early and leave
    // the variable pointing at the blocker for later tests.
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toLocal8Bit());
    QStringList alerts;
    // Answers in place of the user, for whom a real alert would wait, and notes its text.
    Alert::setAnswererForTesting([&](const Alert::Request &r) {
        alerts << r.messageText;
        return 0;
    });
    prefs()->showWindow(nullptr);
    prefs()->autostart->click();
    // Taken out before the function returns, since the answerer holds a reference to the local
    // list.
    Alert::setAnswererForTesting({});
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);

    // The click had switched the box on, so the failed write has to switch it back.
    EXPECT_FALSE(prefs()->autostart->isChecked());
    EXPECT_FALSE(SettingsKeys::boolValue(SettingsKeys::autostart));
    EXPECT_EQ(alerts, QStringList({"Vesk cannot start at login"}));
}

TEST_F(PreferencesTest, RecordersStorePortableTextAndTellTheShortcuts) {
    prefs()->showWindow(nullptr);
    // Collects the signals in order, so the count also shows that one edit is told once.
    QList<std::pair<QString, QKeySequence>> told;
    QObject::connect(prefs(), &Preferences::shortcutRecorded, prefs(),
                     [&](const QString &key, const QKeySequence &seq) {
                         told.append({key, seq});
                     });
    QKeySequenceEdit *edit = prefs()->recorder(SettingsKeys::shortcutShowPrefs);
    ASSERT_NE(edit, nullptr);
    // Two chords typed in time: only the first counts.
    edit->setKeySequence(QKeySequence(QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_F12),
                                      QKeyCombination(Qt::Key_A)));
    // setKeySequence does not emit editingFinished, which Qt sends when typing has paused, so the
    // test sends it.
    emit edit->editingFinished();
    EXPECT_EQ(SettingsKeys::store()->value(SettingsKeys::shortcutShowPrefs).toString(),
              "Ctrl+Shift+F12");
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].first, SettingsKeys::shortcutShowPrefs);
    EXPECT_EQ(told[0].second, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));

    // Backspace clears the field and the stored shortcut.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // No editingFinished follows here: Backspace has to store and tell the empty shortcut by
    // itself.
    QApplication::sendEvent(edit, &backspace);
    EXPECT_TRUE(edit->keySequence().isEmpty());
    EXPECT_EQ(SettingsKeys::store()->value(SettingsKeys::shortcutShowPrefs).toString(), "");
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].second.isEmpty());
}

TEST_F(PreferencesTest, RecordersShowSuperForMetaAndStoreItAsQtWritesIt) {
    // Qt's portable text calls this modifier Meta, and the stored form must stay readable to
    // QKeySequence.
    SettingsKeys::store()->setValue(SettingsKeys::veskShortcut, "Meta+Shift+B");
    prefs()->showWindow(nullptr);
    QKeySequenceEdit *stored = prefs()->recorder(SettingsKeys::veskShortcut);
    ASSERT_NE(stored, nullptr);
    // QKeySequenceEdit shows its text in an inner line edit, so the wording is checked there,
    // while the sequence and the store keep Meta.
    ASSERT_NE(stored->findChild<QLineEdit *>(), nullptr);
    EXPECT_EQ(stored->findChild<QLineEdit *>()->text(), "Super+Shift+B");

    QKeySequenceEdit *edit = prefs()->recorder(SettingsKeys::shortcutShowMenu);
    edit->setKeySequence(QKeySequence(Qt::META | Qt::ALT | Qt::Key_M));
    // Both the visible text and the stored one are checked after this signal, and they differ in
    // the modifier's name.
    emit edit->editingFinished();
    EXPECT_EQ(edit->findChild<QLineEdit *>()->text(), "Super+Alt+M");
    EXPECT_EQ(SettingsKeys::store()->value(SettingsKeys::shortcutShowMenu).toString(),
              "Meta+Alt+M");
    // A key's own name is not a modifier's.
    edit->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_Meta));
    // Here Meta is the key pressed and Ctrl the modifier, so replacing the word wherever it occurs
    // would be wrong.
    EXPECT_FALSE(edit->findChild<QLineEdit *>()->text().contains("Super"));
}

TEST_F(PreferencesTest, ManualAndFoldersOpenWithTheDefaultApplication) {
    QStringList opened;
    // Stands in for the desktop's default application, so no program starts and the path can be
    // compared.
    Preferences::setOpenerForTesting([&](const QString &path) { opened << path; });
    prefs()->showWindow(nullptr);
    prefs()->openManual();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], ResourceFolder::path() + "/Vesk-Manual.pdf");

    auto *about = prefs()->updatesPreferenceView;
    auto *showData = about->findChild<QPushButton *>("showDataFolderButton");
    auto *showBackups = about->findChild<QPushButton *>("showBackupsButton");
    // findChild gives null for an unknown name, so renaming one of these buttons stops the test
    // here, before the clicks.
    ASSERT_TRUE(showData && showBackups);
    showData->click();
    EXPECT_EQ(opened.last(), list().dataHandler().destinationPath());
    // No backups folder yet: nothing to show.
    EXPECT_FALSE(showBackups->isEnabled());
    about->findChild<QPushButton *>("manualButton")->click();
    EXPECT_EQ(opened.last(), ResourceFolder::path() + "/Vesk-Manual.pdf");
}

} // namespace

namespace {

// The widgets Tab visits from the focus widget, once round the window.
QList<QWidget *> tabRound() {
    // Sends Tab to whatever has the focus and notes the widgets until one comes round again or the
    // focus is lost. At most 60 are noted, so a window with more would be reported as having gaps.
    QList<QWidget *> seen;
    for (int i = 0; i < 60; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || seen.contains(focus))
            break;
        seen << focus;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus, &tab);
    }
    return seen;
}

TEST_F(PreferencesTest, TheKeyboardReachesEveryControl) {
    prefs()->showWindow(nullptr);
    QWidget *window = prefs()->window();
    // Keyboard focus needs an active window; without one focusWidget() is null and the round comes
    // back empty.
    window->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), window);

    for (int tag = 0; tag < 4; ++tag) {
        prefs()->bar->actions()[tag]->trigger();
        finishAnimation();
        QWidget *view = prefs()->viewForTag(tag);
        const QList<QWidget *> round = tabRound();
        // Every enabled control of the view and every toolbar button.
        QList<QWidget *> controls;
        for (QWidget *w : view->findChildren<QWidget *>()) {
            // A line edit with a focus proxy hands its focus on, as the one inside a key recorder
            // does, so it is no stop of its own.
            const bool control =
                qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) ||
                qobject_cast<QKeySequenceEdit *>(w) || qobject_cast<QAbstractItemView *>(w) ||
                (qobject_cast<QLineEdit *>(w) && !w->focusProxy());
            // The table's headers are parts of the table, not controls of their own.
            QTableView *table = prefs()->table;
            // Disabled controls are left out because Tab passes them by.
            if (control && w->isEnabled() && (w == table || !table->isAncestorOf(w)))
                controls << w;
        }
        // Qt gives tool bar buttons no focus by default, so they are in the round only if the
        // window has changed that.
        for (QAction *item : prefs()->bar->actions())
            controls << prefs()->bar->widgetForAction(item);
        // Four toolbar buttons and at least two controls of the view. Without this a search that
        // found nothing would let the loop below pass.
        ASSERT_GE(controls.size(), 6) << tag;
        for (QWidget *w : controls)
            EXPECT_TRUE(round.contains(w))
                << "tag " << tag << ": Tab misses " << w->objectName().toStdString() << " ("
                << w->metaObject()->className() << ")";
    }

    // In the table, Enter edits the current cell and Delete removes the selected rows.
    prefs()->bar->actions()[1]->trigger();
    finishAnimation();
    QTableView *table = prefs()->table;
    // Switching to the bookmarks view hands the focus to its table, so the keys work without a
    // click first.
    ASSERT_TRUE(table->hasFocus());
    // Row 0 is file new and row 1 file old, by the grouped order with the latest first.
    table->setCurrentIndex(table->model()->index(1, BookmarkTableModel::TitleColumn));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(table, &enter);
    // The editor takes the focus as it opens, which makes the focus widget a way to get at it.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "file old");
    editor->setText("renamed by keyboard");
    QKeyEvent commit(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // This Return goes to the editor, not to the table.
    QApplication::sendEvent(editor, &commit);
    // Qt's item delegate queues the commit after Return, so the bookmark changes once events have
    // run.
    QApplication::processEvents();
    EXPECT_EQ(*list().getUpdate()[1]->title(), "renamed by keyboard");
    EXPECT_TRUE(menuTitles().contains("renamed by keyboard"));
    EXPECT_TRUE(table->hasFocus()); // the edit's end leaves the keyboard in the table

    // Row 0 is file new, so the renamed row moves up to the top after the deletion.
    table->selectRow(0);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(table, &del);
    EXPECT_EQ(rowTitles(), QStringList({"renamed by keyboard", "web new", "web old"}));
    EXPECT_FALSE(menuTitles().contains("file new"));
}

} // namespace

TEST_F(PreferencesTest, TheFilterNarrowsTheTableAndDeletedRowsComeBackFromTheTrash) {
    prefs()->showWindow(nullptr);
    prefs()->bar->actions()[1]->trigger();
    finishAnimation();
    QTableView *table = prefs()->table;
    // Reads through the view's model, which is the filter, so it lists what the user sees, unlike
    // rowTitles().
    auto shown = [table] {
        QStringList titles;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            titles << table->model()->index(row, BookmarkTableModel::TitleColumn).data().toString();
        return titles;
    };
    const QStringList all = shown();
    // By title or by path, case ignored.
    prefs()->filterField()->setText("NEW");
    EXPECT_EQ(shown(), (QStringList{"file new", "web new"}));
    // No title contains this text, so the match has to come from the path, where the title follows
    // the host.
    prefs()->filterField()->setText("example.org/WEB");
    EXPECT_EQ(shown(), (QStringList{"web new", "web old"}));

    // Delete acts on the row the user sees, not on the model's row of that number.
    table->selectRow(1);
    // On screen row 1 is web old, while row 1 of the model is file old. Using the number unmapped
    // would delete the wrong bookmark.
    prefs()->deleteEntry();
    EXPECT_FALSE(list().getItemByTitle("web old"));
    EXPECT_EQ(list().getUpdate().size(), 3);
    // The filter stays in force after the deletion; clearing it below shows the three that are
    // left.
    EXPECT_EQ(shown(), QStringList{"web new"});
    EXPECT_FALSE(menuTitles().contains("web old"));
    prefs()->filterField()->clear();
    EXPECT_EQ(shown().size(), 3);

    bool restored = false;
    // The callback is how the dialog reports that a bookmark was restored; the list it is given
    // receives the bookmark back.
    TrashDialog dialog(
        list(), [&] { restored = true; }, nullptr);
    ASSERT_GE(dialog.entries()->count(), 1);
    // The entry's text may go on after the title, so its start is compared.
    EXPECT_TRUE(dialog.entries()->item(0)->text().startsWith("web old"));
    // The newest comes selected.
    EXPECT_TRUE(dialog.restoreButton()->isEnabled());
    dialog.restoreButton()->click();
    EXPECT_TRUE(restored);
    const std::optional<Bookmark> back = list().getItemByTitle("web old");
    ASSERT_TRUE(back);
    // Compares the bookmark as a whole with a freshly built one, so coming back with the right
    // title alone is not enough.
    EXPECT_EQ(*back, *mark("website", "web old", 1, 1));
    // Restoring takes the entry out of the trash, and with nothing left to select the button goes
    // off.
    EXPECT_EQ(dialog.entries()->count(), 0);
    EXPECT_FALSE(dialog.restoreButton()->isEnabled());
}
