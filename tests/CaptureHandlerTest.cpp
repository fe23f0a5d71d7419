// The capture dispatcher, the browser and player captures and the completion
// notice, with the desktop faked: a resource folder of fake scripts, alerts
// answered through the seam, the real controller's menu and icon animation.
#include "capture/CaptureHandler.h"
#include "app/SettingsKeys.h"
#include "app/VeskAppDelegate.h"
#include "menu/MenuHandler.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/ResourceFolder.h"
#include "prefs/BookmarkTableModel.h"
#include "prefs/Preferences.h"
#include "store/ArrayHandler.h"

#include "support/QStringPrinting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

// The expected alert texts are written out here in full, so a changed wording in the program fails
// the tests. The space before the line break is part of the text.
const QString unsupported = QStringLiteral(
    "You can add bookmarks from Chromium, Google Chrome, Firefox, GNOME Web, Thunderbird and its "
    "address book, a file manager and a media player. \nNone of these programs is currently "
    "active.");
// Also decides the expected style in the capture test below: an alert with this text must be
// critical, the others informational.
const QString invalidUrl = QStringLiteral("Invalid URL pattern.");
const QString noTrack =
    QStringLiteral("Start a song or video in a media player in order to add it to your bookmarks.");

// What a fake script does: print a value, or fail.
struct Fake {
    QString output;
    // A failing script ignores output and prints "half" before it exits with 1, so a capture that
    // used the partial output of a failed script would be noticed.
    bool fails = false;
};
using Fakes = std::map<QString, Fake>;

// sh text that prints value exactly, whatever it holds.
QByteArray printing(const QString &value) {
    QByteArray quoted = value.toUtf8();
    // Inside single quotes sh has no escape, so each apostrophe closes the quotes, adds an escaped
    // one and opens them again: it's becomes 'it'\''s'. The value goes in as an argument of
    // printf, not as its format, so "%" and backslashes print as they are, and no line break is
    // added.
    quoted.replace('\'', "'\\''");
    return "printf '%s' '" + quoted + "'\n";
}

// An old date and a counter of 3 set these records apart from a fresh capture, which starts at 0
// with the present time.
BookmarkRef website(const QString &title, int id) {
    auto b = std::make_shared<Bookmark>();
    b->setString(BookmarkKey::type, BookmarkKind::website);
    b->setString(BookmarkKey::path, "https://example.org/" + title);
    b->setString(BookmarkKey::title, title);
    b->setInteger(BookmarkKey::counter, 3);
    b->setInteger(BookmarkKey::id, id);
    b->setDate(BookmarkKey::date, QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC));
    b->setString(BookmarkKey::program, "chrome");
    return b;
}

// Reads the menu the running delegate owns, so the delegate must have finished launching.
// Separators are shown as "---" so that their places count in a comparison too.
QStringList menuTitles() {
    QStringList titles;
    Menu *menu = VeskAppDelegate::menuHandlerForTesting()->menu;
    for (int i = 0; i < menu->numberOfItems(); ++i)
        titles << (menu->itemAt(i)->isSeparator() ? QStringLiteral("---")
                                                  : menu->itemAt(i)->title());
    return titles;
}

// The bookmark list, the settings, the preferences window and the delegate's menu are shared by
// the whole process, so SetUp puts each into a known state and TearDown empties or resets it for
// the next test.
class CaptureHandlerTest : public ::testing::Test {
protected:
    // The order matters: the resource folder, the settings and the list are ready before the
    // delegate launches, so nothing at launch meets the real scripts or another test's bookmarks.
    // A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("scripts"));
        ResourceFolder::setPathForTesting(dir.path());
        SettingsKeys::store()->clear();
        // The IDs leave a gap, so the next one by the largest ID is 5, while counting the records
        // would give 3.
        list().replaceArray({website("older page", 4), website("first page", 1)});
        list().save();
        Application::setDelegate(&delegate);
        delegate.applicationDidFinishLaunching();
        // Answers every alert at once with 0 and keeps the request, so no dialog waits for a user
        // and a test can check what was said. The lambda holds this fixture, which is why TearDown
        // has to take it away.
        Alert::setAnswererForTesting([this](const Alert::Request &r) {
            alerts.push_back(r);
            return 0;
        });
        // The preferences window exists, so a reload of its table can be seen.
        Preferences *prefs = Preferences::sharedPrefsWindowController();
        prefs->showWindow(nullptr);
        ASSERT_TRUE(prefs->isWindowLoaded());
        prefs->window()->hide();
        // Connected after the window is loaded, so resets made while loading are not counted.
        // Tests still compare with an earlier value and not with zero, because SetUp and earlier
        // rows may have reloaded the table.
        QObject::connect(prefs->tableModel(), &QAbstractItemModel::modelReset, &counting,
                         [this] { ++tableReloads; });
        // The notification script keeps every text it is given, one record each.
        writeScript("as-growl-notification",
                    "printf '%s\\036' \"___\" >> \"" + dir.filePath("notices").toUtf8() + "\"\n");
    }
    // The delegate and the answering lambda belong to this fixture, so both are unhooked before it
    // is destroyed. The emptied list is also saved, or its stored form would reach the next test.
    void TearDown() override {
        Preferences::resetForTesting();
        Alert::setAnswererForTesting(nullptr);
        Application::setDelegate(nullptr);
        VeskAppDelegate::resetForTesting();
        ResourceFolder::setPathForTesting(QString());
        SettingsKeys::store()->clear();
        list().replaceArray({});
        list().save();
    }

    static ArrayHandler &list() { return ArrayHandler::sharedArrayHandler(); }

    // The content is sh text in spite of the .scpt ending. An existing script is replaced whole. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void writeScript(const QString &name, const QByteArray &text) {
        QFile f(dir.filePath("scripts/" + name + ".scpt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Writes only the scripts it is given and leaves the others as they were. Tests use this to
    // change one answer and keep the rest, and have to delete a script themselves when it should
    // be missing.
    void fake(const Fakes &fakes) {
        for (const auto &[name, f] : fakes)
            writeScript(name, f.fails ? QByteArray("printf 'half'; exit 1\n") : printing(f.output));
    }
    // Every capture script present and printing nothing, so each capture finds nothing.
    void fakeEmptyCaptures() {
        for (const char *name :
             {"as-get-safari-url", "as-get-safari-title", "as-get-chrome-url",
              "as-get-chrome-title", "as-get-firefox-url", "as-get-firefox-title",
              "as-get-iTunes-track", "as-get-iTunes-artist", "as-get-finder", "as-get-emails",
              "as-get-vCard"})
            writeScript(name, "");
    }

    // Every record ends with character 0x1e, which printf writes as \036, because the notices
    // themselves contain line breaks. Splitting "A", 0x1e, "B", 0x1e gives A, B and an empty
    // piece, and the last one is dropped. No file means that the script never ran, which is an
    // empty list.
    QStringList notices() const {
        QFile f(dir.filePath("notices"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList texts = QString::fromUtf8(f.readAll()).split(QChar(0x1e));
        texts.removeLast();
        return texts;
    }
    // The timer exists only while the icon is being animated, so its presence is enough and no
    // test has to wait for a frame.
    static bool animating() { return !VeskAppDelegate::menuHandlerForTesting()->timer.isNull(); }
    // Everything a capture may change, to compare before and after.
    struct World {
        // Held by value: the list shares its records by pointer, and a snapshot of pointers would
        // change along with them and hide an edited bookmark.
        QList<Bookmark> bookmarks;
        bool changed;
        QStringList menu;
        QStringList notices;
        bool animating;
        int tableReloads;
        bool operator==(const World &) const = default;
    };
    World world() const {
        QList<Bookmark> bookmarks;
        for (const BookmarkRef &b : std::as_const(list().getUpdate()))
            bookmarks << *b;
        // The values fill the struct by position, so they must follow the order of its members;
        // the two flags could be swapped without an error from the compiler.
        return {bookmarks, list().hasChanged(), menuTitles(), notices(), animating(), tableReloads};
    }

    // Declared first and so destroyed last: the folder of fake scripts outlives the delegate that
    // may use it.
    QTemporaryDir dir;
    VeskAppDelegate delegate;
    QList<Alert::Request> alerts;
    QObject counting; // ends the connection with the test
    int tableReloads = 0;
};

// The scripts all print nothing, so whichever capture is chosen fails with its own alert, and that
// alert tells which one ran. The three browsers share one text, so for them it proves only that a
// browser capture was taken.
TEST_F(CaptureHandlerTest, NamesFromTheFrontApplicationChooseTheCaptureWholeAndCaseSensitive) {
    fakeEmptyCaptures();
    struct Case {
        std::optional<QString> program; // nullopt: "as-get-program" fails
        QString text;
        Alert::Style style;
    };
    // The name is compared as it comes: a trailing space or a different case is enough to make it
    // unsupported. An empty name and a failed script end in the same alert.
    const QList<Case> cases = {
        {"Safari", invalidUrl, Alert::Style::Critical},
        {"Google Chrome", invalidUrl, Alert::Style::Critical},
        {"Firefox", invalidUrl, Alert::Style::Critical},
        {"iTunes", noTrack, Alert::Style::Informational},
        {"Finder", "You have to select the files or folders you want to add to the bookmark list.",
         Alert::Style::Informational},
        {"Mail", "Select the e-mails you want to add to your bookmarks.",
         Alert::Style::Informational},
        {"Address Book", "Select the contacts you want to add to your bookmarks.",
         Alert::Style::Informational},
        {"safari", unsupported, Alert::Style::Informational},
        {"Safari ", unsupported, Alert::Style::Informational},
        {"google chrome", unsupported, Alert::Style::Informational},
        {"firefox", unsupported, Alert::Style::Informational},
        {"Xterm", unsupported, Alert::Style::Informational},
        {"", unsupported, Alert::Style::Informational},
        {std::nullopt, unsupported, Alert::Style::Informational},
    };
    // With this on, a capture without a sender would send a notice. Leaving it off would let a
    // notice after a failed capture go unseen, since the comparison of the two worlds includes the
    // notices.
    SettingsKeys::setBool(SettingsKeys::growl, true);
    for (const Case &c : cases) {
        const QString name = c.program.value_or("(fails)");
        // The failing script prints "half", not "Safari", and currentProgram must still end up
        // empty: the output of a failed script is not taken as a name.
        if (c.program)
            fake({{"as-get-program", {*c.program}}});
        else
            fake({{"as-get-program", {"Safari", true}}});
        alerts.clear();
        const World before = world();
        CaptureHandler handler;
        handler.add(nullptr);
        // Stops the test when it fails, because the next lines index the first alert.
        ASSERT_EQ(alerts.size(), 1) << name.toStdString();
        EXPECT_EQ(alerts[0].messageText, "No Bookmark Added") << name.toStdString();
        EXPECT_EQ(alerts[0].informativeText, c.text) << name.toStdString();
        EXPECT_EQ(alerts[0].style, c.style) << name.toStdString();
        EXPECT_TRUE(alerts[0].buttons.isEmpty()) << name.toStdString();
        EXPECT_EQ(handler.currentProgram, c.program.value_or(QString())) << name.toStdString();
        EXPECT_TRUE(world() == before) << name.toStdString() << ": a failed capture changed things";
    }
    // A missing "as-get-program" is the same as one that fails.
    QFile::remove(dir.filePath("scripts/as-get-program.scpt"));
    alerts.clear();
    CaptureHandler handler;
    handler.add(nullptr);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].informativeText, unsupported);
}

// Each row fakes the scripts of one capture, runs it from the menu and compares either the
// complete new record or the alert. A failed row must also leave the list, the menu, the table,
// the notices and the animation as they were.
TEST_F(CaptureHandlerTest, CapturesBuildOneRecordOrShowTheirAlertAndChangeNothing) {
    // Command substitutions, both kinds of quoting trouble, a line break and a trailing space: the
    // title must reach the record without being run, cut or trimmed.
    const QString odd = "Say \"hi\" \\ $(touch x) `id`\nline two ";
    struct Case {
        const char *name;
        QString program;
        Fakes scripts;
        // The record's keys other than "date"; empty for a failed capture.
        std::map<QString, QString> record;
        QString alert;
        // Checked in failed rows too. With an empty or failed address script it still holds "A
        // title", so the second script runs whatever the first one gave.
        QString output2; // what the capture state keeps of the second script
    };
    // A track answer beginning with the line "vesk-track 1" goes on with the player, the file and
    // the title. In the tagged row the player mpv.instance2 takes the place of ___ in the artist
    // script, the file becomes the path, and the title is joined with the artist in brackets. With
    // an empty file line the title is the path. Any other answer is taken whole as both path and
    // title, so "Song" without an artist gives "Song ()".
    const QList<Case> cases = {
        {"Chromium page",
         "Google Chrome",
         {{"as-get-chrome-url", {"http://127.0.0.1:8000/p%C3%A4ge?q=a&b=1"}},
          {"as-get-chrome-title", {"Fish & Chips"}}},
         {{"type", "website"},
          {"program", "chrome"},
          {"path", "http://127.0.0.1:8000/p%C3%A4ge?q=a&b=1"},
          {"title", "Fish & Chips"}},
         {},
         "Fish & Chips"},
        {"GNOME Web page with an odd title, kept as given",
         "Safari",
         {{"as-get-safari-url", {" https://example.org/a b "}}, {"as-get-safari-title", {odd}}},
         {{"type", "website"},
          {"program", "safari"},
          {"path", " https://example.org/a b "},
          {"title", odd}},
         {},
         odd},
        {"Firefox page",
         "Firefox",
         {{"as-get-firefox-url", {"not even a URL"}}, {"as-get-firefox-title", {"T"}}},
         {{"type", "website"}, {"program", "firefox"}, {"path", "not even a URL"}, {"title", "T"}},
         {},
         "T"},
        {"Firefox page without a title: the title script is given the address",
         "Firefox",
         {{"as-get-firefox-url", {"http://e.org/x"}}, {"as-get-firefox-title", {"___"}}},
         {{"type", "website"},
          {"program", "firefox"},
          {"path", "http://e.org/x"},
          {"title", "http://e.org/x"}},
         {},
         "http://e.org/x"},
        {"page without a title",
         "Google Chrome",
         {{"as-get-chrome-url", {"https://example.org/"}}, {"as-get-chrome-title", {""}}},
         {},
         invalidUrl,
         ""},
        {"page without a URL",
         "Safari",
         {{"as-get-safari-url", {""}}, {"as-get-safari-title", {"A title"}}},
         {},
         invalidUrl,
         "A title"},
        {"URL script fails",
         "Firefox",
         {{"as-get-firefox-url", {"", true}}, {"as-get-firefox-title", {"A title"}}},
         {},
         invalidUrl,
         "A title"},
        {"title script missing",
         "Google Chrome",
         {{"as-get-chrome-url", {"https://example.org/"}}},
         {},
         invalidUrl,
         ""},
        {"track with its artist",
         "iTunes",
         {{"as-get-iTunes-track", {"tone.wav"}}, {"as-get-iTunes-artist", {"Sine \"Wave\""}}},
         {{"type", "iTunes"}, {"path", "tone.wav"}, {"title", "tone.wav (Sine \"Wave\")"}},
         {},
         "Sine \"Wave\""},
        {"track without an artist",
         "iTunes",
         {{"as-get-iTunes-track", {"Song"}}, {"as-get-iTunes-artist", {""}}},
         {{"type", "iTunes"}, {"path", "Song"}, {"title", "Song ()"}},
         {},
         ""},
        {"tagged track: its file is the path, the artist asked of the same player",
         "iTunes",
         {{"as-get-iTunes-track",
           {"vesk-track 1\nmpv.instance2\nfile:///m/a%20b.wav\nSine \"Tag\""}},
          {"as-get-iTunes-artist", {"artist of ___"}}},
         {{"type", "iTunes"},
          {"path", "file:///m/a%20b.wav"},
          {"title", "Sine \"Tag\" (artist of mpv.instance2)"}},
         {},
         "artist of mpv.instance2"},
        {"track that is no file: the title is the path",
         "iTunes",
         {{"as-get-iTunes-track", {"vesk-track 1\nvlc\n\nRadio One"}},
          {"as-get-iTunes-artist", {""}}},
         {{"type", "iTunes"}, {"path", "Radio One"}, {"title", "Radio One ()"}},
         {},
         ""},
        {"a track without a title in the new form is no track",
         "iTunes",
         {{"as-get-iTunes-track", {"vesk-track 1\nmpv\nfile:///m/x.wav\n"}},
          {"as-get-iTunes-artist", {"Someone"}}},
         {},
         noTrack,
         "Someone"},
        {"nothing playing, an artist all the same",
         "iTunes",
         {{"as-get-iTunes-track", {""}}, {"as-get-iTunes-artist", {"Someone"}}},
         {},
         noTrack,
         "Someone"},
    };
    for (const Case &c : cases) {
        // Scripts of the row before would otherwise still be there, and the row with a missing
        // title script would find one.
        for (const char *name :
             {"as-get-safari-url", "as-get-safari-title", "as-get-chrome-url",
              "as-get-chrome-title", "as-get-firefox-url", "as-get-firefox-title",
              "as-get-iTunes-track", "as-get-iTunes-artist"})
            QFile::remove(dir.filePath(QStringLiteral("scripts/%1.scpt").arg(name)));
        fake({{"as-get-program", {c.program}}});
        fake(c.scripts);
        alerts.clear();
        list().save(); // clears the change flag
        const World before = world();
        // A second of slack below the lowest date the new record may have.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);

        CaptureHandler handler;
        // A sender with a title stands for the menu, so no notice or animation is expected and
        // only the record and the alert are in question.
        MenuItem addItem("Add Bookmark", "add");
        handler.add(&addItem);
        EXPECT_EQ(handler.as_output2, c.output2) << c.name;

        // An empty record marks the rows that must fail. They end here, and everything below looks
        // at a bookmark that was added.
        if (c.record.empty()) {
            ASSERT_EQ(alerts.size(), 1) << c.name;
            EXPECT_EQ(alerts[0].informativeText, c.alert) << c.name;
            EXPECT_EQ(alerts[0].style,
                      c.alert == invalidUrl ? Alert::Style::Critical : Alert::Style::Informational)
                << c.name;
            EXPECT_TRUE(world() == before) << c.name << ": a failed capture changed things";
            continue;
        }
        EXPECT_TRUE(alerts.isEmpty()) << c.name;
        ASSERT_EQ(list().getUpdate().size(), before.bookmarks.size() + 1) << c.name;
        // The rebuild sorts the list: find the new one by what the others are not.
        BookmarkList &all = list().getUpdate();
        // Works because the two records from SetUp have these IDs and every row removes its own
        // record again at the end.
        const auto isNew = [](const BookmarkRef &b) {
            return b->id() != 1 && b->id() != 4;
        };
        const auto it = std::find_if(all.begin(), all.end(), isNew);
        ASSERT_NE(it, all.end()) << c.name;
        // A copy, so the checks do not depend on the list any more.
        const Bookmark added = **it;
        std::map<std::string, std::string> keys, wanted;
        for (const auto &[key, value] : added.entries()) {
            // These three are left out because they are set by the program and not by the row, and
            // are checked on their own below. All other keys go into the comparison, so an
            // unexpected extra key fails as much as a missing one.
            if (key != BookmarkKey::date && key != BookmarkKey::counter && key != BookmarkKey::id)
                keys[key.toStdString()] =
                    added.string(key).value_or("(not a string)").toStdString();
        }
        for (const auto &[key, value] : c.record)
            wanted[key.toStdString()] = value.toStdString();
        EXPECT_EQ(keys, wanted) << c.name;
        EXPECT_EQ(added.integer(BookmarkKey::counter), 0) << c.name;
        // One more than the largest ID (4), not the count.
        EXPECT_EQ(added.id(), 5) << c.name;
        ASSERT_TRUE(added.date()) << c.name;
        EXPECT_GE(*added.date(), start) << c.name;
        EXPECT_LE(*added.date(), QDateTime::currentDateTimeUtc()) << c.name;
        EXPECT_TRUE(list().hasChanged()) << c.name;
        // The menu shows it at once; the title's display form is the menu's business.
        EXPECT_NE(menuTitles(), before.menu) << c.name;
        if (c.program == "iTunes") {
            EXPECT_EQ(handler.titleiTunes, c.record.at("title")) << c.name;
        }
        // Leaves the two records from SetUp, so the next row gets the ID 5 again and its address
        // cannot clash with this one.
        all.removeIf(isNew);
    }
}

// The sender decides whether there is any sign at all, and the growl setting decides which: the
// notification script when it is on, the icon animation when it is off or was never stored. The
// two never come together.
TEST_F(CaptureHandlerTest, NoticeOnlyForTheShortcutThroughTheScriptOrTheAnimation) {
    fake({{"as-get-program", {"Google Chrome"}},
          {"as-get-chrome-url", {"https://example.org/new"}},
          {"as-get-chrome-title", {"New page"}}});
    MenuItem addItem("Add Bookmark", "add");
    MenuItem untitled("", "add");
    struct Case {
        const char *name;
        MenuItem *sender;
        std::optional<bool> growl; // nullopt: never stored
        bool notice;
        bool animation;
    };
    const QList<Case> cases = {
        {"menu, growl absent", &addItem, std::nullopt, false, false},
        {"menu, growl off", &addItem, false, false, false},
        {"menu, growl on", &addItem, true, false, false},
        {"shortcut, growl absent", nullptr, std::nullopt, false, true},
        {"shortcut, growl off", nullptr, false, false, true},
        {"shortcut, growl on", nullptr, true, true, false},
        {"item without a title counts as no sender", &untitled, true, true, false},
    };
    for (const Case &c : cases) {
        // Starts each row with a new menu handler, since an animation begun by the row before
        // would otherwise count for this one.
        VeskAppDelegate::resetForTesting();
        delegate.applicationDidFinishLaunching();
        QFile::remove(dir.filePath("notices"));
        SettingsKeys::store()->clear();
        if (c.growl)
            SettingsKeys::setBool(SettingsKeys::growl, *c.growl);
        // Takes out the page the last row added; a second capture of the same address would be
        // refused as a duplicate.
        list().replaceArray({website("first page", 1)});
        // A QPointer turns null when its object is destroyed, so it shows whether the old menu
        // items were really replaced. It has to be taken after the relaunch above, from the menu
        // that add() is going to rebuild.
        QPointer<MenuItem> oldRow = VeskAppDelegate::menuHandlerForTesting()->menu->itemAt(2);

        const int reloadsBefore = tableReloads;
        CaptureHandler handler;
        handler.add(c.sender);
        // No event loop runs in this test, so events queued during add() are delivered here,
        // before the results are checked.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(alerts.isEmpty()) << c.name;
        // Exactly one reload: none would leave the table stale, and a second would be needless
        // work.
        EXPECT_EQ(tableReloads, reloadsBefore + 1) << c.name << ": the table was not reloaded";
        EXPECT_TRUE(menuTitles().contains("New page")) << c.name;
        EXPECT_TRUE(oldRow.isNull()) << c.name << ": the menu was not rebuilt";
        EXPECT_EQ(notices(),
                  c.notice ? QStringList{"'New page'\nfrom Chromium added."} : QStringList())
            << c.name;
        EXPECT_EQ(animating(), c.animation) << c.name;
    }
}

// Sets the handler's state by hand and calls reloadAndNotify directly, so no capture script runs
// and each text can be checked for states that would be long to arrange through the scripts.
TEST_F(CaptureHandlerTest, NoticeTextsByProgramAndCount) {
    SettingsKeys::setBool(SettingsKeys::growl, true);
    auto card = [](const QString &title) {
        ParsedRecord r;
        r.insert("title", title);
        r.insert("path", "card:" + title);
        return r;
    };
    struct Case {
        QString program;
        QString output2, titleiTunes, mailTitle;
        int k, j;
        QList<ParsedRecord> cards;
        QString notice;
    };
    const QString odd = "He said \"no\" \\ then $HOME `x`";
    // The name comes from a different field for each program: as_output2 for a browser,
    // titleiTunes for the player, mailTitle for mail, and the title of the card for a contact. The
    // player row also fills as_output2, which must not be used. With several messages or contacts
    // the notice names none of them.
    const QList<Case> cases = {
        {"Google Chrome", "Page", {}, {}, 0, 0, {}, "'Page'\nfrom Chromium added."},
        {"Safari", "Page", {}, {}, 0, 0, {}, "'Page'\nfrom GNOME Web added."},
        {"Firefox", "Page", {}, {}, 0, 0, {}, "'Page'\nfrom Firefox added."},
        // A title's own "%" and "%1" are text, not further places to fill.
        {"Safari", "50% off %1 %2", {}, {}, 0, 0, {}, "'50% off %1 %2'\nfrom GNOME Web added."},
        // Quotes become apostrophes; a backslash and sh's own characters arrive as text.
        {"Google Chrome",
         odd,
         {},
         {},
         0,
         0,
         {},
         "'He said 'no' \\ then $HOME `x`'\nfrom Chromium added."},
        {"iTunes",
         "artist",
         "Song (artist)",
         {},
         0,
         0,
         {},
         "'Song (artist)'\nfrom the player added."},
        {"Finder", {}, {}, {}, 0, 0, {}, "selected items from the file manager added."},
        {"Mail",
         {},
         {},
         "Re: \"Plans\" (Ann)",
         1,
         0,
         {},
         "'Re: 'Plans' (Ann)'\nfrom Thunderbird added."},
        {"Mail", {}, {}, "Last one (Ann)", 3, 0, {}, "Mail messages added to the bookmarks."},
        {"Address Book",
         {},
         {},
         {},
         0,
         1,
         {card("Ada")},
         "'Ada'\nfrom the Thunderbird address book added."},
        {"Address Book",
         {},
         {},
         {},
         0,
         2,
         {card("Ada"), card("Bob")},
         "Contacts added to the bookmarks."},
    };
    for (const Case &c : cases) {
        QFile::remove(dir.filePath("notices"));
        CaptureHandler handler;
        // False in every row, and yet each row expects a notice.
        handler.notify = false;
        handler.currentProgram = c.program;
        handler.as_output2 = c.output2;
        handler.titleiTunes = c.titleiTunes;
        handler.mailTitle = c.mailTitle;
        handler.k = c.k;
        handler.j = c.j;
        handler.vCardSeparated = c.cards;
        handler.reloadAndNotify();
        // Compares the whole list, so a second notice fails the row as well as a wrong text.
        EXPECT_EQ(notices(), QStringList{c.notice})
            << c.program.toStdString() << " k=" << c.k << " j=" << c.j;
    }
    // A failing notification script reports nothing and leaves the bookmarks alone.
    writeScript("as-growl-notification", "exit 3\n");
    CaptureHandler handler;
    handler.currentProgram = "Finder";
    handler.reloadAndNotify();
    EXPECT_TRUE(alerts.isEmpty());
    // The two from SetUp: this test calls no capture, so nothing was added before the failing
    // script either.
    EXPECT_EQ(list().getUpdate().size(), 2);
}

// The same page is captured twice without a sender. The first time adds it, the second time leaves
// the list alone and says so in the notice instead of an alert.
TEST_F(CaptureHandlerTest, TitleKeepsWhatTheNoticeEscapesAndADuplicateIsToldAsOne) {
    SettingsKeys::setBool(SettingsKeys::growl, true);
    const QString title = "Say \"hi\" \\ again";
    // The second line of the answer is the name used in the notice; the first one chooses the
    // capture.
    fake({{"as-get-program", {"Safari\nGNOME Web"}},
          {"as-get-safari-url", {"https://example.org/q?a=%22"}},
          {"as-get-safari-title", {title}}});
    for (int round = 0; round < 2; ++round) {
        CaptureHandler shortcut;
        shortcut.add(nullptr);
    }
    const BookmarkList &all = list().getUpdate();
    ASSERT_EQ(all.size(), 3) << "the second capture of the same page is refused";
    // The record keeps the double quotes that the notice turns into apostrophes, so the replacing
    // must be done on a copy and not on the title that is stored.
    EXPECT_EQ(all.last()->title(), title);
    EXPECT_EQ(all.last()->path(), "https://example.org/q?a=%22");
    EXPECT_EQ(all.last()->id(), 5);
    EXPECT_EQ(notices(), QStringList({"'Say 'hi' \\ again'\nfrom GNOME Web added.",
                                      "'Say 'hi' \\ again' is already a bookmark."}));
    EXPECT_TRUE(alerts.isEmpty());
}

// The first capture adds x and y, all new, so no numbers are given. The second finds five files of
// which x and y are known: 3 of 5. The third finds the same five and adds none.
TEST_F(CaptureHandlerTest, NoticeOfSeveralItemsCountsOnlyTheNewOnes) {
    SettingsKeys::setBool(SettingsKeys::growl, true);
    fake({{"as-get-program", {"Finder\nThunar"}}, {"as-get-finder", {"/a/x.txt & /a/y.txt"}}});
    CaptureHandler first;
    first.add(nullptr);
    // Only the file list changes; the answer "Finder" with "Thunar" is still in place from above.
    fake({{"as-get-finder", {"/a/v.txt & /a/w.txt & /a/x.txt & /a/y.txt & /a/z.txt"}}});
    CaptureHandler second;
    second.add(nullptr);
    CaptureHandler third;
    third.add(nullptr);
    // An answer of the role alone, as the script once gave it, still names no role.
    fake({{"as-get-program", {"Finder"}}, {"as-get-finder", {"/b/new.txt"}}});
    CaptureHandler oldAnswer;
    oldAnswer.add(nullptr);
    EXPECT_EQ(notices(), QStringList({"selected items from Thunar added.",
                                      "3 of 5 selected items from Thunar added.",
                                      "These items are already bookmarks.",
                                      "selected items from the file manager added."}));
    // Two from SetUp, then x and y, then v, w and z, then new.txt: each path once, however often
    // it was selected.
    EXPECT_EQ(list().getUpdate().size(), 2 + 6);
}

} // namespace
