#include "store/DataHandler.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList asideCopies(const QString &folder) {
    return QDir(folder).entryList({"data.plist.unreadable-*"}, QDir::Files | QDir::Dirs,
                                  QDir::Name);
}

const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

QByteArray plist(const QByteArray &body) {
    return header + "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

class DataHandlerTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString folder = dir.path() + "/Vesk";
    QString file = folder + "/data.plist";

    // A handler that has read the current file, as the list's start does.
    BookmarkList load(DataHandler &handler) {
        testing::internal::CaptureStderr();
        BookmarkList list = handler.getPlist();
        lastLog = testing::internal::GetCapturedStderr();
        return list;
    }
    bool save(DataHandler &handler, const BookmarkList &list) {
        testing::internal::CaptureStderr();
        const bool ok = handler.saveAsPlist(list);
        lastLog = testing::internal::GetCapturedStderr();
        return ok;
    }
    std::string lastLog;
};

Bookmark sample(const QString &type, qint32 id) {
    Bookmark b;
    b.setString(BookmarkKey::type, type);
    b.setString(BookmarkKey::path, "/home/u/É t&<x>\"'/" + QString::number(id));
    b.setString(BookmarkKey::title, QString::fromUcs4(U"Caf\u00e9 \U0001F600 ]]> tab\t") + type);
    b.setInteger(BookmarkKey::counter, id * 3);
    b.setDate(BookmarkKey::date,
              QDateTime(QDate(2011, 3, 5), QTime(17, 4, 9, 640), QTimeZone::utc()).addDays(id));
    b.setInteger(BookmarkKey::id, id);
    if (type == BookmarkKind::website)
        b.setString(BookmarkKey::program, "chrome");
    if (type == BookmarkKind::mail) {
        b.setString(BookmarkKey::mailbox, "INBOX");
        b.setString(BookmarkKey::mailserver, "UNKNOWNX");
        b.setString(BookmarkKey::mailpath, "/mail/box");
    }
    return b;
}

} // namespace

TEST_F(DataHandlerTest, LocationIsVeskDataPlistInTheUsersDataFolder) {
    const DataHandler handler;
    EXPECT_EQ(handler.destinationPath(), qEnvironmentVariable("XDG_DATA_HOME") + "/Vesk/");
    EXPECT_EQ(handler.destinationFile(), handler.destinationPath() + "data.plist");
    EXPECT_EQ(DataHandler(folder).destinationFile(), file);
}

TEST_F(DataHandlerTest, NoFileOrAnEmptyArrayGivesAnEmptyListQuietly) {
    DataHandler handler(folder);
    EXPECT_TRUE(load(handler).isEmpty());
    EXPECT_EQ(lastLog, "");

    QDir().mkpath(folder);
    EXPECT_TRUE(load(handler).isEmpty());
    EXPECT_EQ(lastLog, "");

    writeAll(file, plist("<array/>"));
    EXPECT_TRUE(load(handler).isEmpty());
    EXPECT_EQ(lastLog, "");
    EXPECT_FALSE(handler.foundUnreadableFile());
}

TEST_F(DataHandlerTest, WriteThenReadGivesTheSameBookmarksOrderTypesAndSeconds) {
    BookmarkList list;
    qint32 id = 1;
    for (const QString &kind :
         {BookmarkKind::file, BookmarkKind::folder, BookmarkKind::app, BookmarkKind::website,
          BookmarkKind::vCard, BookmarkKind::iTunes, BookmarkKind::mail})
        list.append(std::make_shared<Bookmark>(sample(kind, id++)));

    // The parent folders of the data folder are made too.
    const QString deep = dir.path() + "/no/such/share/Vesk";
    DataHandler writer(deep);
    ASSERT_TRUE(save(writer, list));
    EXPECT_EQ(lastLog, "Data saved!\n");

    DataHandler reader(deep);
    const BookmarkList back = load(reader);
    ASSERT_EQ(back.size(), list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_EQ(*back[i], *list[i]) << i;
    EXPECT_EQ(back[3]->date()->time(), QTime(17, 4, 9));
    EXPECT_EQ(back[0]->value(BookmarkKey::counter)->type(), PlistValue::Type::Integer);
    EXPECT_EQ(back[0]->value(BookmarkKey::date)->type(), PlistValue::Type::Date);
    // Read keys share the fixed key's buffer.
    EXPECT_EQ(back[0]->entries()[2].first.constData(), BookmarkKey::title.constData());
}

TEST_F(DataHandlerTest, UnknownKeysAndForeignTypesSurviveALoadAndASave) {
    QDir().mkpath(folder);
    writeAll(file, plist(R"(<array>
	<dict>
		<key>x-rating</key>
		<real>4.5</real>
		<key>title</key>
		<string>Hand made</string>
		<key>counter</key>
		<string>7</string>
		<key>x-flags</key>
		<array><true/><false/><integer>-9223372036854775808</integer></array>
		<key>x-blob</key>
		<data>AAEC/w==</data>
		<key>x-nested</key>
		<dict><key>deep</key><integer>18446744073709551615</integer></dict>
		<key>ID</key>
		<integer>3</integer>
	</dict>
	<dict/>
</array>)"));
    DataHandler handler(folder);
    const BookmarkList first = load(handler);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0]->counter(), 7);
    EXPECT_EQ(first[0]->id(), 3);
    EXPECT_EQ(first[0]->entries().size(), 7u);
    EXPECT_EQ(first[0]->value("x-blob")->bytes(), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(first[0]->value("x-nested")->dict()[0].second.integer(),
              (PlistValue::Integer{false, ~quint64(0)}));

    ASSERT_TRUE(save(handler, first));
    const QByteArray written = readAll(file);
    const BookmarkList second = load(handler);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(*second[0], *first[0]);
    EXPECT_TRUE(second[1]->entries().empty());
    ASSERT_TRUE(save(handler, second));
    EXPECT_EQ(readAll(file), written);
}

TEST_F(DataHandlerTest, FailedSavesSayNotSavedWithPathAndReason) {
    // A folder under a regular file cannot be made, even by root.
    const QString blocker = dir.path() + "/blocker";
    writeAll(blocker, "x");
    DataHandler blocked(blocker + "/Vesk");
    const BookmarkList list{std::make_shared<Bookmark>(sample(BookmarkKind::app, 1))};
    EXPECT_FALSE(save(blocked, list));
    EXPECT_EQ(lastLog.find("Data saved!"), std::string::npos) << lastLog;
    EXPECT_NE(lastLog.find("not saved"), std::string::npos) << lastLog;
    EXPECT_NE(lastLog.find((blocker + "/Vesk/data.plist").toStdString()), std::string::npos);
    EXPECT_EQ(std::count(lastLog.begin(), lastLog.end(), '\n'), 1) << lastLog;

    // The file's place is taken by a folder: the write itself fails.
    QDir().mkpath(file);
    DataHandler taken(folder);
    EXPECT_FALSE(save(taken, list));
    EXPECT_NE(lastLog.find("not saved"), std::string::npos) << lastLog;
    EXPECT_TRUE(QFileInfo(file).isDir());
}

TEST_F(DataHandlerTest, AnUnreadableFileIsMovedAsideBeforeTheNextSave) {
    const std::pair<const char *, QByteArray> cases[] = {
        {"not xml", "hello"},
        {"empty file", ""},
        {"root dict", plist("<dict/>")},
        {"root string", plist("<string>a</string>")},
        {"array of strings", plist("<array><dict/><string>a</string></array>")},
        {"truncated", plist("<array><dict><key>a</key>").left(150)},
        {"binary plist", QByteArray("bplist00\xd0\x08\x00\x00", 12)},
    };
    QDir().mkpath(folder);
    int moved = 0;
    for (const auto &[what, bytes] : cases) {
        writeAll(file, bytes);
        DataHandler handler(folder);
        EXPECT_TRUE(load(handler).isEmpty()) << what;
        EXPECT_TRUE(handler.foundUnreadableFile()) << what;
        EXPECT_NE(lastLog.find("cannot be read"), std::string::npos) << what;

        const BookmarkList list{std::make_shared<Bookmark>(sample(BookmarkKind::file, 1))};
        ASSERT_TRUE(save(handler, list)) << what;
        EXPECT_NE(lastLog.find("aside"), std::string::npos) << what;
        EXPECT_NE(lastLog.find("Data saved!"), std::string::npos) << what;
        // Every earlier copy is still there: several moves in one second do not collide.
        const QStringList copies = asideCopies(folder);
        ASSERT_EQ(copies.size(), ++moved) << what;
        bool kept = false;
        for (const QString &copy : copies)
            kept = kept || readAll(folder + "/" + copy) == bytes;
        EXPECT_TRUE(kept) << what;

        DataHandler again(folder);
        EXPECT_EQ(load(again).size(), 1) << what;
        // Only the unreadable file is moved, and only once.
        ASSERT_TRUE(save(again, list));
        EXPECT_EQ(asideCopies(folder).size(), moved);
    }
}

TEST_F(DataHandlerTest, NoFileOfThePlistCorpusIsTakenForADataFile) {
    const QString corpus = QStringLiteral(VESK_SHARED_DIR) + "/plist-corpus";
    QDirIterator it(corpus, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString source = it.next();
        ++files;
        const QString sub = dir.path() + "/" + QString::number(files);
        QDir().mkpath(sub);
        const QByteArray original = readAll(source);
        writeAll(sub + "/data.plist", original);

        DataHandler handler(sub);
        EXPECT_TRUE(load(handler).isEmpty()) << source.toStdString();
        EXPECT_TRUE(handler.foundUnreadableFile()) << source.toStdString();
        ASSERT_TRUE(save(handler, {})) << source.toStdString();
        const QStringList copies = asideCopies(sub);
        ASSERT_EQ(copies.size(), 1) << source.toStdString();
        EXPECT_EQ(readAll(sub + "/" + copies[0]), original) << source.toStdString();
    }
    EXPECT_GT(files, 200);
}
