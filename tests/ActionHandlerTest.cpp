// Opening a bookmark from its menu row and the menu's other commands: which
// script runs with which values, the failure alert, the after-launch count or
// removal with its rebuild, and the delete and remove-after-launch rows.
#include "menu/ActionHandler.h"

#include "app/SettingsKeys.h"
#include "app/VeskAppDelegate.h"
#include "menu/MenuHandler.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"
#include "platform/ResourceFolder.h"
#include "prefs/BookmarkTableModel.h"
#include "prefs/Preferences.h"
#include "store/ArrayHandler.h"
#include "text/StringHandler.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// These two masks can be combined with a bitwise or, and they are what the tests pass as the keys
// held when a row is chosen.
constexpr uint32_t ctrl = Modifiers::command;
constexpr uint32_t alt = Modifiers::option;

// Builds a bookmark with a zero counter and a fixed date, so that a later count of 1 can only come
// from the opening under test. The extra pairs are written last and would replace a standard value
// of the same key.
BookmarkRef bookmark(const QString &type, const QString &title, int id, const QString &path,
                     std::initializer_list<std::pair<QString, QString>> more = {}) {
    auto b = std::make_shared<Bookmark>();
    b->setString(BookmarkKey::type, type);
    b->setString(BookmarkKey::path, path);
    b->setString(BookmarkKey::title, title);
    b->setInteger(BookmarkKey::counter, 0);
    b->setDate(BookmarkKey::date, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
    b->setInteger(BookmarkKey::id, id);
    for (const auto &[key, value] : more)
        b->setString(key, value);
    return b;
}

// The menu launched by the application controller over fake opening scripts in a
// resource folder of the test's own; alerts and modifier keys through their seams.
class ActionHandlerTest : public testing::Test {
protected:
    // The resource folder, the settings and the alert answerer are in place before a test launches
    // the app, so neither the real scripts nor a real alert window is used.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("scripts"));
        ResourceFolder::setPathForTesting(dir.path());
        for (const char *name :
             {"as-open-finder-file", "as-open-finder-folder", "as-open-safari", "as-open-chrome",
              "as-open-firefox", "as-open-url", "as-open-vCard", "as-open-iTunes"})
            writeFake(name, {"___"});
        // The two mail scripts take different values. Here the first placeholder gets the mail
        // path and the third the Message-ID; the account script gets mailbox, server and
        // Message-ID.
        writeFake("as-open-mail-unknown", {"____1", "____3"});
        writeFake("as-open-mail-account", {"____1", "____2", "____3"});
        qunsetenv("FAKE_OPEN_STATUS");

        SettingsKeys::store()->clear();
        Modifiers::setCurrentForTesting(0);
        // Records the request, then runs the hook, then answers. The hook therefore acts while the
        // alert counts as open, which lets a test change the held keys before the handler goes on.
        Alert::setAnswererForTesting([this](const Alert::Request &r) {
            alerts.append(r);
            if (onAlert)
                onAlert();
            return answer;
        });
        Application::setDelegate(&app);
    }
    // The answerer and the delegate point into this fixture, so both are taken back before its
    // members are destroyed. Settings and the shared list outlive the fixture and are emptied for
    // the next test.
    void TearDown() override {
        Alert::setAnswererForTesting(nullptr);
        Modifiers::setCurrentForTesting(std::nullopt);
        Modifiers::setEventForTesting(std::nullopt);
        Application::setDelegate(nullptr);
        VeskAppDelegate::resetForTesting();
        ResourceFolder::setPathForTesting(QString());
        qunsetenv("FAKE_OPEN_STATUS");
        SettingsKeys::store()->clear();
        list().replaceArray({});
    }

    // A script that notes its name and the values it got, one a line.
    void writeFake(const QString &name, const QStringList &placeholders) {
        // For "as-open-url" this gives a printf of the name and "___", one a line, appended to the
        // record file. The placeholder stands inside double quotes, so the text put in its place
        // has to be escaped for the shell.
        QByteArray text = "printf '%s\\n' '" + name.toLatin1() + "'";
        for (const QString &p : placeholders)
            text += " \"" + p.toLatin1() + "\"";
        // Appending keeps several runs in order until they are taken. The exit status is read when
        // the script runs, so a test can make scripts already written fail by setting the
        // variable.
        text += " >> '" + record().toLocal8Bit() + "'\nexit ${FAKE_OPEN_STATUS:-0}\n";
        QFile f(dir.filePath("scripts/" + name + ".scpt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString record() const { return dir.filePath("record"); }
    // Every script run since the last call, each as its name and values.
    QStringList takeRuns() {
        QFile f(record());
        // No record file means that no script has run, which is reported as an empty list.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        // Removing the file makes the next call start from nothing, so runs are not reported
        // twice.
        f.remove();
        lines.removeLast();
        return lines;
    }

    // The list is filled before the launch, because the launch builds the menu from it.
    void launch(const BookmarkList &bookmarks) {
        list().replaceArray(bookmarks);
        app.applicationDidFinishLaunching();
    }
    static ArrayHandler &list() { return ArrayHandler::sharedArrayHandler(); }
    static Menu *menu() { return VeskAppDelegate::menuHandlerForTesting()->menu; }
    static ActionHandler *handler() { return VeskAppDelegate::menuHandlerForTesting()->delegate; }
    // The menu's row with this action and tag.
    static MenuItem *row(const char *action, int tag) {
        for (int i = 0; i < menu()->numberOfItems(); ++i) {
            MenuItem *item = menu()->itemAt(i);
            if (item->actionName() == action && item->tag() == tag)
                return item;
        }
        return nullptr;
    }
    // Chooses a row as the menu does, with these keys held with the choosing event
    // and let go at once: the live keyboard holds none of them.
    void choose(const char *action, int tag, uint32_t keys = 0) {
        MenuItem *item = row(action, tag);
        ASSERT_NE(item, nullptr) << action << " #" << tag;
        // The live keys are cleared and the event keys set, so a handler that looked at the live
        // keyboard would miss the modifier and fail the test.
        Modifiers::setCurrentForTesting(0);
        Modifiers::setEventForTesting(keys);
        // The slot is called by its name, as the row stores it, so the row's action string is
        // tested along with the handler.
        QMetaObject::invokeMethod(handler(), action, Q_ARG(MenuItem *, item));
        Modifiers::setEventForTesting(std::nullopt);
        QCoreApplication::sendPostedEvents(); // the rows a rebuild removed are deleted
    }
    static QList<int> ids() {
        QList<int> out;
        for (const BookmarkRef &b : list().getUpdate())
            out << b->id();
        return out;
    }
    // An unknown ID reads the counter of a fresh Bookmark instead of failing, so whether a
    // bookmark still exists has to be checked with ids().
    static int counter(int id) { return list().getItemByID(id).value_or(Bookmark()).counter(); }

    QTemporaryDir dir;
    VeskAppDelegate app;
    QList<Alert::Request> alerts;
    // The index of the button the faked alert reports: 0 is "OK", 1 is "delete bookmark".
    int answer = 0;
    std::function<void()> onAlert;
};

// Each case launches a menu with one bookmark, chooses its row and compares the script and values
// with what the fake recorded. Spaces, quotes and dollar signs must arrive unchanged.
TEST_F(ActionHandlerTest, ChoosesTheScriptByKindProgramAndCtrlAndPassesTheValuesAsText) {
    // This file comes into being only if the shell runs one of the touch commands hidden in the
    // path below.
    const QString canary = dir.filePath("canary");
    // Every character sh would act on inside double quotes, and a command substitution.
    const QString hostile =
        "/tmp/a \"q\" \\b\\ $(touch " + canary + ") `touch " + canary + "` $HOME/c.txt";
    // The hostile path up to and including its last slash, which is what Ctrl should hand to the
    // folder script.
    const QString hostileFolder =
        "/tmp/a \"q\" \\b\\ $(touch " + canary + ") `touch " + canary + "` $HOME/";
    // Ctrl changes the script for files and apps only. A file gives its folder, "/a/b/c.txt"
    // becoming "/a/b/", while an app keeps its own path. For mail, the server must be exactly
    // "UNKNOWNX" to choose the script that takes the mail path; "unknownx" in small letters goes
    // to the account script.
    struct Case {
        BookmarkRef b;
        uint32_t keys;
        QStringList run; // the script and its values
    } cases[] = {
        {bookmark("file", "c.txt", 1, "/a/b/c.txt"), ctrl, {"as-open-finder-folder", "/a/b/"}},
        {bookmark("file", "c.txt", 1, "/a/b/c.txt"), 0, {"as-open-finder-file", "/a/b/c.txt"}},
        {bookmark("file", "c.txt", 1, "/a/b/c.txt"), alt, {"as-open-finder-file", "/a/b/c.txt"}},
        {bookmark("app", "Tool", 2, "/opt/Tool.app"),
         ctrl,
         {"as-open-finder-folder", "/opt/Tool.app"}},
        {bookmark("app", "Tool", 2, "/opt/Tool.app"), 0, {"as-open-finder-file", "/opt/Tool.app"}},
        {bookmark("folder", "b", 3, "/a/b/"), ctrl, {"as-open-finder-folder", "/a/b/"}},
        {bookmark("folder", "b", 3, "/a/b/"), 0, {"as-open-finder-folder", "/a/b/"}},
        {bookmark("website", "w", 4, "https://e.org/?a=1&b=2", {{"program", "safari"}}),
         ctrl,
         {"as-open-safari", "https://e.org/?a=1&b=2"}},
        {bookmark("website", "w", 4, "https://e.org/", {{"program", "chrome"}}),
         ctrl,
         {"as-open-chrome", "https://e.org/"}},
        {bookmark("website", "w", 4, "https://e.org/", {{"program", "firefox"}}),
         ctrl,
         {"as-open-firefox", "https://e.org/"}},
        // Any other browser, or none stored, or a name in other letters: the default browser.
        {bookmark("website", "w", 4, "https://e.org/", {{"program", "opera"}}),
         0,
         {"as-open-url", "https://e.org/"}},
        {bookmark("website", "w", 4, "https://e.org/"), 0, {"as-open-url", "https://e.org/"}},
        {bookmark("website", "w", 4, "https://e.org/", {{"program", "Safari"}}),
         0,
         {"as-open-url", "https://e.org/"}},
        {bookmark("vCard", "Ada", 5, "card:1:ABPerson"),
         ctrl,
         {"as-open-vCard", "card:1:ABPerson"}},
        {bookmark("iTunes", "Track", 6, "track:0042"), ctrl, {"as-open-iTunes", "track:0042"}},
        {bookmark("mail", "Re: x", 7, "<id@x>",
                  {{"mailbox", "INBOX"}, {"mailserver", "UNKNOWNX"}, {"mailpath", "/var/mail/x"}}),
         ctrl,
         {"as-open-mail-unknown", "/var/mail/x", "<id@x>"}},
        {bookmark("mail", "Re: x", 7, "<id@x>",
                  {{"mailbox", "INBOX"}, {"mailserver", "unknownx"}, {"mailpath", "/var/mail/x"}}),
         0,
         {"as-open-mail-account", "INBOX", "unknownx", "<id@x>"}},
        {bookmark("mail", "Re: x", 7, "<id@x>",
                  {{"mailbox", "Work/Sent"}, {"mailserver", "imap.example.org"}}),
         0,
         {"as-open-mail-account", "Work/Sent", "imap.example.org", "<id@x>"}},
        {bookmark("file", "c.txt", 8, hostile), 0, {"as-open-finder-file", hostile}},
        {bookmark("file", "c.txt", 8, hostile), ctrl, {"as-open-finder-folder", hostileFolder}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.run.join(" | ").toStdString());
        launch({c.b});
        choose("open", c.b->id(), c.keys);
        EXPECT_EQ(takeRuns(), c.run) << c.run.join(" | ").toStdString();
        EXPECT_TRUE(alerts.isEmpty()) << c.run.first().toStdString();
        // Alt opens as usual, then removes.
        if (c.keys & alt) {
            EXPECT_TRUE(ids().isEmpty());
        } else {
            EXPECT_EQ(counter(c.b->id()), 1);
        }
        // Checked after an Alt removal as well, so the entry has to stay readable once its
        // bookmark has left the list.
        EXPECT_EQ(handler()->opening.openEntry, *c.b);
        // The next case launches again and needs a menu and handler of its own.
        VeskAppDelegate::resetForTesting();
    }
    // One check after all cases is enough, since nothing deletes the file once a command has made
    // it.
    EXPECT_FALSE(QFile::exists(canary)) << "a value was run as a command";
}

// The alert is answered "OK" throughout, so the bookmark stays and can be opened again for the
// next kind of failure. The alert count grows by one with each failed opening.
TEST_F(ActionHandlerTest, AFailedRunOrAKindNoScriptOpensShowsTheFailureAlert) {
    launch({bookmark("website", "w", 1, "https://e.org/", {{"program", "safari"}}),
            bookmark("note", "n", 2, "x")});
    qputenv("FAKE_OPEN_STATUS", "3");
    choose("open", 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].style, Alert::Style::Critical);
    EXPECT_EQ(alerts[0].messageText, "Failed to open web page bookmark");
    EXPECT_EQ(alerts[0].informativeText,
              "Perhaps the web page object the bookmark points to does not exist anymore.");
    EXPECT_EQ(alerts[0].buttons, QStringList({"OK", "delete bookmark"}));
    // The error is cleared once it has been told, so it cannot colour the next opening.
    EXPECT_TRUE(handler()->opening.errorInfo.isEmpty());

    // What the script says of its failure is told too.
    {
        // The inner block closes the file before the row is chosen; until then the new text might
        // still sit in the buffer and the shell would read an incomplete script.
        QFile f(dir.filePath("scripts/as-open-safari.scpt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("printf 'No page at %s.\\n' \"___\" >&2; exit 1\n");
    }
    choose("open", 1);
    ASSERT_EQ(alerts.size(), 2);
    // The script's standard error follows the usual sentence after a blank line, without its own
    // trailing newline.
    EXPECT_EQ(alerts[1].informativeText,
              "Perhaps the web page object the bookmark points to does not exist anymore.\n\n"
              "No page at https://e.org/.");

    // A kind no script opens never runs a script meant for another kind.
    qunsetenv("FAKE_OPEN_STATUS");
    // Throws away what the first failed opening recorded, so that the emptiness expected below
    // speaks for the note alone.
    takeRuns();
    choose("open", 2);
    EXPECT_TRUE(takeRuns().isEmpty());
    ASSERT_EQ(alerts.size(), 3);
    // A kind without wording of its own is named by its stored type, whereas "website" is told as
    // "web page".
    EXPECT_EQ(alerts[2].messageText, "Failed to open note bookmark");

    // A missing script is a failed opening too.
    QFile::remove(dir.filePath("scripts/as-open-safari.scpt"));
    choose("open", 1);
    EXPECT_EQ(alerts.size(), 4);
}

// Capturing and opening keep separate error records. A failure left in either must not make a
// script that succeeds look failed, which would show an alert after a good opening.
TEST_F(ActionHandlerTest, AnErrorLeftByACaptureOrAnEarlierRunDoesNotFailALaterOpening) {
    launch({bookmark("website", "w", 1, "https://e.org/", {{"program", "chrome"}})});
    // The menu's own handler captures first, and its front-application script fails.
    writeFake("as-get-program", {});
    qputenv("FAKE_OPEN_STATUS", "1");
    MenuItem addItem("Add Bookmark", "add");
    handler()->add(&addItem);
    // From here on the fakes succeed again, so an alert could only come from the error left
    // behind.
    qunsetenv("FAKE_OPEN_STATUS");
    // Without a leftover error the rest would pass without testing anything, so the test stops
    // here.
    ASSERT_FALSE(handler()->capture.errorInfo.isEmpty());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].messageText, "No Bookmark Added");
    choose("open", 1);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(counter(1), 1);

    // Plants a stale failure in the record the opening itself uses; the run has to reset it before
    // judging its own result.
    handler()->opening.errorInfo.kind = ScriptError::Kind::ExitStatus;
    handler()->opening.errorInfo.exitStatus = 1;
    choose("open", 1);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(counter(1), 2);
}

// Covers how held keys, the setting, a failure and the alert's answer decide between removing and
// counting. Any one of Alt, the setting or "delete bookmark" removes; with none of them the use is
// counted, even when the script failed.
TEST_F(ActionHandlerTest, AfterLaunchRemovesOrCountsTheChosenBookmark) {
    struct Case {
        // Alt is given twice because an alert may come between choosing and deciding. If the
        // opening fails, Alt held at the choice alone keeps the bookmark, while Alt held only as
        // the alert closes removes it.
        bool altAtChoice, altAtClose, entryDeleting, fails;
        int answer; // 0 "OK", 1 "delete bookmark"
        bool removed;
    } cases[] = {
        {false, false, false, false, 0, false},
        {true, true, false, false, 0, true},
        {false, false, true, false, 0, true},
        {true, true, true, false, 0, true},
        {false, false, false, true, 0, false}, // "OK" still counts a use
        {false, false, false, true, 1, true},
        {false, false, true, true, 0, true},
        // After an alert only the keys held as it closes count.
        {true, false, false, true, 0, false},
        {false, true, false, true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "alt " << c.altAtChoice << "/" << c.altAtClose << " entrydeleting "
                     << c.entryDeleting << " fails " << c.fails << " answer " << c.answer);
        launch({bookmark("website", "one", 1, "https://e.org/1", {{"program", "safari"}}),
                bookmark("website", "two", 2, "https://e.org/2", {{"program", "safari"}})});
        // Set after the launch, so the handler has to read the setting when the row is chosen and
        // not rely on a value kept from building the menu.
        SettingsKeys::setBool(SettingsKeys::entrydeleting, c.entryDeleting);
        c.fails ? qputenv("FAKE_OPEN_STATUS", "1") : qunsetenv("FAKE_OPEN_STATUS");
        answer = c.answer;
        onAlert = [&c] {
            // Replaces the keys given to choose() with those held as the alert closes. It runs
            // only in the failing cases, as the others show no alert.
            Modifiers::setEventForTesting(c.altAtClose ? alt : 0);
        };
        alerts.clear();
        // This pointer turns null when the row is deleted, which shows whether the menu was
        // rebuilt.
        QPointer<MenuItem> chosen = row("open", 2);

        choose("open", 2, c.altAtChoice ? alt : 0);
        EXPECT_EQ(alerts.size(), c.fails ? 1 : 0);
        EXPECT_EQ(ids(), c.removed ? QList<int>({1}) : QList<int>({1, 2}));
        // The other bookmark is neither counted nor removed in any case.
        EXPECT_EQ(counter(1), 0);
        // A removed bookmark has no counter worth comparing, so only a kept one is checked.
        if (!c.removed) {
            EXPECT_EQ(counter(2), 1);
        }
        // A removal always rebuilds the menu; a count with "sorting" 0 does not.
        EXPECT_EQ(chosen.isNull(), c.removed);
        EXPECT_EQ(row("open", 2) != nullptr, !c.removed);
        VeskAppDelegate::resetForTesting();
    }
}

TEST_F(ActionHandlerTest, ACountRebuildsTheMenuOnlyWhenItIsSortedByUse) {
    for (int sorting : {0, 1, 2}) {
        SCOPED_TRACE(sorting);
        // Both settings are stored before the launch, since they shape the rows that are built
        // then.
        SettingsKeys::setInteger(SettingsKeys::sorting, sorting);
        SettingsKeys::setBool(SettingsKeys::badge, true);
        launch({bookmark("website", "one", 1, "https://e.org/1", {{"program", "safari"}}),
                bookmark("website", "two", 2, "https://e.org/2", {{"program", "safari"}})});
        QPointer<MenuItem> chosen = row("open", 2);
        ASSERT_TRUE(chosen->state()) << "an unread row shows its badge";

        choose("open", 2);
        EXPECT_EQ(counter(2), 1);
        if (sorting == 2) {
            // Rebuilt: the used Bookmark now sorts first and has lost its badge.
            EXPECT_TRUE(chosen.isNull());
            // Before the use both counters were 0; now the second bookmark has 1 against 0 and
            // moves to the first bookmark position, index 2.
            EXPECT_EQ(menu()->itemAt(2)->tag(), 2);
            EXPECT_FALSE(row("open", 2)->state());
        } else {
            ASSERT_FALSE(chosen.isNull());
            EXPECT_EQ(row("open", 2), chosen.data());
            // Without a rebuild the same row object stays and keeps the badge it was built with,
            // although the counter is already 1.
            EXPECT_TRUE(chosen->state());
        }
        VeskAppDelegate::resetForTesting();
    }
}

TEST_F(ActionHandlerTest, RowsWithTheSameDisplayTitleActOnTheirOwnBookmark) {
    // 63 units sharing the first 29 and the last 13: one display title for both files.
    const QString head = QString(29, 'a');
    const QString first = head + QString(21, 'x') + "_final-v2.txt";
    const QString second = head + QString(21, 'y') + "_final-v2.txt";
    const StringHandler strings;
    // Guards the premise: if shortening ever told the names apart, the rest would no longer test
    // equal titles.
    ASSERT_EQ(strings.changeFileLength(first), strings.changeFileLength(second));
    // Makes new bookmarks on each call, because the first half counts and removes some and the
    // second half needs both back with zero counters.
    const auto both = [&] {
        return BookmarkList{bookmark("file", first, 1, "/d/first.md"),
                            bookmark("file", second, 2, "/d/second.md")};
    };

    launch(both());
    choose("open", 2);
    EXPECT_EQ(takeRuns(), QStringList({"as-open-finder-file", "/d/second.md"}));
    // The first bookmark has the same title, so a lookup by title could have counted it instead.
    EXPECT_EQ(counter(1), 0);
    EXPECT_EQ(counter(2), 1);

    choose("open", 2, alt);
    EXPECT_EQ(takeRuns(), QStringList({"as-open-finder-file", "/d/second.md"}));
    EXPECT_EQ(ids(), QList<int>({1}));
    VeskAppDelegate::resetForTesting();

    launch(both());
    ASSERT_EQ(row("deleteItem", 2)->title(), row("deleteItem", 1)->title());
    choose("deleteItem", 2);
    EXPECT_EQ(ids(), QList<int>({1}));
    EXPECT_TRUE(takeRuns().isEmpty()) << "a delete row opens nothing";
    EXPECT_TRUE(alerts.isEmpty()) << "nothing is asked";
    EXPECT_EQ(row("deleteItem", 2), nullptr) << "the menu was rebuilt";

    // A row whose Bookmark went meanwhile: nothing removed, counted or opened.
    QPointer<MenuItem> stale = row("open", 1);
    // Changing the list directly leaves the menu as it is, so the row still carries ID 1. The
    // bookmark added next has the same title under ID 3 and must not be taken for the one that
    // went.
    list().deleteEntryByID(1);
    list().appendContent(*bookmark("file", first, 3, "/d/third.md"));
    handler()->open(stale);
    handler()->deleteItem(stale);
    EXPECT_TRUE(takeRuns().isEmpty());
    EXPECT_EQ(ids(), QList<int>({3}));
    EXPECT_EQ(counter(3), 0);
}

// The new value comes from the row's tag: 1 stores false, while 0, 7 and -1 store true. The tag
// stands for the value shown when the row was built, so choosing it turns that over.
TEST_F(ActionHandlerTest, TheRemoveAfterLaunchRowsFlipTheSetting) {
    launch({});
    struct Case {
        int tag;
        bool stored;
    } cases[] = {{0, true}, {1, false}, {7, true}, {-1, true}};
    for (const Case &c : cases) {
        MenuItem item("remove bookmark after launch", "setDeletingAutom");
        item.setTag(c.tag);
        handler()->setDeletingAutom(&item);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(SettingsKeys::boolValue(SettingsKeys::entrydeleting), c.stored) << c.tag;
        // The rebuilt rows carry the new value as their tag.
        EXPECT_NE(row("setDeletingAutom", c.stored ? 1 : 0), nullptr) << c.tag;
    }
    // From the menu's own rows, main or alternate: each choice turns it over.
    SettingsKeys::setBool(SettingsKeys::entrydeleting, false);
    // The setting was changed behind the menu's back and its rows still carry tag 1 from the last
    // case; the rebuild gives the tag 0 looked for next.
    app.reloadBookmarks();
    choose("setDeletingAutom", 0);
    EXPECT_TRUE(SettingsKeys::boolValue(SettingsKeys::entrydeleting));
    EXPECT_EQ(row("setDeletingAutom", 1)->imageName(), "checked");
    // The held keys make no difference to the result; the row's tag alone decides it.
    choose("setDeletingAutom", 1, Modifiers::shift | alt);
    EXPECT_FALSE(SettingsKeys::boolValue(SettingsKeys::entrydeleting));
}

// A command chosen in the menu has to reach the open preferences window: the table is reset once
// for each change to the list, and the checkbox follows the setting.
TEST_F(ActionHandlerTest, CommandsKeepThePreferencesWindowUpToDate) {
    launch({bookmark("website", "one", 1, "https://e.org/1", {{"program", "safari"}}),
            bookmark("website", "two", 2, "https://e.org/2", {{"program", "safari"}})});
    Preferences *prefs = Preferences::sharedPrefsWindowController();
    choose("showPrefWindow", 0);
    ASSERT_TRUE(prefs->isWindowLoaded());
    EXPECT_TRUE(prefs->window()->isVisible());
    // Shown again, it keeps the view it showed last.
    prefs->switchViewProgrammatically(Preferences::View::Bookmarks);
    prefs->window()->hide();
    choose("showPrefWindow", 0);
    EXPECT_TRUE(prefs->window()->isVisible());
    EXPECT_EQ(prefs->currentViewTag, 1);

    int reloads = 0;
    const QObject counting; // ends the connection with the test
    // Connected after the window was shown, so resets made while loading are not counted.
    QObject::connect(prefs->tableModel(), &QAbstractItemModel::modelReset, &counting,
                     [&] { ++reloads; });
    choose("open", 1); // counted
    EXPECT_EQ(reloads, 1);
    choose("open", 1, alt); // removed
    EXPECT_EQ(reloads, 2);
    choose("deleteItem", 2);
    EXPECT_EQ(reloads, 3);
    // One bookmark went by Alt and one by its delete row, so the table must have no row left.
    EXPECT_EQ(prefs->tableModel()->rowCount(), 0);

    // The checkbox is read through this pointer below, so the test stops here if it was never set.
    ASSERT_NE(prefs->deleteEntryAutomatically, nullptr);
    choose("setDeletingAutom", 0);
    EXPECT_TRUE(prefs->deleteEntryAutomatically->isChecked());
    // The row now has tag 1, because the choice before stored true and rebuilt the menu.
    choose("setDeletingAutom", 1);
    EXPECT_FALSE(prefs->deleteEntryAutomatically->isChecked());
    EXPECT_TRUE(alerts.isEmpty());
}

} // namespace
