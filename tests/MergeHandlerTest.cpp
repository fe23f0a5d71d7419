#include "store/MergeHandler.h"

#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "platform/PosixFile.h"
#include "store/ArrayHandler.h"
#include "store/DataWatcher.h"
#include "store/Trash.h"
#include "support/QStringPrinting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace {

BookmarkRef mark(const QString &title, qint32 id, qint32 counter = 0) {
    Bookmark b;
    b.setString(BookmarkKey::type, BookmarkKind::website);
    b.setString(BookmarkKey::path, "https://example.org/" + title);
    b.setString(BookmarkKey::title, title);
    b.setInteger(BookmarkKey::counter, counter);
    b.setDate(BookmarkKey::date, QDateTime::fromSecsSinceEpoch(1300000000 + id, QTimeZone::utc()));
    b.setInteger(BookmarkKey::id, id);
    return std::make_shared<Bookmark>(std::move(b));
}

BookmarkRef retitled(const BookmarkRef &b, const QString &title) {
    auto copy = std::make_shared<Bookmark>(*b);
    copy->setString(BookmarkKey::title, title);
    return copy;
}

QStringList summary(const BookmarkList &list) {
    QStringList out;
    for (const BookmarkRef &b : list)
        out << QStringLiteral("%1:%2").arg(b->title().value_or("-")).arg(b->counter());
    out.sort();
    return out;
}

class CountingDelegate : public ApplicationDelegate {
public:
    int reloads = 0, tableUpdates = 0;
    void reloadBookmarks() override { ++reloads; }
    void updateTable() override { ++tableUpdates; }
};

class MergeHandlerTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString folder = dir.path() + "/Vesk/";
    QString file = folder + "data.plist";
    QList<Alert::Request> alerts;
    CountingDelegate app;
    std::unique_ptr<ArrayHandler> list;

    void SetUp() override {
        Alert::setAnswererForTesting([this](const Alert::Request &r) {
            alerts.append(r);
            return 0;
        });
        Application::setDelegate(&app);
        QDir().mkpath(folder);
        // The file as it was when Vesk started: read whole, it becomes the merge base.
        write(file, {mark("P", 1, 5), mark("Q", 2), mark("R", 3)});
        list = std::make_unique<ArrayHandler>(DataHandler(folder));
    }
    void TearDown() override {
        Alert::setAnswererForTesting(nullptr);
        Application::setDelegate(nullptr);
    }

    // Another program's write: a new file renamed over the old, as sync tools do.
    static void write(const QString &path, const BookmarkList &bookmarks) {
        writeBytes(path, DataHandler::serialize(bookmarks));
    }
    static void writeBytes(const QString &path, const QByteArray &bytes) {
        QString error;
        ASSERT_TRUE(PosixFile::writeAtomically(path, bytes, &error)) << error.toStdString();
    }
    static QStringList onDisk(const QString &path) {
        return summary(DataHandler::parse(*PosixFile::readRegularFile(path), nullptr).value());
    }
    void runEvents() { QCoreApplication::processEvents(); }
};

} // namespace

TEST_F(MergeHandlerTest, AChangedFileIsMergedAgainstTheBaseKeptAtStart) {
    list->updateItemByID(2);
    ASSERT_TRUE(list->save());
    // Elsewhere: P deleted, R renamed, S added, all on the file Vesk wrote.
    write(file, {mark("Q", 2, 1), retitled(mark("R", 3), "R2"), mark("S", 4)});
    list->updateItemByID(2);

    EXPECT_TRUE(MergeHandler::mergeAll(*list));
    EXPECT_EQ(summary(list->getUpdate()), (QStringList{"Q:2", "R2:0", "S:0"}));
    // What the other side deleted can be restored here.
    const QList<Trash::Entry> trashed = list->trash().entries();
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(trashed[0].bookmark.title(), "P");
    runEvents();
    EXPECT_EQ(app.reloads, 1);
    EXPECT_EQ(app.tableUpdates, 1);
    // The file lacks the local count, so it is saved; that save is no outside change.
    ASSERT_TRUE(list->save());
    EXPECT_EQ(onDisk(file), (QStringList{"Q:2", "R2:0", "S:0"}));
    EXPECT_EQ(onDisk(list->dataHandler().baseFile()), onDisk(file));
    EXPECT_FALSE(MergeHandler::mergeAll(*list));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(MergeHandlerTest, ASaveMergesWhatChangedOnDiskBeforeWritingOverIt) {
    list->appendContent(*mark("Mine", 10));
    write(file, {mark("P", 1, 5), mark("Q", 2), mark("R", 3), mark("Theirs", 11)});
    ASSERT_TRUE(list->save());
    EXPECT_EQ(onDisk(file), (QStringList{"Mine:0", "P:5", "Q:0", "R:0", "Theirs:0"}));

    // The same at Quit.
    list->updateItemByID(1);
    write(file, {mark("P", 1, 5), mark("Q", 2), mark("R", 3), mark("Mine", 10)});
    ASSERT_TRUE(list->saveAtQuit());
    EXPECT_EQ(onDisk(file), (QStringList{"Mine:0", "P:6", "Q:0", "R:0"}));
}

// Here since the start: Q opened, Mine added, both saved. The other machine wrote
// its file either at the same time, from the start, or after ours reached it.
TEST_F(MergeHandlerTest, AFileWrittenElsewhereFromTheStartKeepsWhatOnlyOurSaveHad) {
    list->updateItemByID(2);
    list->appendContent(*mark("Mine", 10));
    ASSERT_TRUE(list->save());
    // There: P deleted, R opened twice, Theirs added; our save never seen.
    write(file, {mark("Q", 2), mark("R", 3, 2), mark("Theirs", 11)});

    EXPECT_TRUE(MergeHandler::mergeAll(*list));
    EXPECT_EQ(summary(list->getUpdate()), (QStringList{"Mine:0", "Q:1", "R:2", "Theirs:0"}));
}

TEST_F(MergeHandlerTest, OurSaveMergedElsewhereComesBackWithoutCountingTwice) {
    list->updateItemByID(2);
    list->appendContent(*mark("Mine", 10));
    ASSERT_TRUE(list->save());
    // There, on top of our save: P deleted, R opened twice, Theirs added. Here Q again.
    write(file, {mark("Q", 2, 1), mark("R", 3, 2), mark("Theirs", 11), mark("Mine", 10)});
    list->updateItemByID(2);

    EXPECT_TRUE(MergeHandler::mergeAll(*list));
    EXPECT_EQ(summary(list->getUpdate()), (QStringList{"Mine:0", "Q:2", "R:2", "Theirs:0"}));
}

TEST_F(MergeHandlerTest, AnUnreadableChangedFileLeavesTheListAndIsToldOnce) {
    const QByteArray damaged = "<?xml version=\"1.0\"?><plist><array><dict>";
    writeBytes(file, damaged);
    EXPECT_FALSE(MergeHandler::mergeAll(*list));
    EXPECT_FALSE(MergeHandler::mergeAll(*list));
    runEvents();
    EXPECT_EQ(summary(list->getUpdate()), (QStringList{"P:5", "Q:0", "R:0"}));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].informativeText.contains(file))
        << alerts[0].informativeText.toStdString();
    // Kept aside before the next save writes the list over it.
    const QStringList aside = QDir(folder).entryList({"data.plist.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(*PosixFile::readRegularFile(folder + aside[0]), damaged);
    list->updateItemByID(3);
    ASSERT_TRUE(list->save());
    EXPECT_EQ(onDisk(file), (QStringList{"P:5", "Q:0", "R:1"}));
}

TEST_F(MergeHandlerTest, ConflictCopiesAreMergedAndRemovedUnlessUnreadable) {
    const QString copy = folder + "data.sync-conflict-20260101-101010-ABCDEFG.plist";
    const QString broken = folder + "data.sync-conflict-20260101-101011-HIJKLMN.plist";
    // The other machine's version: Q counted, P gone there, T new.
    write(copy, {mark("Q", 2, 4), mark("R", 3), mark("T", 7)});
    writeBytes(broken, "not a plist");

    // Meanwhile here: R counted, and the file saved, so the merge base moved on.
    list->updateItemByID(3);
    ASSERT_TRUE(list->save());

    EXPECT_TRUE(MergeHandler::mergeAll(*list));
    // The copy grew from the file as read at start: P deleted and Q counted there.
    EXPECT_EQ(summary(list->getUpdate()), (QStringList{"Q:4", "R:1", "T:0"}));
    EXPECT_EQ(onDisk(file), summary(list->getUpdate()));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QFile::exists(broken));
    runEvents();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].informativeText.contains(broken))
        << alerts[0].informativeText.toStdString();
}

TEST_F(MergeHandlerTest, OurOwnSaveTurnedIntoAConflictCopyLosesNothing) {
    list->appendContent(*mark("Ours", 10));
    list->deleteEntryByID(2);
    list->updateItemByID(1);
    ASSERT_TRUE(list->save());
    // The sync tool keeps the other machine's concurrent file, grown from the same
    // start, and renames ours.
    const QString copy = folder + "data.sync-conflict-20260101-101010-ABCDEFG.plist";
    ASSERT_TRUE(QFile::rename(file, copy));
    write(file, {mark("P", 1, 7), mark("Q", 2), mark("R", 3), mark("Theirs", 11)});

    EXPECT_TRUE(MergeHandler::mergeAll(*list));
    // Our deletion holds, and each side's uses count once.
    EXPECT_EQ(summary(list->getUpdate()), (QStringList{"Ours:0", "P:8", "R:0", "Theirs:0"}));
    EXPECT_EQ(onDisk(file), summary(list->getUpdate()));
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(MergeHandlerTest, TheWatcherMergesAnOutsideChangeButNotOurOwnSaves) {
    DataWatcher watcher(*list);
    watcher.settleTimer().setInterval(20);
    watcher.start();
    // The ignore list is written once and an existing one is left alone.
    const QByteArray ignore = *PosixFile::readRegularFile(folder + ".stignore");
    EXPECT_TRUE(ignore.contains("!/data.plist\n")) << ignore.constData();
    writeBytes(folder + ".stignore", "mine\n");
    list->dataHandler().writeIgnoreList();
    EXPECT_EQ(*PosixFile::readRegularFile(folder + ".stignore"), "mine\n");

    auto spin = [&](auto done) {
        const QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    auto settledOnce = [&] {
        bool fired = false;
        auto c = QObject::connect(&watcher.settleTimer(), &QTimer::timeout, [&] { fired = true; });
        spin([&] { return fired; });
        QObject::disconnect(c);
        return fired;
    };
    ASSERT_TRUE(settledOnce()); // the look at start
    list->updateItemByID(1);
    ASSERT_TRUE(list->save());
    ASSERT_TRUE(settledOnce());
    runEvents();
    EXPECT_EQ(app.reloads, 0);

    write(file, {mark("P", 1, 6), mark("Q", 2), mark("R", 3), mark("U", 8)});
    spin([&] { return list->getUpdate().size() == 4; });
    EXPECT_EQ(summary(list->getUpdate()), (QStringList{"P:6", "Q:0", "R:0", "U:0"}));
    spin([&] { return app.reloads > 0; });
    EXPECT_EQ(app.reloads, 1);
    EXPECT_FALSE(list->hasChanged()); // the file holds the merge: nothing to write back
}
