// The file manager's capture: how "as-get-finder"'s output becomes bookmarks.
#include "support/CaptureFixture.h"

#include "platform/Clock.h"

#include <QTimeZone>

#include <limits>

namespace {

// What one captured item should be stored as, in the order the cases below write it.
struct Expected {
    QString type, path, title;
};

class ActionHandlerFinderTest : public CaptureFixture {};

TEST_F(ActionHandlerFinderTest, EachItemBecomesAnAppFolderOrFileWithTheNextID) {
    // Items are split at " & " unless the output opens with recordsHeader; then each line is one
    // item, and %09 and %0A in it stand for a tab and a line break. An app loses its last slash in
    // the path and .app in the title as well, while a folder keeps the slash in its path only.
    struct Case {
        const char *what;
        QString output;
        QList<Expected> added;
    } cases[] = {
        {"an application",
         "/Applications/Safari.app/",
         {{"app", "/Applications/Safari.app", "Safari"}}},
        {"the suffix in capitals is a folder",
         "/home/u/Editor.APP/",
         {{"folder", "/home/u/Editor.APP/", "Editor.APP"}}},
        {"a folder named .app/ and no more", ".app/", {{"app", ".app", ""}}},
        {"the root folder", "/", {{"folder", "/", ""}}},
        {"a file", "/home/u/notes.txt", {{"file", "/home/u/notes.txt", "notes.txt"}}},
        {"three items in the order given",
         "/home/u/b.txt & /home/u/Documents/ & /opt/Tool.app/",
         {{"file", "/home/u/b.txt", "b.txt"},
          {"folder", "/home/u/Documents/", "Documents"},
          {"app", "/opt/Tool.app", "Tool"}}},
        {"the record form: a name holding \" & \", a tab or a line break is one item",
         StringHandler::recordsHeader +
             "\n/home/u/Salt & Pepper.md\n/home/u/R & D/\n/home/u/a%09b%0A & .app/",
         {{"file", "/home/u/Salt & Pepper.md", "Salt & Pepper.md"},
          {"folder", "/home/u/R & D/", "R & D"},
          {"app", "/home/u/a\tb\n & .app", "a\tb\n & "}}},
        {"an old answer: a name holding \" & \" is cut there",
         "/home/u/Tom & Jerry.txt",
         {{"file", "/home/u/Tom", "Tom"}, {"file", "Jerry.txt", "Jerry.txt"}}},
        {"empty items are skipped",
         " & /a/x.txt &  & /a/y/ & ",
         {{"file", "/a/x.txt", "x.txt"}, {"folder", "/a/y/", "y"}}},
        {"quotes, backslashes and $ stay as they are",
         "/h/\"$(x)\" \\`y`.txt",
         {{"file", "/h/\"$(x)\" \\`y`.txt", "\"$(x)\" \\`y`.txt"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The seed's ID of 7 makes the expected IDs start at 8, and its place at index 0 shows
        // that captured items go after what is there.
        Bookmark seed;
        seed.setString(BookmarkKey::type, BookmarkKind::website);
        seed.setString(BookmarkKey::path, "https://example.org/");
        seed.setString(BookmarkKey::title, "seed");
        seed.setInteger(BookmarkKey::id, 7);
        // Replacing the whole list also clears away what the case before it added.
        list().replaceArray({std::make_shared<Bookmark>(seed)});

        fakeCapture("Finder", "as-get-finder", c.output);
        // With the time held still, the stored date can be compared for equality.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
        Clock::setSourceForTesting([now] { return now; });
        captureByShortcut();
        // Taken out before the first ASSERT, which leaves the test at once when it fails and would
        // otherwise leave the fixed time in force for later tests.
        Clock::setSourceForTesting(nullptr);

        EXPECT_TRUE(alerts.isEmpty());
        const BookmarkList &got = list().getUpdate();
        // This has to be an ASSERT, since the lines below index the list and would read past the
        // end of a shorter one.
        ASSERT_EQ(got.size(), c.added.size() + 1);
        const std::optional<QDateTime> date = got[1]->date();
        EXPECT_EQ(date, now);
        for (qsizetype i = 0; i < c.added.size(); ++i) {
            const Bookmark &b = *got[i + 1];
            EXPECT_EQ(b.type(), c.added[i].type) << i;
            EXPECT_EQ(b.path(), c.added[i].path) << i;
            EXPECT_EQ(b.title(), c.added[i].title) << i;
            EXPECT_EQ(b.integer(BookmarkKey::counter), 0) << i;
            // Counted up from the seed: the third item of a case has i = 2 and must get 10.
            EXPECT_EQ(b.id(), 8 + i);
            EXPECT_EQ(b.date(), date) << i;
        }
        EXPECT_EQ(notices(), QStringList{"selected items from the file manager added."});
    }
}

TEST_F(ActionHandlerFinderTest, AtTheTopOfTheIdRangeItemsTakeTheLowestFreeIds) {
    BookmarkList seeds;
    // The largest ID is taken, so there is none above it to give. Holding 1 and 3 leaves a gap at
    // 2 and makes the search step over a taken ID.
    for (qint32 id : {std::numeric_limits<qint32>::max(), 1, 3}) {
        Bookmark seed;
        seed.setString(BookmarkKey::path, "/seed/" + QString::number(id));
        seed.setString(BookmarkKey::title, QString::number(id));
        seed.setInteger(BookmarkKey::id, id);
        seeds << std::make_shared<Bookmark>(seed);
    }
    list().replaceArray(seeds);
    fakeCapture("Finder", "as-get-finder", "/a/x.txt & /a/y.txt & /a/z.txt");
    captureByShortcut();
    const BookmarkList &got = list().getUpdate();
    ASSERT_EQ(got.size(), 6);
    // The first item fills the gap at 2, the next passes over 3 to 4, and the last follows with 5.
    EXPECT_EQ(got[3]->id(), 2);
    EXPECT_EQ(got[4]->id(), 4);
    EXPECT_EQ(got[5]->id(), 5);
}

TEST_F(ActionHandlerFinderTest, AnItemAlreadyThereIsRefusedAndTheRestStillAdded) {
    fakeCapture("Finder", "as-get-finder", "/a/x.txt");
    captureByShortcut();
    // The first path repeats the capture above and the second is new, so one item of the two is
    // left to add.
    fakeCapture("Finder", "as-get-finder", "/a/x.txt & /a/z.txt");
    captureByShortcut();
    ASSERT_EQ(list().getUpdate().size(), 2);
    EXPECT_EQ(list().getUpdate()[1]->path(), "/a/z.txt");
    // The refused item uses up no ID, so the new one gets 2 and not 3.
    EXPECT_EQ(list().getUpdate()[1]->id(), 2);
    EXPECT_EQ(notices(), QStringList{"1 of 2 selected items from the file manager added."});
}

TEST_F(ActionHandlerFinderTest, NothingSelectedOrAFailedScriptGivesTheAlertAndNothingElse) {
    // Empty output must lead to the same alert whether the run reports success or failure.
    for (int status : {0, 1}) {
        fakeCapture("Finder", "as-get-finder", "", status);
        captureByShortcut();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].style, Alert::Style::Informational);
        EXPECT_EQ(alerts[0].messageText, "No Bookmark Added");
        EXPECT_EQ(alerts[0].informativeText, "You have to select the files or folders you want to "
                                             "add to the bookmark list.");
        EXPECT_TRUE(list().getUpdate().isEmpty());
        EXPECT_TRUE(notices().isEmpty());
    }
    // A failed run's half output is no selection either.
    fakeCapture("Finder", "as-get-finder", "/a/x.txt", 2);
    // The output names a file this time, so the list stays empty only if the status of 2 outweighs
    // it.
    captureByShortcut();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(list().getUpdate().isEmpty());
}

} // namespace
