/*
 * Checks that deleted bookmarks land in a trash with their time of deletion, can be restored to
 * the list, expire after thirty days and survive in trash.plist. The fixture gives every test a
 * temporary folder, a list of three bookmarks and a clock that the test sets itself. Tests change
 * the list or the trash, then mostly compare what a second Trash reads from the same folder, so
 * the file is checked as well as the memory. The last tests cover replacing the list by a backup
 * and reading backup files.
 */
#include "store/Trash.h"

#include "platform/Clock.h"
#include "prefs/BookmarkTableModel.h"
#include "store/ArrayHandler.h"
#include "transfer/BackupRestore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A fixed moment in UTC, so deletion times can be compared exactly and expiry tested to the
// second.
const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// Equal arguments give equal bookmarks, since counter, date and note are fixed. Tests rely on this
// to compare a restored or stored bookmark as a whole with a newly made one.
Bookmark make(const QString &title, const QString &path, qint32 id,
              const QString &type = QStringLiteral("website")) {
    Bookmark b;
    b.setString(BookmarkKey::type, type);
    b.setString(BookmarkKey::path, path);
    b.setString(BookmarkKey::title, title);
    b.setInteger(BookmarkKey::counter, 7);
    b.setDate(BookmarkKey::date, QDateTime::fromSecsSinceEpoch(1300000000, QTimeZone::utc()));
    b.setInteger(BookmarkKey::id, id);
    // A key this program does not know survives the round trip.
    b.setString(QStringLiteral("note"), QStringLiteral("kept"));
    return b;
}

// Keeps the order of the entries, so comparing titles also checks that the newest deletion comes
// first.
QStringList titles(const QList<Trash::Entry> &entries) {
    QStringList out;
    for (const Trash::Entry &e : entries)
        out << e.bookmark.title().value_or("<none>");
    return out;
}

class TrashTest : public testing::Test {
protected:
    // Declared before folder, which is built from its path, and before list, so the list is
    // destroyed before the directory is removed.
    QTemporaryDir dir;
    QString folder = dir.path() + "/Vesk/";
    QDateTime now = start;
    std::unique_ptr<ArrayHandler> list;

    void SetUp() override {
        // The source reads now at each call, so a test moves time by assigning to it. It holds a
        // pointer to this fixture, which is why TearDown must take it away again.
        Clock::setSourceForTesting([this] { return now; });
        list = std::make_unique<ArrayHandler>(DataHandler(folder));
        list->appendContent(make("one", "https://one.example/", 1));
        list->appendContent(make("two", "https://two.example/", 2));
        // A file bookmark whose path does not exist, the one that pruning missing links should
        // find.
        list->appendContent(make("gone file", folder + "no-such-file", 3, "file"));
    }
    void TearDown() override { Clock::setSourceForTesting(nullptr); }

    // What a fresh start finds in the file.
    QList<Trash::Entry> stored() {
        // A delete asks for a write without waiting for it, so pending writes are finished before
        // the file is read.
        if (list)
            list->trash().flush();
        Trash fresh(folder);
        return fresh.entries();
    }
};

} // namespace

TEST_F(TrashTest, EveryKindOfDeleteKeepsTheBookmarkInTheFile) {
    const std::pair<const char *, std::function<void()>> deletes[] = {
        {"by ID",
         [&] {
             list->deleteEntryByID(2);
         }},
        {"by title",
         [&] {
             list->deleteEntryByTitle("two");
         }},
        {"by position",
         [&] {
             list->deleteEntry({1});
         }},
        {"table rows",
         [&] {
             BookmarkTableModel model;
             model.setList(list.get());
             model.setListRows(&list->getUpdate());
             model.deleteRows({1});
         }},
    };
    for (const auto &[name, remove] : deletes) {
        SCOPED_TRACE(name);
        // Every round needs all three bookmarks back and no trash file, or an entry from the round
        // before could be taken for this round's result.
        SetUp();
        QFile::remove(folder + "trash.plist");
        remove();
        const QList<Trash::Entry> entries = stored();
        ASSERT_EQ(titles(entries), QStringList{"two"});
        // Compares every value, including the counter, the date and the unknown "note" key.
        EXPECT_EQ(entries[0].bookmark, make("two", "https://two.example/", 2));
        EXPECT_EQ(entries[0].deleted, start);
        EXPECT_EQ(list->getUpdate().size(), 2);
    }
}

TEST_F(TrashTest, PrunedFilesGoToTheTrashAndNothingElse) {
    list->deleteMissingLinks();
    EXPECT_EQ(titles(stored()), QStringList{"gone file"});
    // Nothing pruned, nothing added.
    list->deleteMissingLinks();
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(TrashTest, RestoreBringsBackEveryValueAndANewIDWhenItsOwnWasTaken) {
    list->deleteEntryByID(1);
    list->deleteEntryByID(2);
    // ID 2 is given to a new bookmark meanwhile.
    list->appendContent(make("newcomer", "https://new.example/", 2));
    ASSERT_EQ(titles(list->trash().entries()), (QStringList{"two", "one"}));

    ASSERT_TRUE(list->trash().restore(0, *list));
    const std::optional<Bookmark> two = list->getItemByTitle("two");
    ASSERT_TRUE(two);
    // Its own ID 2 now belongs to the newcomer. The list holds 2 and 3, so it gets 4, although 1
    // is free too.
    EXPECT_EQ(two->id(), 4);
    Bookmark expected = make("two", "https://two.example/", 4);
    EXPECT_EQ(*two, expected);
    EXPECT_TRUE(list->hasChanged());

    // Restoring took "two" out of the trash, so "one" has moved up to position 0. Its ID 1 is
    // still free and is kept.
    ASSERT_TRUE(list->trash().restore(0, *list));
    EXPECT_EQ(list->getItemByTitle("one")->id(), 1);
    EXPECT_TRUE(stored().isEmpty());
    // The trash is empty, so position 0 does not exist and restoring reports failure.
    EXPECT_FALSE(list->trash().restore(0, *list));
}

TEST_F(TrashTest, UndoRestoresTheNewestCopyAndADuplicateStaysInTheTrash) {
    const Bookmark one = *list->getItemByID(1);
    list->deleteEntryByID(1);
    // Adding the same bookmark again and deleting it once more leaves two equal entries in the
    // trash.
    list->appendContent(one);
    list->deleteEntryByID(1);
    ASSERT_EQ(list->trash().entries().size(), 2);

    now = start.addSecs(60);
    ASSERT_TRUE(list->trash().restore(one, *list));
    EXPECT_EQ(list->getItemByID(1), one);
    // The older copy is the same bookmark: the list has it, so it stays put.
    EXPECT_FALSE(list->trash().restore(one, *list));
    // Restoring by position refuses the duplicate just as restoring by bookmark does, and the
    // refused entry remains in the file.
    EXPECT_FALSE(list->trash().restore(0, *list));
    EXPECT_EQ(stored().size(), 1);
    EXPECT_FALSE(list->trash().restore(make("never", "x", 9), *list));
}

TEST_F(TrashTest, EntriesExpireAfterThirtyDays) {
    list->deleteEntryByID(1);
    now = start.addDays(10);
    list->deleteEntryByID(2);

    now = start.addDays(30);
    // An entry exactly thirty days old is still kept; one second later it expires. "two" was
    // deleted on day 10, so it lasts through day 40 and is gone on day 41.
    EXPECT_EQ(titles(stored()), (QStringList{"two", "one"}));
    now = start.addDays(30).addSecs(1);
    EXPECT_EQ(titles(list->trash().entries()), QStringList{"two"});
    // Gone from the file too, and from a fresh start's view.
    EXPECT_EQ(titles(stored()), QStringList{"two"});
    now = start.addDays(41);
    EXPECT_TRUE(stored().isEmpty());
}

// Deletes in a row do not wait for the file: each asks for a write, those asked for while
// one runs follow it, and Quit waits until the file holds them all.
TEST_F(TrashTest, DeletesInARowAreAllWrittenByQuit) {
    list->deleteEntryByID(1);
    list->deleteEntryByID(2);
    list->deleteEntryByID(3);
    testing::internal::CaptureStderr();
    list->saveAtQuit();
    testing::internal::GetCapturedStderr();
    // Reads the file directly instead of through stored(), which flushes first and would hide a
    // quit that did not wait.
    Trash fresh(folder);
    EXPECT_EQ(titles(fresh.entries()), (QStringList{"gone file", "two", "one"}));
}

TEST_F(TrashTest, AnUnreadableTrashIsKeptAsideNotOverwritten) {
    QDir().mkpath(folder);
    QFile file(folder + "trash.plist");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<plist><array><dict><key>title");
    file.close();
    Trash trash(folder);
    trash.add({std::make_shared<Bookmark>(make("one", "https://one.example/", 1))});
    trash.flush();
    // The new trash starts empty and holds just the added bookmark; the broken file is moved to a
    // name of its own with its bytes unchanged.
    EXPECT_EQ(titles(stored()), QStringList{"one"});
    QFile aside(folder + "trash.plist.unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("<plist><array><dict><key>title"));
}

TEST_F(TrashTest, ReplacingTheListByABackupTrashesWhatItHeld) {
    const BookmarkList backup = {
        std::make_shared<Bookmark>(make("old", "https://old.example/", 1))};
    BackupRestore::replace(*list, backup);
    ASSERT_EQ(list->getUpdate().size(), 1);
    EXPECT_EQ(list->getUpdate()[0]->title(), "old");
    // All three replaced bookmarks are in the trash, in the reverse of their order in the list, so
    // "one" is at position 2.
    EXPECT_EQ(titles(stored()), (QStringList{"gone file", "two", "one"}));
    // Undone one by one: "one" takes a new ID, since the backup's holds 1.
    ASSERT_TRUE(list->trash().restore(2, *list));
    EXPECT_EQ(list->getItemByTitle("one")->id(), 2);
}

TEST_F(TrashTest, BackupsAreListedNewestFirstAndADamagedOneIsRefused) {
    const QString backups = folder + "backups/";
    QDir().mkpath(backups);
    for (const char *name : {"data-2026-02-27.plist", "data-2026-03-01.plist", "other.plist"}) {
        QFile f(backups + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Position 5 is the first digit of the year in the dated names and a dot in "other.plist".
        // The dated files thus get the real list, the other one a fragment.
        f.write(name[5] == '2' ? DataHandler::serialize(list->getUpdate()) : QByteArray("<plist"));
    }
    // Gives full paths, and leaves out "other.plist" because its name does not follow the dated
    // pattern.
    const QStringList found = BackupRestore::backups(list->dataHandler());
    EXPECT_EQ(found,
              (QStringList{backups + "data-2026-03-01.plist", backups + "data-2026-02-27.plist"}));
    QString error;
    const std::optional<BookmarkList> read = BackupRestore::read(found[1], &error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 3);
    QFile damaged(found[0]);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("<?xml version=\"1.0\"?><plist><array><dict>");
    damaged.close();
    // The newest backup now stops in the middle of a dict. Reading gives no list at all, not the
    // part before the break, and the reason goes into error.
    EXPECT_FALSE(BackupRestore::read(found[0], &error));
    EXPECT_TRUE(error.contains("damaged"));
}
