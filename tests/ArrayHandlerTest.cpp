/*
 * Exercises a bookmark list against real property list files: how it rejects duplicates, hands out
 * IDs, counts uses, sorts, prunes, saves and recovers. A test usually fills the list through
 * appendContent, calls save to clear the change flag, makes one change and then checks the order,
 * the flag and the file. Timers, background writes and postponed alerts need the event loop, so
 * tests that depend on them process events until a deadline or for a few rounds. Success messages
 * go to stderr, which is captured both to keep the output quiet and to count writes. Alerts are
 * caught by a replacement answerer, which must be reset before the list it records into goes out
 * of scope.
 */
#include "store/ArrayHandler.h"

#include "platform/Alert.h"
#include "store/MergeHandler.h"
#include "text/StringHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Gives a record with all six keys set, so a test removes or retypes just the key it is about.
// Without an explicit ID several records share ID 1, which appendContent accepts because it
// compares titles and paths. The fixed date and the zero counter make such records tie when sorted
// by either.
Bookmark make(const QString &title, const QString &path, const QString &type = "website",
              qint32 id = 1) {
    Bookmark b;
    b.setString(BookmarkKey::type, type);
    b.setString(BookmarkKey::path, path);
    b.setString(BookmarkKey::title, title);
    b.setInteger(BookmarkKey::counter, 0);
    b.setDate(BookmarkKey::date, QDateTime::fromSecsSinceEpoch(1300000000, QTimeZone::utc()));
    b.setInteger(BookmarkKey::id, id);
    return b;
}

// A missing title is shown as a visible marker, so a comparison of orders also tells where the
// untitled records stand.
QStringList titles(const BookmarkList &list) {
    QStringList out;
    for (const BookmarkRef &b : list)
        out << b->title().value_or("<none>");
    return out;
}

// The members are built in the order they are declared: the folder path needs the temporary
// directory, and the list needs the path. They are destroyed in reverse, so the list is gone
// before its directory is removed. The data folder itself does not exist until something saves
// into it.
class ArrayHandlerTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString folder = dir.path() + "/Vesk";
    ArrayHandler list{DataHandler(folder)};

    // Goes through appendContent, so a record with the title and path of an earlier one is
    // dropped, and the list is left marked as changed. Tests that look at the flag afterwards
    // therefore save first.
    void fill(const QList<Bookmark> &bookmarks) {
        for (const Bookmark &b : bookmarks)
            list.appendContent(b);
    }
};

} // namespace

// 540000 ms is nine minutes. The timer repeats and runs from construction on, whether or not there
// is anything to save.
TEST_F(ArrayHandlerTest, StartsEmptyUnchangedWithTheSaveTimerRunning) {
    EXPECT_TRUE(list.getUpdate().isEmpty());
    EXPECT_FALSE(list.hasChanged());
    EXPECT_EQ(list.getID(), 0);
    EXPECT_TRUE(list.saveTimer().isActive());
    EXPECT_FALSE(list.saveTimer().isSingleShot());
    EXPECT_EQ(list.saveTimer().interval(), 540000);
}

TEST_F(ArrayHandlerTest, AppendDropsOnlyExactTitleAndPathDuplicates) {
    list.appendContent(make("Page", "http://a", "website", 1));
    list.save();
    ASSERT_FALSE(list.hasChanged());

    struct Case {
        Bookmark candidate;
        bool appended;
    };
    // make stores an empty title, which is still a title; the key has to be removed to get a
    // record without one.
    Bookmark noTitle = make("", "http://a");
    noTitle.remove(BookmarkKey::title);
    const Case cases[] = {
        {make("Page", "http://a", "mail", 9), false}, // kind and ID play no part
        {make("Page", "http://b"), true},
        {make("page", "http://a"), true}, // letter case counts
        {make("Page", "http://A"), true},
        {noTitle, true},
        {noTitle, true}, // a missing title equals nothing, not even another missing one
    };
    // The accepted candidates stay in the list, so the expected size is carried from case to case:
    // it starts at 1, stays 1 after the first case and then grows by one each time to 6.
    qsizetype size = list.getUpdate().size();
    for (const Case &c : cases) {
        // Clears the flag left by the previous case, so that hasChanged tells about this candidate
        // alone.
        list.save();
        const BookmarkList &after = list.appendContent(c.candidate);
        EXPECT_EQ(&after, &list.getUpdate());
        EXPECT_EQ(after.size(), size + (c.appended ? 1 : 0)) << c.candidate.title()->toStdString();
        EXPECT_EQ(list.hasChanged(), c.appended);
        size = after.size();
    }
}

TEST_F(ArrayHandlerTest, GetIdIsTheHighestIdAtLeastZero) {
    // Neither a negative ID nor a missing one may pull the result below zero: with -4 and no ID
    // the answer is still 0.
    Bookmark noId = make("n", "n");
    noId.remove(BookmarkKey::id);
    fill({make("a", "a", "file", -4), noId});
    EXPECT_EQ(list.getID(), 0);

    fill({make("b", "b", "file", 7), make("c", "c", "file", 3)});
    EXPECT_EQ(list.getID(), 7);
    list.deleteEntryByTitle("b");
    EXPECT_EQ(list.getID(), 3); // a freed highest ID is handed out again
}

TEST_F(ArrayHandlerTest, NextFreeIdNeverOverflows) {
    // The next ID is one past the highest, and an empty list counts as 0, so numbering starts at
    // 1.
    EXPECT_EQ(list.nextFreeID(), 1);
    fill({make("a", "a", "file", 7)});
    EXPECT_EQ(list.nextFreeID(), 8);
    // At the top of the range the lowest free ID is taken instead.
    fill({make("top", "top", "file", std::numeric_limits<qint32>::max()),
          make("one", "1", "file", 1), make("two", "2", "file", 2)});
    // One past 2147483647 does not fit a qint32. The list holds 7, 2147483647, 1 and 2, so the
    // search from the bottom stops at 3.
    EXPECT_EQ(list.nextFreeID(), 3);
}

// Of the nine records, those at positions 0, 6 and 8 keep 5, 2147483647 and 3. The other six get
// new IDs: a repeated 5, none at all, 0, -3, a string, and 4294967296, which is 2 to the 32nd and
// out of range. The valid 3 comes last on purpose: a new ID given to an earlier record must not
// take it.
TEST(ArrayHandlerIDs, LoadGivesSharedMissingAndInvalidIdsDistinctOnesAndSavesThem) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Vesk";
    QDir().mkpath(folder);
    // In file order; the value the "ID" key holds ("" for none).
    const QStringList stored = {
        "<integer>5</integer>",          "<integer>5</integer>",          "",
        "<integer>0</integer>",          "<integer>-3</integer>",         "<string>9</string>",
        "<integer>2147483647</integer>", "<integer>4294967296</integer>", "<integer>3</integer>",
    };
    // The file is written by hand because it needs ID values of the wrong type and size, which
    // setInteger with a qint32 cannot store.
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // The extra key is one the ID repair has no business with; it shows later that renumbering
        // leaves the rest of a record as it was.
        xml += "<dict><key>title</key><string>t" + QByteArray::number(i) +
               "</string><key>extra</key><real>1.5</real>";
        if (!stored[i].isEmpty())
            xml += "<key>ID</key>" + stored[i].toUtf8();
        xml += "</dict>\n";
    }
    xml += "</array>\n</plist>\n";
    QFile file(folder + "/data.plist");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    // Closing flushes the buffered text, which has to be on disk before the handler below reads
    // it.
    file.close();

    ArrayHandler list{DataHandler(folder)};
    const BookmarkList &loaded = list.getUpdate();
    ASSERT_EQ(loaded.size(), stored.size());
    QSet<qint32> ids;
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        const Bookmark &b = *loaded.at(i);
        // The stored value is looked at directly as well, so that a string such as "9" has to be
        // replaced by a real integer and not merely be readable as one.
        const PlistValue *id = b.value(BookmarkKey::id);
        ASSERT_TRUE(id && id->is(PlistValue::Type::Integer)) << i;
        EXPECT_GT(b.id(), 0) << i;
        ids.insert(b.id());
        // Nothing else about the record changes.
        EXPECT_EQ(b.title(), "t" + QString::number(i));
        EXPECT_EQ(b.value("extra")->real(), 1.5);
        EXPECT_EQ(b.entries().size(), 3u) << i;
    }
    // The set drops repeats, so equal sizes mean that no two records share an ID.
    EXPECT_EQ(ids.size(), stored.size());
    // The first holder of a valid ID keeps it.
    EXPECT_EQ(loaded.at(0)->id(), 5);
    EXPECT_EQ(loaded.at(6)->id(), std::numeric_limits<qint32>::max());
    EXPECT_EQ(loaded.at(8)->id(), 3);
    // Renumbering counts as a change and starts the early timer, so the new IDs reach the file
    // without the user editing anything.
    EXPECT_TRUE(list.hasChanged());
    EXPECT_TRUE(list.soonSaveTimer().isActive());

    testing::internal::CaptureStderr();
    list.save();
    testing::internal::GetCapturedStderr();
    // A second load finds valid, distinct IDs, so it changes nothing and stays unflagged. Were the
    // new IDs not saved, records could be numbered differently at each start.
    ArrayHandler reloaded{DataHandler(folder)};
    EXPECT_FALSE(reloaded.hasChanged());
    for (qsizetype i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(reloaded.getUpdate().at(i)->id(), loaded.at(i)->id());
}

// Files whose IDs are all valid, close together or far apart: only a shared one is renumbered.
TEST(ArrayHandlerIDs, OnlyASharedValidIdIsRenumberedWhereIdsAreDenseOrSparse) {
    struct Case {
        const char *what;
        QList<qint32> stored;
        QList<qint32> loaded;
    };
    // The first holder keeps a shared ID and the later one gets the next free: with 2, 1, 2, 3 the
    // second 2 becomes 3 + 1 = 4, and a repeated 900000 becomes 900001. If the shared ID is
    // 2147483647 there is nothing above it, so the lowest free one, 1, is used.
    const Case cases[] = {
        {"dense, distinct", {3, 1, 2}, {3, 1, 2}},
        {"dense, shared", {2, 1, 2, 3}, {2, 1, 4, 3}},
        {"sparse, distinct", {900000, 7, 2147483000}, {900000, 7, 2147483000}},
        {"sparse, shared", {900000, 7, 900000}, {900000, 7, 900001}},
        {"sparse, shared by the highest", {2147483647, 5, 2147483647}, {2147483647, 5, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ArrayHandler seed{DataHandler(dir.path())};
        // This is the list's own sequence, filled directly with exactly the IDs wanted. Handing it
        // back through replaceArray sets the change flag, without which save would write no file.
        BookmarkList &list = seed.getUpdate();
        for (qsizetype i = 0; i < c.stored.size(); ++i)
            list.append(std::make_shared<Bookmark>(
                make("t" + QString::number(i), "p" + QString::number(i), "website", c.stored[i])));
        seed.replaceArray(list);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(seed.save());
        testing::internal::GetCapturedStderr();

        ArrayHandler loaded{DataHandler(dir.path())};
        QList<qint32> ids;
        for (const BookmarkRef &b : loaded.bookmarkList())
            ids << b->id();
        EXPECT_EQ(ids, c.loaded);
        // The flag must be set exactly when an ID was altered; a load that repairs nothing must
        // not cause a write.
        EXPECT_EQ(loaded.hasChanged(), c.stored != c.loaded);
    }
}

// The flag alone does not start the early timer: pruning that removes nothing and sorting both
// leave it idle. Appending and counting start it, and the three changes made here must end in one
// write.
TEST_F(ArrayHandlerTest, AChangeIsSavedSoonOnceForABurstAndNothingIsWrittenWithoutOne) {
    EXPECT_FALSE(list.soonSaveTimer().isActive());
    list.deleteMissingLinks(); // nothing removed: no early write
    EXPECT_FALSE(list.soonSaveTimer().isActive());
    list.sortBy(BookmarkKey::title, false, true);
    EXPECT_FALSE(list.soonSaveTimer().isActive());

    // Shortens the wait for the test. It is set before the first change, since that change starts
    // the timer.
    list.soonSaveTimer().setInterval(50);
    testing::internal::CaptureStderr();
    fill({make("a", "a"), make("b", "b")});
    list.updateItemByID(1);
    // Bounds the loop, so a save that never comes ends in a failed check and not in a hanging
    // test.
    const QDeadlineTimer deadline(5000);
    while (list.hasChanged() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Handles what is still pending after the save, so that a second write already queued would
    // show up as a second message.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data saved!\n");
    EXPECT_FALSE(list.hasChanged());
    EXPECT_FALSE(list.soonSaveTimer().isActive());
}

TEST_F(ArrayHandlerTest, LookupsHandOutCopies) {
    fill({make("a", "pa", "file", 1), make("b", "pb", "file", 2), make("b2", "pb2", "file", 2)});
    list.save();
    // Two records hold ID 2, and the earlier one is returned. The result is a copy: renaming it
    // leaves the list untouched and unflagged, so a real edit has to go through the list's own
    // methods.
    std::optional<Bookmark> byId = list.getItemByID(2);
    ASSERT_TRUE(byId.has_value());
    EXPECT_EQ(byId->title(), QString("b")); // the first with that ID
    byId->setString(BookmarkKey::title, "changed");
    EXPECT_EQ(list.getUpdate()[1]->title(), QString("b"));
    EXPECT_FALSE(list.getItemByID(5).has_value());

    std::optional<Bookmark> byTitle = list.getItemByTitle("a");
    ASSERT_TRUE(byTitle.has_value());
    // Equal in content but at another address, which is what makes it a copy.
    EXPECT_EQ(*byTitle, *list.getUpdate()[0]);
    EXPECT_NE(&*byTitle, list.getUpdate()[0].get());
    EXPECT_FALSE(list.getItemByTitle("zzz").has_value());
    EXPECT_FALSE(list.hasChanged());
}

TEST_F(ArrayHandlerTest, DisplayTitlesMatchEitherShortFormAndTheEarlierBookmark) {
    const StringHandler sh;
    // The two titles have the same first 50 characters and the same ending, and differ only in the
    // five letters between. The plain short form loses that difference, while the file form keeps
    // enough to find the second record although the first stands before it.
    const QString longTitle = QString(50, u'x') + "-first-tail";
    const QString sameHead = QString(50, u'x') + "-other-tail"; // same changeLength form
    fill({make("short", "p0"), make(longTitle, "p1", "file", 1), make(sameHead, "p2", "mail", 2)});
    list.save();

    // The file form of a long title, and its plain form, both find it.
    EXPECT_EQ(list.getItemByTitle(sh.changeFileLength(longTitle))->path(), QString("p1"));
    EXPECT_EQ(list.getItemByTitle(sh.changeLength(longTitle))->path(), QString("p1"));
    EXPECT_EQ(list.getItemByTitle(sh.changeFileLength(sameHead))->path(), QString("p2"));
    // The full title of a long Bookmark is not its display title.
    EXPECT_FALSE(list.getItemByTitle(longTitle).has_value());

    // Both titles shorten to the same text: counting and deleting act on the earlier.
    list.updateItem(sh.changeLength(sameHead));
    EXPECT_EQ(list.getUpdate()[1]->counter(), 1);
    EXPECT_EQ(list.getUpdate()[2]->counter(), 0);
    EXPECT_TRUE(list.hasChanged());

    // The text was made from the second long title, yet the first long one goes, because it
    // shortens to the same text and stands earlier.
    list.deleteEntryByTitle(sh.changeLength(sameHead));
    EXPECT_EQ(titles(list.getUpdate()), QStringList({"short", sameHead}));
}

// A missing counter counts from 0 to 1, a counter stored as the string "4" is read as a number and
// becomes 5, and one already at the highest qint32 stays there, since adding one would overflow.
TEST_F(ArrayHandlerTest, UpdateItemCountsAUseInPlace) {
    Bookmark noCounter = make("unread", "p1");
    noCounter.remove(BookmarkKey::counter);
    Bookmark stringCounter = make("typed", "p2");
    stringCounter.setString(BookmarkKey::counter, "4");
    Bookmark maxed = make("max", "p3");
    maxed.setInteger(BookmarkKey::counter, std::numeric_limits<qint32>::max());
    fill({make("first", "p0"), noCounter, stringCounter, maxed});
    list.save();

    // Holding this reference keeps the old object alive after the list has put a new one in its
    // place, so both can be compared.
    const BookmarkRef before = list.getUpdate()[1];
    list.updateItem("unread");
    EXPECT_EQ(list.getUpdate()[1]->counter(), 1);
    EXPECT_EQ(list.getUpdate()[1]->title(), QString("unread"));
    EXPECT_EQ(before->counter(), 0); // the counted Bookmark is a new copy in the same place
    EXPECT_TRUE(list.hasChanged());

    list.updateItem("typed");
    EXPECT_EQ(list.getUpdate()[2]->counter(), 5);
    list.updateItem("max");
    EXPECT_EQ(list.getUpdate()[3]->counter(), std::numeric_limits<qint32>::max());
    EXPECT_EQ(titles(list.getUpdate()), QStringList({"first", "unread", "typed", "max"}));
}

TEST_F(ArrayHandlerTest, MissesChangeNothing) {
    fill({make("a", "pa"), make("b", "pb")});
    list.save();
    // The copy of the list shares its Bookmarks. A counted use would put a new object in one place
    // and make the two lists differ, so the comparison catches a stray count as well as a removal.
    const BookmarkList before = list.getUpdate();
    list.updateItem("nothing");
    list.deleteEntryByTitle("nothing");
    list.deleteEntryByTitle("");
    EXPECT_FALSE(list.hasChanged());
    EXPECT_EQ(list.getUpdate(), before);
    EXPECT_EQ(list.getUpdate()[0]->counter(), 0);
}

TEST_F(ArrayHandlerTest, DeleteEntryRemovesPositionsCountedBeforeTheRemoval) {
    fill({make("0", "0"), make("1", "1"), make("2", "2"), make("3", "3"), make("4", "4")});
    list.save();
    // Positions refer to the list as it was passed in. 3 and 0 name the records "3" and "0", the
    // second 3 adds nothing, and 99 and -1 lie outside the five entries and are ignored, which
    // leaves "1", "2" and "4".
    const BookmarkList &after = list.deleteEntry({3, 0, 3, 99, -1});
    EXPECT_EQ(&after, &list.getUpdate());
    EXPECT_EQ(titles(after), QStringList({"1", "2", "4"}));
    EXPECT_TRUE(list.hasChanged());

    list.save();
    // An empty set of positions removes nothing but still sets the change flag, unlike a deletion
    // by a title that is not found.
    list.deleteEntry({});
    EXPECT_TRUE(list.hasChanged());
}

// Four of the ten records go: the missing file, the missing folder, the link whose target is
// missing, and the file record without a path. The kind must be exactly "file" or "folder": an
// app, a website and a kind spelled "File" stay although their path leads nowhere.
TEST_F(ArrayHandlerTest, PruningRemovesOnlyFilesAndFoldersThatAreGone) {
    const QString there = dir.path() + "/there.txt";
    const QString gone = dir.path() + "/gone.txt";
    // Opening for writing creates the empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(there).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("sub");
    QFile::link(there, dir.path() + "/good-link");
    // A symbolic link may be made to a target that does not exist. The link itself is then there
    // while what it names is not, and pruning goes by the target.
    QFile::link(gone, dir.path() + "/broken-link");
    Bookmark noPath = make("no path", "", "file");
    noPath.remove(BookmarkKey::path);
    fill({make("file there", there, "file"), make("folder there", dir.path() + "/sub/", "folder"),
          make("file gone", gone, "file"), make("folder gone", gone + "/", "folder"),
          make("good link", dir.path() + "/good-link", "file"),
          make("broken link", dir.path() + "/broken-link", "file"), make("app gone", gone, "app"),
          make("web", gone, "website"), noPath, make("kind case", gone, "File")});

    list.deleteMissingLinks();
    EXPECT_EQ(titles(list.getUpdate()), QStringList({"file there", "folder there", "good link",
                                                     "app gone", "web", "kind case"}));

    list.save();
    ASSERT_FALSE(list.hasChanged());
    list.deleteMissingLinks(); // nothing to prune still marks a change
    EXPECT_EQ(list.getUpdate().size(), 6);
    EXPECT_TRUE(list.hasChanged());
}

// Pruning in three steps: linksToCheck takes down what to look for, goneLinks checks the disk from
// that alone without touching the list, and removeGoneLinks applies the result. The last step has
// to compare with the list as it is by then, because it may have been edited in between.
TEST_F(ArrayHandlerTest, PruningInStepsKeepsWhatChangedWhileTheCheckRan) {
    const QString gone = dir.path() + "/gone.txt";
    fill({make("moved", gone, "file", 1), make("removed", gone + "2", "file", 2),
          make("stays gone", gone + "3", "file", 3), make("web", gone, "website", 4)});
    const ArrayHandler::Links links = list.linksToCheck();
    // The website is left out although it has the same path as the first file record.
    EXPECT_EQ(links.size(), 3);
    const ArrayHandler::Links found = ArrayHandler::goneLinks(links);
    EXPECT_EQ(found.size(), 3);
    // Meanwhile one is given another path and one is deleted.
    list.getUpdate()[0]->setString(BookmarkKey::path, dir.path());
    list.deleteEntryByID(2);
    // Three were found gone, but the first now has a different path and the second was already
    // deleted, so one removal is left.
    EXPECT_EQ(list.removeGoneLinks(found), 1);
    EXPECT_EQ(titles(list.bookmarkList()), QStringList({"moved", "web"}));
}

// Upper and lower case compare as equal, so the three spellings of apple tie and stay in the order
// they were added.
TEST_F(ArrayHandlerTest, SortByTitleIsCaseInsensitiveStableAndPutsMissingTitlesLast) {
    Bookmark noTitle = make("", "none");
    noTitle.remove(BookmarkKey::title);
    fill({make("banana", "1"), noTitle, make("Apple", "2"), make("cherry", "3"), make("APPLE", "4"),
          make("apple", "5")});
    list.save();

    list.sortBy("title", false, true);
    EXPECT_EQ(titles(list.getUpdate()),
              QStringList({"Apple", "APPLE", "apple", "banana", "cherry", "<none>"}));
    EXPECT_FALSE(list.hasChanged());

    // Descending is not the ascending list read backwards: that would turn the tied spellings
    // around and put the untitled record first.
    const BookmarkList &desc = list.sortBy("title", false, false);
    EXPECT_EQ(&desc, &list.getUpdate());
    // Equal titles keep the order they had; the missing one stays last.
    EXPECT_EQ(titles(desc), QStringList({"cherry", "banana", "Apple", "APPLE", "apple", "<none>"}));
    EXPECT_EQ(list.sortCriteria(),
              (QList<ArrayHandler::SortCriterion>{
                  {"title", ArrayHandler::SortCriterion::Kind::String, false}}));
}

TEST_F(ArrayHandlerTest, SortKeepsTheOrderOfEqualBookmarksInLongLists) {
    // Enough Bookmarks that a sort cannot fall back to insertion sort, and enough that
    // it is shared out between threads.
    const QString spellings[] = {"Mango", "mango", "MANGO", "kiwi", "Kiwi"};
    for (int count : {60, 40000}) {
        SCOPED_TRACE(count);
        ArrayHandler sorted{DataHandler(dir.path() + "/" + QString::number(count))};
        // (i * 7) % 5 runs through 0, 2, 4, 1, 3, so two of every five records are a kiwi and
        // three a mango, well mixed. IDs rise with i, which lets the check below read the original
        // order from them.
        BookmarkList bookmarks;
        for (int i = 0; i < count; ++i)
            bookmarks << std::make_shared<Bookmark>(
                make(spellings[(i * 7) % 5], QString::number(i), "website", i + 1));
        sorted.replaceArray(bookmarks);
        sorted.sortBy("title", false, true);
        qint32 lastKiwi = 0, lastMango = 0;
        for (const BookmarkRef &b : sorted.bookmarkList()) {
            const bool kiwi = b->title()->compare("kiwi", Qt::CaseInsensitive) == 0;
            // Every kiwi before every mango.
            ASSERT_TRUE(kiwi || lastMango > 0 || b->title()->toLower() == "mango");
            // IDs start at 1, so a zero here marks the first mango. It must stand right after the
            // kiwis: at position 24 of 60, or 16000 of 40000. A kiwi left behind it would make
            // that position smaller.
            if (!kiwi && lastMango == 0) {
                EXPECT_EQ(sorted.bookmarkList().indexOf(b), count * 2 / 5);
            }
            // Each group keeps its own last ID. Within a group the spellings are equal for the
            // sort, so IDs that do not rise mean that two equal records changed places.
            qint32 &last = kiwi ? lastKiwi : lastMango;
            ASSERT_GT(b->id(), last) << b->title()->toStdString();
            last = b->id();
        }
    }
}

// Mended after each change, the order is the one a sort of the list as it is gives.
TEST_F(ArrayHandlerTest, TheOrderIsMendedAsTheListChanges) {
    // One sort order to try. When grouped, records are first put together by kind and then sorted
    // by key within each kind.
    struct Order {
        const char *name;
        QString key;
        bool grouped;
    };
    const Order orders[] = {{"title, grouped", "title", true},
                            {"title", "title", false},
                            {"date", "date", false},
                            {"counter, grouped", "counter", true}};
    const QString kinds[] = {"website", "file", "mail"};
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        ArrayHandler mended{DataHandler(dir.path() + "/" + order.key + (order.grouped ? "g" : ""))};
        int n = 0;
        // Distinct titles, dates and counts: one order only is right.
        auto next = [&] {
            // The moduli 101, 97 and 89 are primes, so titles, counts and dates do not repeat
            // while n stays below 89; the runs here reach 34. For example n = 1, 2, 3 gives t037,
            // t074, t010. The padding to three digits makes text order agree with number order.
            ++n;
            Bookmark b = make(QStringLiteral("t%1").arg((n * 37) % 101, 3, 10, QChar('0')),
                              QString::number(n), kinds[n % 3], n);
            b.setInteger(BookmarkKey::counter, (n * 53) % 97);
            b.setDate(BookmarkKey::date, QDateTime::fromSecsSinceEpoch(
                                             1300000000 + (n * 71) % 89 * 3600, QTimeZone::utc()));
            return b;
        };
        // The first full sort happens on these twelve; from then on each change starts from an
        // order that is already established.
        for (int i = 0; i < 12; ++i)
            mended.appendContent(next());
        mended.sortBy(order.key, order.grouped, true);

        // The steps build on each other and run in this order. A position such as at(2) means the
        // place in the order the previous step left, so which record it names differs between the
        // sort orders.
        const std::function<void()> changes[] = {
            [&] { mended.appendContent(next()); },
            // More at once than are put in place one by one.
            [&] {
                for (int i = 0; i < 20; ++i)
                    mended.appendContent(next());
            },
            [&] { mended.updateItemByID(3); },
            [&] {
                // Many changes to one record between two sorts. Its count starts at 5 * 53 % 97 =
                // 71 and ends at 111, past the starting counts, which stay below 97, so in the
                // counter order it has to travel.
                for (int i = 0; i < 40; ++i)
                    mended.updateItemByID(5);
            },
            [&] { mended.setTitle(*mended.bookmarkList().at(2), "t000 renamed"); },
            [&] { mended.setCounter(*mended.bookmarkList().at(4), 500); },
            [&] {
                // Counting, deleting, appending and renaming before a single sort, so the mending
                // has to cope with several kinds of pending change at once.
                mended.updateItemByID(7);
                mended.deleteEntryByID(1);
                mended.appendContent(next());
                mended.setTitle(*mended.bookmarkList().last(), "t999");
            },
            [&] {
                mended.removeBookmarks(
                    {mended.bookmarkList().at(0).get(), mended.bookmarkList().at(6).get()});
            },
            // Removed from the front half and from the back half, the shorter side moving.
            [&] { mended.deleteEntryByID(mended.bookmarkList().at(1)->id()); },
            [&] {
                const BookmarkList &l = mended.bookmarkList();
                mended.deleteEntryByID(l.at(l.size() - 2)->id());
            },
            // One moved alone: to either end, and a short way on either side.
            [&] { mended.setTitle(*mended.bookmarkList().last(), "t000 first"); },
            [&] { mended.setTitle(*mended.bookmarkList().first(), "zzz last"); },
            [&] {
                // Adding a character to the end moves a title only slightly: "t037" becomes
                // "t0370", which still sorts before "t038".
                const Bookmark &b = *mended.bookmarkList().at(5);
                mended.setTitle(*mended.bookmarkList().at(5), *b.title() + "0");
            },
            [&] { mended.setCounter(*mended.bookmarkList().at(9), -1); },
            [&] { mended.updateItemByID(mended.bookmarkList().at(3)->id()); },
        };
        for (const auto &change : changes) {
            change();
            mended.sortBy(order.key, order.grouped, true);
            EXPECT_TRUE(mended.isSorted());
            // A new handler has no earlier order to start from, so its sort serves as the
            // yardstick. It is given the mended sequence, and since equal records keep their
            // places, a difference means that the mended order was wrong.
            ArrayHandler fresh{DataHandler(dir.path() + "/fresh")};
            fresh.replaceArray(mended.bookmarkList());
            fresh.sortBy(order.key, order.grouped, true);
            // Stops at the first mismatch, because the later changes start from this order.
            ASSERT_EQ(titles(mended.bookmarkList()), titles(fresh.bookmarkList()));
        }
    }
}

TEST_F(ArrayHandlerTest, AChangedOrAppendedBookmarkGoesAfterThoseThatSortEqualToIt) {
    fill({make("Same", "1", "website", 1), make("zed", "2", "website", 2),
          make("same", "3", "website", 3)});
    // The order is now IDs 1, 3, 2. The record renamed below ties with the first two but goes
    // behind them, and the appended one goes behind that, giving 1, 3, 2, 4. Where a record stood
    // before its change does not matter.
    list.sortBy("title", false, true);
    list.setTitle(*list.bookmarkList().at(2), "SAME"); // "zed", now last
    list.appendContent(make("same", "4", "website", 4));
    list.sortBy("title", false, true);
    QList<qint32> ids;
    for (const BookmarkRef &b : list.bookmarkList())
        ids << b->id();
    EXPECT_EQ(ids, QList<qint32>({1, 3, 2, 4}));
}

TEST_F(ArrayHandlerTest, IDsAndTheDuplicateRuleFollowEveryChange) {
    fill({make("a", "pa", "file", 1), make("b", "pb", "file", 2), make("c", "pc", "file", 3)});
    // A rename: the new title and path are taken, the old ones free.
    list.setTitle(*list.bookmarkList().at(0), "renamed");
    // Still 3. An append with the new title and the old path is refused as a duplicate, while the
    // old title with that path is free again and is accepted.
    const qsizetype size = list.bookmarkList().size();
    list.appendContent(make("renamed", "pa", "file", 9));
    EXPECT_EQ(list.bookmarkList().size(), size);
    list.appendContent(make("a", "pa", "file", 4));
    EXPECT_EQ(list.bookmarkList().size(), size + 1);

    // A counted use makes a new object; it is still found, and still a duplicate.
    list.updateItemByID(2);
    ASSERT_TRUE(list.getItemByID(2));
    EXPECT_EQ(list.getItemByID(2)->counter(), 1);
    list.appendContent(make("b", "pb", "file", 9));
    EXPECT_EQ(list.bookmarkList().size(), size + 1);

    // Deleting the highest: the next ID is one past the new highest.
    EXPECT_EQ(list.nextFreeID(), 5);
    list.deleteEntryByID(4);
    EXPECT_EQ(list.nextFreeID(), 4);
    list.deleteEntryByID(3);
    EXPECT_EQ(list.nextFreeID(), 3);
    EXPECT_FALSE(list.getItemByID(3));

    // Changed behind the list's back: what it knew is made again.
    list.getUpdate()[0]->setInteger(BookmarkKey::id, 40);
    // The ID was written straight into the shared object, with no list method involved. The
    // highest is now 40, and lookups have to find the record under 40 and no longer under 1.
    EXPECT_EQ(list.nextFreeID(), 41);
    EXPECT_EQ(list.getItemByID(40)->title(), "renamed");
    EXPECT_FALSE(list.getItemByID(1));
}

TEST_F(ArrayHandlerTest, DateAndCounterSortGreatestFirstWhateverTheDirection) {
    auto dated = [](const QString &title, qint64 secs, qint32 counter) {
        Bookmark b = make(title, title);
        b.setDate(BookmarkKey::date, QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc()));
        b.setInteger(BookmarkKey::counter, counter);
        return b;
    };
    // A missing date or count sorts last in both directions. It is not the same as zero: the
    // record dated 100 seconds before the epoch still comes ahead of the undated one.
    Bookmark undated = dated("undated", 0, 1);
    undated.remove(BookmarkKey::date);
    undated.remove(BookmarkKey::counter);
    // A count stored as text is compared by its number, so "10" beats 9 and comes first.
    Bookmark textCounter = dated("text", 50, 0);
    textCounter.setString(BookmarkKey::counter, "10");
    fill({undated, dated("old", 100, 2), dated("new", 300, 9), dated("mid", 200, 2), textCounter,
          dated("early", -100, 3)});

    for (bool asc : {true, false}) {
        list.sortBy("date", false, asc);
        EXPECT_EQ(titles(list.getUpdate()),
                  QStringList({"new", "mid", "old", "text", "early", "undated"}))
            << asc;
        // Sorted on top of the date order, so ties show what that sort left behind: "mid" was
        // newer than "old" and stays ahead of it at 2.
        list.sortBy("counter", false, asc);
        // "old" and "mid" tie at 2 and keep the order the date sort left.
        EXPECT_EQ(titles(list.getUpdate()),
                  QStringList({"text", "new", "early", "mid", "old", "undated"}))
            << asc;
    }
}

TEST_F(ArrayHandlerTest, GroupedSortOrdersKindsCaseInsensitivelyThenByKey) {
    fill({make("w2", "1", "website"), make("v", "2", "vCard"), make("m", "3", "mail"),
          make("i", "4", "iTunes"), make("fo", "5", "folder"), make("fi", "6", "file"),
          make("a", "7", "app"), make("w1", "8", "website")});
    // The direction reaches only the key within a group. The kinds run from app to website both
    // times, while the two websites at positions 6 and 7 swap.
    for (bool asc : {true, false}) {
        list.sortBy("title", true, asc);
        QStringList kinds;
        for (const BookmarkRef &b : list.getUpdate())
            kinds << *b->type();
        EXPECT_EQ(kinds, QStringList({"app", "file", "folder", "iTunes", "mail", "vCard", "website",
                                      "website"}));
        EXPECT_EQ(list.getUpdate()[6]->title(), asc ? QString("w1") : QString("w2"));
        // Grouping adds a criterion of its own for the kind besides the one for the title.
        EXPECT_EQ(list.sortCriteria().size(), 2);
    }
}

TEST_F(ArrayHandlerTest, ReplaceArrayHoldsTheSameBookmarks) {
    fill({make("a", "a"), make("b", "b")});
    list.save();
    BookmarkList &own = list.getUpdate();
    // Taken before the call because own is the list itself: the argument and the target are the
    // same object, and replacing must not empty it before it is read.
    const BookmarkList snapshot = own;
    list.replaceArray(own);
    EXPECT_EQ(list.getUpdate(), snapshot);
    EXPECT_TRUE(list.hasChanged());

    BookmarkList other{std::make_shared<Bookmark>(make("x", "x")), snapshot[0]};
    list.replaceArray(other);
    // The same object and not an equal copy, so the list shares ownership with whoever passed it
    // in.
    EXPECT_EQ(list.getUpdate()[0].get(), other[0].get());
    // The sequence handed out earlier is the list itself, so it sees the change.
    EXPECT_EQ(titles(own), QStringList({"x", "a"}));
    own[0]->setString(BookmarkKey::title, "renamed");
    // Both records have ID 1, and the lookup returns the first, which is the one just renamed
    // through the earlier reference.
    EXPECT_EQ(list.getItemByID(1)->title(), QString("renamed"));
}

TEST_F(ArrayHandlerTest, SaveWritesOnlyWhenChanged) {
    const QString file = folder + "/data.plist";
    testing::internal::CaptureStderr();
    // Nothing has changed yet, so save does no work: no message, and not even the folder's data
    // file appears.
    list.save();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(QFileInfo::exists(file));

    list.appendContent(make("a", "a"));
    list.sortBy("title", false, true);
    testing::internal::CaptureStderr();
    list.save();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data saved!\n");
    EXPECT_FALSE(list.hasChanged());
    // Reads the file with a second handler, which shows that the data reached the disk and not
    // just memory.
    EXPECT_EQ(titles(ArrayHandler(DataHandler(folder)).getUpdate()), QStringList({"a"}));

    // Sorting alone is no change.
    list.sortBy("date", true, true);
    EXPECT_FALSE(list.hasChanged());
}

TEST_F(ArrayHandlerTest, FailedSaveKeepsTheChangeFlagForTheNextTry) {
    // A folder under a regular file cannot be made, not even by root.
    const QString blocker = dir.path() + "/blocker";
    // Creates an empty regular file where the data folder's parent would have to be.
    QFile(blocker).open(QIODevice::WriteOnly);
    ArrayHandler blocked{DataHandler(blocker + "/Vesk")};
    blocked.appendContent(make("a", "a"));

    QList<Alert::Request> told;
    // Takes the place of the dialog and records each request. It refers to the local list told,
    // hence the reset further down while that list still exists.
    Alert::setAnswererForTesting([&told](const Alert::Request &r) {
        told << r;
        return 0;
    });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(blocked.save());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Data saved!"), std::string::npos) << log;
    EXPECT_NE(log.find("not saved"), std::string::npos) << log;
    EXPECT_TRUE(blocked.hasChanged());

    // The user hears of it once, with the path and the reason, not at every retry.
    testing::internal::CaptureStderr();
    blocked.save();
    // Gives an alert that was put off to the event loop the chance to arrive before the requests
    // are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].informativeText.contains(blocker + "/Vesk/data.plist"));
    EXPECT_TRUE(told[0].informativeText.contains("Not a directory"))
        << told[0].informativeText.toStdString();

    // At Quit it is said again, since the change is about to be lost.
    EXPECT_FALSE(blocked.saveAtQuit());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].messageText.contains("lost"));
    Alert::setAnswererForTesting(nullptr);

    // Once the obstacle is gone, the next save goes through.
    QFile::remove(blocker);
    // The flag survived the failures, so this save needs no new edit to write the file.
    testing::internal::CaptureStderr();
    blocked.save();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data saved!\n");
    EXPECT_FALSE(blocked.hasChanged());
    EXPECT_TRUE(QFileInfo::exists(blocker + "/Vesk/data.plist"));
}

TEST_F(ArrayHandlerTest, TheSaveTimerSavesAChangedList) {
    list.appendContent(make("a", "a"));
    // With the early timer stopped, a save can come only from the repeating timer, whose interval
    // is cut from nine minutes to 5 ms.
    list.soonSaveTimer().stop();
    list.saveTimer().setInterval(5);
    testing::internal::CaptureStderr();
    const QDeadlineTimer deadline(5000);
    while (list.hasChanged() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(list.hasChanged());
    EXPECT_TRUE(QFileInfo::exists(folder + "/data.plist"));
}

// The titles in the data file as it is on disk now.
QStringList titlesOnDisk(const QString &file) {
    QFile f(file);
    // The marker keeps a file that cannot be opened apart from an empty list. A file that opens
    // but cannot be parsed does come back as an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return {"<no file>"};
    return titles(DataHandler::parse(f.readAll(), nullptr).value_or(BookmarkList()));
}

// The end of a background write is taken in by the event loop, so waiting means processing events.
// After ten seconds it returns without an error, and the checks that follow in the test have to
// notice.
void waitForTheWrite(ArrayHandler &list) {
    const QDeadlineTimer deadline(10000);
    while (list.isSaving() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The write takes a copy: what changes while it runs, a rename in place included, is
// not in the file it writes, keeps the change flag and is written by the next save.
TEST_F(ArrayHandlerTest, AChangeMadeWhileTheWriteRunsIsSavedByTheNextSave) {
    fill({make("a", "1", "website", 1), make("b", "2", "website", 2)});
    // Keeps the early timer from starting a write of its own, so the one under test is the one
    // started by hand.
    list.soonSaveTimer().stop();
    testing::internal::CaptureStderr();
    list.saveInBackground();
    EXPECT_TRUE(list.isSaving());
    // The rename alters an object the list already held when the write began. The file must still
    // get "a", so the write cannot be reading the live objects.
    list.setTitle(*list.bookmarkList().at(0), "a renamed");
    list.appendContent(make("c", "3", "website", 3));
    waitForTheWrite(list);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data saved!\n");
    EXPECT_EQ(titlesOnDisk(folder + "/data.plist"), QStringList({"a", "b"}));
    EXPECT_TRUE(list.hasChanged());
    // The timer was stopped by hand above, so running now means that the leftover changes have
    // been scheduled again.
    EXPECT_TRUE(list.soonSaveTimer().isActive());

    testing::internal::CaptureStderr();
    list.saveInBackground();
    waitForTheWrite(list);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(titlesOnDisk(folder + "/data.plist"), QStringList({"a renamed", "b", "c"}));
    EXPECT_FALSE(list.hasChanged());
}

TEST_F(ArrayHandlerTest, AFailedWriteKeepsTheChangeFlagAndIsToldOnce) {
    const QString blocker = dir.path() + "/blocker";
    QFile(blocker).open(QIODevice::WriteOnly);
    ArrayHandler blocked{DataHandler(blocker + "/Vesk")};
    blocked.appendContent(make("a", "a"));
    QList<Alert::Request> told;
    Alert::setAnswererForTesting([&told](const Alert::Request &r) {
        told << r;
        return 0;
    });
    testing::internal::CaptureStderr();
    // Two failed tries in a row: both keep the change flag, but the alert must come up just the
    // first time.
    for (int i = 0; i < 2; ++i) {
        blocked.saveInBackground();
        waitForTheWrite(blocked);
        QCoreApplication::processEvents();
        EXPECT_TRUE(blocked.hasChanged());
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not saved"), std::string::npos);
    Alert::setAnswererForTesting(nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].informativeText.contains("Not a directory"));

    QFile::remove(blocker);
    testing::internal::CaptureStderr();
    // After the failures a background write is still possible; a failed one must not leave the
    // list stuck in its saving state.
    blocked.saveInBackground();
    waitForTheWrite(blocked);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data saved!\n");
    EXPECT_FALSE(blocked.hasChanged());
}

// Quit and a merge take the write under way back before they look at the file: our own
// save is then no outside change, and what changed after its copy is written at Quit.
TEST_F(ArrayHandlerTest, QuitAndMergesWaitForTheWriteUnderWay) {
    fill({make("a", "1", "website", 1)});
    list.soonSaveTimer().stop();
    testing::internal::CaptureStderr();
    list.saveInBackground();
    // False means there was nothing from outside to merge. The merge had to finish the pending
    // write first, which is why isSaving is false on the next line without any events having been
    // processed.
    EXPECT_FALSE(MergeHandler::mergeAll(list));
    EXPECT_FALSE(list.isSaving());
    list.appendContent(make("b", "2", "website", 2));
    // This write copies "a" and "b"; "c" is added after it. saveAtQuit has to wait for it, see
    // that the flag is still set and write once more, which makes three messages in total.
    list.saveInBackground();
    list.appendContent(make("c", "3", "website", 3));
    EXPECT_TRUE(list.saveAtQuit());
    EXPECT_FALSE(list.isSaving());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data saved!\nData saved!\nData saved!\n");
    EXPECT_EQ(titlesOnDisk(folder + "/data.plist"), QStringList({"a", "b", "c"}));
    EXPECT_FALSE(list.hasChanged());
    // Never read as another program's version.
    EXPECT_FALSE(QFileInfo::exists(list.dataHandler().ancestorFile()));
}

TEST(ArrayHandlerShared, IsMadeOnceAndLoadsTheUsersDataFile) {
    // Both calls must give the same object. Its path is built from XDG_DATA_HOME, so the test
    // depends on that variable being set in the environment it runs in.
    ArrayHandler &first = ArrayHandler::sharedArrayHandler();
    EXPECT_EQ(&first, &ArrayHandler::sharedArrayHandler());
    EXPECT_EQ(first.dataHandler().destinationFile(),
              qEnvironmentVariable("XDG_DATA_HOME") + "/Vesk/data.plist");
}

// After a damaged data file the user is told once, when the event loop runs,
// how many Bookmarks came back and where the damaged file is kept; the
// recovered list is then saved like any change.
TEST_F(ArrayHandlerTest, ADamagedFileIsToldOnceAndTheRecoveredListSaved) {
    const QString file = folder + "/data.plist";
    {
        // The inner scope destroys the writer before the file is damaged, so none of its timers
        // can write a whole file over it later.
        ArrayHandler writer{DataHandler(folder)};
        writer.appendContent(make("one", "1"));
        writer.appendContent(make("two", "2"));
        writer.appendContent(make("three", "3"));
        testing::internal::CaptureStderr();
        writer.save();
        testing::internal::GetCapturedStderr();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    // Cuts the file just before the third title's value. The first two records are complete and
    // the third breaks off after its key, so two can be recovered.
    f.resize(whole.indexOf("<string>three"));
    f.close();

    QList<Alert::Request> told;
    Alert::setAnswererForTesting([&told](const Alert::Request &r) {
        told << r;
        return 0;
    });
    testing::internal::CaptureStderr();
    ArrayHandler damaged{DataHandler(folder)};
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(told.isEmpty()); // not inside the first menu build
    // A few rounds, so that an alert repeated by a later event would be counted too.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    Alert::setAnswererForTesting(nullptr);

    EXPECT_EQ(titles(damaged.getUpdate()), QStringList({"one", "two"}));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].style, Alert::Style::Informational);
    // The damaged file is kept beside the data file under a name with a varying ending, so it is
    // looked up by pattern, and the alert must give that exact name.
    const QStringList copies = QDir(folder).entryList({"data.plist.unreadable-*"});
    ASSERT_EQ(copies.size(), 1);
    const QString text = told[0].messageText + " " + told[0].informativeText;
    EXPECT_TRUE(text.contains("2 bookmarks")) << text.toStdString();
    EXPECT_TRUE(text.contains(copies[0])) << text.toStdString();

    // The recovered list differs from what the file holds, so it counts as changed. The save then
    // replaces the damaged file, and a new load gives the same two records.
    EXPECT_TRUE(damaged.hasChanged());
    testing::internal::CaptureStderr();
    damaged.save();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data saved!\n");
    EXPECT_EQ(titles(ArrayHandler(DataHandler(folder)).getUpdate()), QStringList({"one", "two"}));
}
