#include "store/DataHandler.h"

#include "support/DeniedAccess.h"

#include "platform/Clock.h"

#include "plist/PlistReader.h"
#include "store/ArrayHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return QDir(folder).entryList({"data.plist.unreadable-*"}, QDir::AllEntries | QDir::System,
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
    EXPECT_NE(lastLog.find("Not a directory"), std::string::npos) << lastLog;
    EXPECT_EQ(std::count(lastLog.begin(), lastLog.end(), '\n'), 1) << lastLog;
}

namespace {

// The folder of a small tmpfs for one case, mounted in a mount namespace of
// this thread's own so nothing stays mounted when the test process ends.
class SmallFilesystem {
public:
    // Why no filesystem can be made here, or empty when one can.
    static std::string enter() {
        static const std::string why = [] {
            if (unshare(CLONE_NEWNS) != 0)
                return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("making the mounts private: ") + std::strerror(errno);
            return std::string();
        }();
        return why;
    }
    SmallFilesystem(const QString &at, qint64 bytes) : path_(at) {
        QDir().mkpath(at);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = mount("tmpfs", at.toLocal8Bit().constData(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFilesystem() {
        if (mounted_)
            umount2(path_.toLocal8Bit().constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly() {
        return mount("tmpfs", path_.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                     nullptr) == 0;
    }
    // Fills the filesystem, then frees about `spare` bytes again.
    bool fill(qint64 spare) {
        QFile filler(path_ + "/filler");
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        return filler.resize(std::max<qint64>(0, filler.size() - spare));
    }
    void unfill() { QFile::remove(path_ + "/filler"); }

private:
    QString path_;
    bool mounted_ = false;
};

BookmarkList sampleList(int n, const QString &tag) {
    BookmarkList list;
    for (int i = 1; i <= n; ++i) {
        auto b = std::make_shared<Bookmark>(sample(BookmarkKind::website, i));
        b->setString(BookmarkKey::title, tag + QString::number(i));
        list.append(b);
    }
    return list;
}

} // namespace

// Every way a save can fail on a real filesystem leaves the old file as it
// was, says why, and says nothing was saved.
TEST_F(DataHandlerTest, SaveFailuresLeaveTheOldFileAsItWas) {
    if (geteuid() != 0) {
        // Root of a user namespace of our own may mount a tmpfs.
        if (qEnvironmentVariableIsSet("VESK_SAVE_FAILURE_CHILD"))
            GTEST_SKIP() << "not root even under unshare -rm";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_SAVE_FAILURE_CHILD", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("unshare",
                    {"-rm", "--", QCoreApplication::applicationFilePath(),
                     "--gtest_filter=DataHandlerTest.SaveFailuresLeaveTheOldFileAsItWas"});
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
            GTEST_SKIP() << "needs root or unshare -rm: " << child.readAll().toStdString();
        const QByteArray out = child.readAll();
        if (out.contains("unshare failed"))
            GTEST_SKIP() << "needs root or unshare -rm: " << out.toStdString();
        if (out.contains("[  SKIPPED ]"))
            GTEST_SKIP() << out.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[       OK ] DataHandlerTest.SaveFailuresLeaveTheOldFileAsItWas"))
            << out.toStdString();
        return;
    }
    const std::string why = SmallFilesystem::enter();
    if (!why.empty())
        GTEST_SKIP() << "cannot mount a small filesystem: " << why;

    enum class Fault { Full, ReadOnly, ReadOnlyAndUnreadable };
    struct Case {
        const char *what;
        Fault fault;
        int bookmarks;
        qint64 spare; // bytes left free on a full disk
        const char *reason;
    };
    const Case cases[] = {
        {"full disk, 10 bookmarks", Fault::Full, 10, 0, "No space left on device"},
        {"full disk, 1000 bookmarks", Fault::Full, 1000, 64 << 10, "No space left on device"},
        {"read-only folder", Fault::ReadOnly, 10, 0, "Read-only file system"},
        {"read-only folder, unreadable file", Fault::ReadOnlyAndUnreadable, 10, 0,
         "Read-only file system"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallFilesystem fs(dir.path() + "/fs" + QString::number(++n), 1 << 20);
        ASSERT_TRUE(fs.mounted()) << std::strerror(errno);
        const QString folder = dir.path() + "/fs" + QString::number(n) + "/Vesk";
        const QString file = folder + "/data.plist";
        if (c.fault == Fault::ReadOnlyAndUnreadable) {
            QDir().mkpath(folder);
            writeAll(file, "<?xml version=\"1.0\"?><plist><array><dict><key>type");
        } else {
            DataHandler first(folder);
            ASSERT_TRUE(save(first, sampleList(3, "old ")));
        }
        const QByteArray old = readAll(file);
        ASSERT_FALSE(old.isEmpty());
        if (c.fault == Fault::Full)
            ASSERT_TRUE(fs.fill(c.spare));
        else
            ASSERT_TRUE(fs.makeReadOnly()) << std::strerror(errno);
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);

        testing::internal::CaptureStderr();
        ArrayHandler list{DataHandler(folder)};
        testing::internal::GetCapturedStderr();
        list.replaceArray(sampleList(c.bookmarks, "new "));
        EXPECT_FALSE(save(list.dataHandler(), list.getUpdate()));
        EXPECT_EQ(lastLog.find("Data saved!"), std::string::npos) << lastLog;
        EXPECT_NE(lastLog.find(("Data not saved to " + file + ": ").toStdString()),
                  std::string::npos)
            << lastLog;
        EXPECT_NE(lastLog.find(c.reason), std::string::npos) << lastLog;
        testing::internal::CaptureStderr();
        list.save();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(list.hasChanged());
        EXPECT_EQ(readAll(file), old);
        // No half-written file is left behind either.
        QStringList after = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);
        after.removeAll("backups");
        // A second name the load gave the file it read, for merges: no half-written file.
        after.removeAll("data.plist.ancestor");
        EXPECT_EQ(after, before);

        if (c.fault == Fault::Full) {
            // With room again, the kept change flag brings the next save through.
            fs.unfill();
            testing::internal::CaptureStderr();
            list.save();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data saved!\n");
            EXPECT_FALSE(list.hasChanged());
            DataHandler reader(folder);
            EXPECT_EQ(load(reader).size(), c.bookmarks);
        }
    }

    // The next day's first save also keeps a backup; on a disk with room for
    // the new file alone, the backup must not take that room.
    SmallFilesystem fs(dir.path() + "/fs-backup", 1 << 20);
    ASSERT_TRUE(fs.mounted()) << std::strerror(errno);
    const QString folder = dir.path() + "/fs-backup/Vesk";
    DataHandler first(folder);
    ASSERT_TRUE(save(first, sampleList(300, "old ")));
    const QByteArray old = readAll(folder + "/data.plist");
    const qint64 newSize = DataHandler::serialize(sampleList(300, "new ")).size();
    ASSERT_TRUE(fs.fill(newSize + (16 << 10)));
    ASSERT_LT(newSize + (16 << 10), newSize + old.size()); // no room for a copied backup too
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    Clock::setSourceForTesting([tomorrow] { return tomorrow; });
    DataHandler next(folder);
    load(next);
    EXPECT_TRUE(save(next, sampleList(300, "new "))) << lastLog;
    Clock::setSourceForTesting(nullptr);
    EXPECT_EQ(readAll(folder + "/backups/data-" + tomorrow.date().toString(Qt::ISODate) + ".plist"),
              old);
}

namespace {

// The value tree as the data file's reader sees it, bad values kept.
std::optional<PlistValue> tree(const QByteArray &bytes) {
    PlistReader::Options options;
    options.keepInvalidValues = true;
    return PlistReader::read(bytes, nullptr, options);
}

// Whether plistlib reads both files to equal values (an independent reader).
bool plistlibAgrees(const QString &a, const QString &b) {
    QProcess python;
    python.start("python3", {"-c",
                             "import plistlib, sys\n"
                             "x, y = (plistlib.load(open(p, 'rb')) for p in sys.argv[1:])\n"
                             "sys.exit(0 if x == y else 1)\n",
                             a, b});
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// A binary plist from plistlib: Bookmarks, a string between them, every scalar type.
QByteArray pythonBinaryPlist() {
    QProcess python;
    python.start("python3",
                 {"-c", "import plistlib, sys, datetime\n"
                        "d = datetime.datetime(2011, 3, 5, 17, 4, 9)\n"
                        "v = [{'type': 'website', 'title': 'a', 'path': 'http://a', 'date': d,\n"
                        "      'counter': 3, 'ID': 1, 'x-real': 2.5, 'x-data': b'\\x00\\xff'},\n"
                        "     'note', {'type': 'file', 'title': 'b\\u00e9\\U0001F600', 'ID': 2,\n"
                        "      'x-big': 18446744073709551615, 'x-neg': -5, 'x-on': True}]\n"
                        "sys.stdout.buffer.write(plistlib.dumps(v, fmt=plistlib.FMT_BINARY))\n"});
    python.waitForFinished(60000);
    return python.readAllStandardOutput();
}

QByteArray record(const QByteArray &title, const QByteArray &more = "") {
    return "\t<dict>\n\t\t<key>type</key>\n\t\t<string>website</string>\n\t\t<key>title</key>\n"
           "\t\t<string>" +
           title + "</string>\n" + more + "\t</dict>\n";
}
QByteArray array(const QByteArray &items) {
    return plist("<array>\n" + items + "</array>");
}
QByteArray withDate(const QByteArray &date) {
    return record("a", "\t\t<key>date</key>\n\t\t<date>" + date + "</date>\n") + record("b");
}

QStringList titlesOf(const BookmarkList &list) {
    QStringList out;
    for (const BookmarkRef &b : list)
        out << b->title().value_or("<none>");
    return out;
}

} // namespace

// Hostile data files: each is either loaded, every good record there and
// every value written back as it was read, or kept aside byte for byte with
// the records that were whole before the fault recovered.
TEST_F(DataHandlerTest, HostileFilesAreLoadedOrKeptAsideWithWhatWasWhole) {
    struct Case {
        const char *what;
        QByteArray bytes;
        bool loads;
        QStringList titles;
        // Every value valid, so plistlib must read the saved file as the original.
        bool plistlibReadsIt = false;
    };
    const QByteArray whole = array(record("a") + record("b") + record("c"));
    const QByteArray binary = pythonBinaryPlist();
    ASSERT_TRUE(binary.startsWith("bplist00"));
    const Case cases[] = {
        {"<string> in the root array",
         array("\t<string>first</string>\n" + record("a") + "\t<string>note</string>\n" +
               record("b") + "\t<integer>7</integer>\n"),
         true,
         {"a", "b"},
         true},
        {"February 30", array(withDate("2011-02-30T10:00:00Z")), true, {"a", "b"}},
        {"fractional seconds", array(withDate("2011-03-05T17:04:09.5Z")), true, {"a", "b"}},
        {"23:59:60", array(withDate("2016-12-31T23:59:60Z")), true, {"a", "b"}},
        {"year 0000", array(withDate("0000-01-01T00:00:00Z")), true, {"a", "b"}},
        {"integer beyond 64 bits",
         array(
             record("a", "\t\t<key>counter</key>\n\t\t<integer>18446744073709551616</integer>\n")),
         true,
         {"a"}},
        {"12abc integer",
         array(record("a", "\t\t<key>ID</key>\n\t\t<integer>12abc</integer>\n")),
         true,
         {"a"}},
        {"bad real and data",
         array(record("a", "\t\t<key>r</key>\n\t\t<real>1.2.3</real>\n\t\t<key>d</key>\n"
                           "\t\t<data> @@ &amp; \n\t\t</data>\n")),
         true,
         {"a"}},
        {"binary plist", binary, true, {"a", QString::fromUtf16(u"b\u00e9\U0001F600")}, true},
        {"truncated", whole.left(whole.indexOf("<string>c")), false, {"a", "b"}},
        {"bad bytes", array(record("a") + record("b\xff\xfe") + record("c")), false, {"a"}},
        {"unknown element in the root array",
         array(record("a") + "\t<foo/>\n" + record("b")),
         true,
         {"a", "b"}},
        {"unknown elements in a record",
         array(record("a", "\t\t<key>x</key>\n\t\t<foo>x<bar/></foo>\n\t\t<baz/>\n") + record("b")),
         true,
         {"a", "b"}},
        {"unknown element not closed",
         array(record("a") + "\t<foo>\n" + record("b")),
         false,
         {"a"}},
        {"truncated binary plist", binary.left(binary.size() - 8), false, {}},
        {"not a plist", "hello", false, {}},
        {"empty file", "", false, {}},
        {"root is a dict", plist("<dict/>"), false, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString sub = dir.path() + "/case" + QString::number(++n);
        const QString path = sub + "/data.plist";
        QDir().mkpath(sub);
        writeAll(path, c.bytes);
        DataHandler handler(sub);
        const BookmarkList list = load(handler);
        EXPECT_EQ(titlesOf(list), c.titles);
        EXPECT_EQ(handler.foundUnreadableFile(), !c.loads) << lastLog;
        // A binary file and recovered Bookmarks are to be written soon.
        EXPECT_EQ(handler.needsSave(), !c.loads || PlistReader::isBinary(c.bytes));
        // Nothing is replaced before a save, and a start before any save keeps no second copy.
        EXPECT_EQ(readAll(path), c.bytes);
        DataHandler beforeSave(sub);
        EXPECT_EQ(titlesOf(load(beforeSave)), c.titles);
        ASSERT_TRUE(save(handler, list)) << lastLog;
        const QByteArray saved = readAll(path);
        EXPECT_TRUE(saved.startsWith("<?xml"));

        // The versions kept for merges are no copies kept aside.
        const auto keptAside = [&] {
            QStringList names = QDir(sub).entryList({"data.plist.*"}, QDir::Files);
            names.removeAll("data.plist.base");
            names.removeAll("data.plist.ancestor");
            return names;
        };
        const QStringList copies = keptAside();
        if (c.loads) {
            const std::optional<PlistValue> before = tree(c.bytes), after = tree(saved);
            ASSERT_TRUE(before && after);
            EXPECT_EQ(*after, *before);
            if (c.plistlibReadsIt) {
                writeAll(sub + "/original", c.bytes);
                EXPECT_TRUE(plistlibAgrees(sub + "/original", path));
            }
            if (PlistReader::isBinary(c.bytes)) {
                // The original stays beside it, once.
                ASSERT_EQ(copies.size(), 1);
                EXPECT_TRUE(copies[0].startsWith("data.plist.binary-"));
                EXPECT_EQ(readAll(sub + "/" + copies[0]), c.bytes);
            } else {
                EXPECT_TRUE(copies.isEmpty()) << copies.join(' ').toStdString();
            }
        } else {
            ASSERT_EQ(copies.size(), 1);
            EXPECT_TRUE(copies[0].startsWith("data.plist.unreadable-"));
            EXPECT_EQ(readAll(sub + "/" + copies[0]), c.bytes);
            EXPECT_EQ(titlesOf(*DataHandler::parse(saved, nullptr)), c.titles);
            // A damaged file is no backup.
            EXPECT_TRUE(QDir(sub + "/backups").entryList(QDir::Files).isEmpty());
        }
        // The next start reads the saved file whole and keeps nothing more aside.
        DataHandler again(sub);
        EXPECT_EQ(titlesOf(load(again)), c.titles);
        EXPECT_FALSE(again.foundUnreadableFile());
        EXPECT_FALSE(again.needsSave());
        ASSERT_TRUE(save(again, {}));
        EXPECT_EQ(keptAside(), copies);
    }
}

// An element the reader does not know, deep in one record of many, keeps
// that record and every later one, and goes back into the file as it was.
TEST_F(DataHandlerTest, AnUnknownElementInARecordKeepsEveryRecord) {
    QByteArray items;
    QStringList titles;
    for (int i = 1; i <= 100; ++i) {
        const QByteArray title = "t" + QByteArray::number(i);
        titles << QString::fromLatin1(title);
        items += record(title, i == 50 ? "\t\t<key>x-list</key>\n\t\t<array><integer>1</integer>"
                                         "<foo kind=\"new\">text<bar/></foo></array>\n"
                                       : "");
    }
    QDir().mkpath(folder);
    writeAll(file, array(items));
    DataHandler handler(folder);
    const BookmarkList list = load(handler);
    EXPECT_EQ(titlesOf(list), titles);
    EXPECT_FALSE(handler.foundUnreadableFile()) << lastLog;
    ASSERT_EQ(list.size(), 100);
    EXPECT_EQ(list[49]->value("x-list")->array().at(1),
              PlistValue::fromUnknown("<foo kind=\"new\">text<bar/></foo>"));

    ASSERT_TRUE(save(handler, list));
    const QByteArray saved = readAll(file);
    EXPECT_TRUE(saved.contains("\t\t\t<foo kind=\"new\">text<bar/></foo>\n"))
        << saved.toStdString();
    EXPECT_EQ(tree(saved), tree(array(items)));
    EXPECT_TRUE(asideCopies(folder).isEmpty());
    DataHandler again(folder);
    EXPECT_EQ(titlesOf(load(again)), titles);
}

// A value whose text is invalid keeps its record and counts as absent.
TEST_F(DataHandlerTest, BadValuesCountAsAbsent) {
    QDir().mkpath(folder);
    writeAll(file, array(record(
                       "a", "\t\t<key>date</key>\n\t\t<date>2011-02-30T10:00:00Z</date>\n"
                            "\t\t<key>counter</key>\n\t\t<integer>12abc</integer>\n"
                            "\t\t<key>ID</key>\n\t\t<integer>99999999999999999999</integer>\n")));
    DataHandler handler(folder);
    const BookmarkList list = load(handler);
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list[0]->date());
    EXPECT_EQ(list[0]->counter(), 0);
    EXPECT_EQ(list[0]->id(), 0);
    EXPECT_EQ(list[0]->value(BookmarkKey::date)->invalid().text, "2011-02-30T10:00:00Z");
}

// Every file of the public plist samples: none of them is a data file of
// Bookmarks, but each one is loaded and written back as read, or kept aside.
TEST_F(DataHandlerTest, EveryCorpusFileIsLoadedOrKeptAside) {
    const QString corpus = QStringLiteral(VESK_TEST_DATA_DIR "/plist-corpus");
    QDirIterator it(corpus, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    QStringList loaded;
    while (it.hasNext()) {
        const QString source = it.next();
        SCOPED_TRACE(source.toStdString());
        const QString sub = dir.path() + "/" + QString::number(++files);
        QDir().mkpath(sub);
        const QByteArray original = readAll(source);
        writeAll(sub + "/data.plist", original);

        DataHandler handler(sub);
        const BookmarkList list = load(handler);
        ASSERT_TRUE(save(handler, list)) << lastLog;
        const QByteArray saved = readAll(sub + "/data.plist");
        if (!handler.foundUnreadableFile() && asideCopies(sub).isEmpty()) {
            loaded << source.mid(corpus.size() + 1);
            const std::optional<PlistValue> before = tree(original), after = tree(saved);
            ASSERT_TRUE(before && after);
            EXPECT_EQ(*after, *before);
        } else {
            const QStringList copies = asideCopies(sub);
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(readAll(sub + "/" + copies[0]), original);
            EXPECT_EQ(DataHandler::parse(saved, nullptr)->size(), list.size());
        }
    }
    EXPECT_GT(files, 200);
    // The root arrays among them.
    for (const char *name :
         {"libplist-2.2.0/test-data/6.plist", "libplist-2.2.0/test-data/signedunsigned.plist",
          "libplist-2.2.0/test-data/signedunsigned.bplist"})
        EXPECT_TRUE(loaded.contains(name)) << name << " in " << loaded.join(' ').toStdString();
}

// What is not a regular file at the data path is refused at once, never
// opened in a way that blocks, and moved aside whole by the next save.
TEST_F(DataHandlerTest, UnreadableFilesAreRefusedWithoutOpeningThemAndTold) {
    if (!DeniedAccess::runHere())
        return;
    struct Case {
        const char *what;
        std::function<bool(const QString &)> make;
        const char *said;
        bool (*kept)(const QString &aside);
    };
    const Case cases[] = {
        {"FIFO", [](const QString &p) { return mkfifo(p.toLocal8Bit().constData(), 0600) == 0; },
         "a FIFO",
         [](const QString &aside) {
             struct stat st;
             return lstat(aside.toLocal8Bit().constData(), &st) == 0 && S_ISFIFO(st.st_mode);
         }},
        {"folder", [](const QString &p) { return QDir().mkpath(p + "/inside"); }, "a folder",
         [](const QString &aside) {
             return QFileInfo::exists(aside + "/inside");
         }},
        {"link to a device", [](const QString &p) { return QFile::link("/dev/zero", p); },
         "a device",
         [](const QString &aside) {
             return QFileInfo(aside).symLinkTarget() == "/dev/zero";
         }},
        {"link to nothing", [](const QString &p) { return QFile::link("/no/such/file", p); },
         "a link to nothing",
         [](const QString &aside) {
             return QFileInfo(aside).isSymLink();
         }},
        {"link loop", [](const QString &p) { return QFile::link(p, p); },
         "Too many levels of symbolic links",
         [](const QString &aside) {
             return QFileInfo(aside).isSymLink();
         }},
        {"mode 000",
         [](const QString &p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly) && f.write("<plist/>") > 0 && f.setPermissions({});
         },
         "Permission denied",
         [](const QString &aside) {
             struct stat st;
             return stat(aside.toLocal8Bit().constData(), &st) == 0 && (st.st_mode & 0777) == 0 &&
                    st.st_size == 8;
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString sub = dir.path() + "/case" + QString::number(++n);
        const QString path = sub + "/data.plist";
        QDir().mkpath(sub);
        ASSERT_TRUE(c.make(path));

        // Under a time limit: a blocking open would hang here for good.
        DataHandler handler(sub);
        testing::internal::CaptureStderr();
        auto loading = std::async(std::launch::async, [&handler] { return handler.getPlist(); });
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let a reader blocked on the FIFO go, so the test can end.
            ::close(::open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK));
            loading.wait();
            testing::internal::GetCapturedStderr();
            ADD_FAILURE() << "reading blocked";
            continue;
        }
        lastLog = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loading.get().isEmpty());
        EXPECT_EQ(std::count(lastLog.begin(), lastLog.end(), '\n'), 1) << lastLog;
        EXPECT_NE(lastLog.find(path.toStdString()), std::string::npos) << lastLog;
        EXPECT_NE(lastLog.find(c.said), std::string::npos) << lastLog;
        EXPECT_TRUE(handler.foundUnreadableFile());
        // The user is told what is wrong, where, and that the file is as it was.
        ASSERT_TRUE(handler.startupNotice());
        const QString told =
            handler.startupNotice()->messageText + ' ' + handler.startupNotice()->informativeText;
        EXPECT_TRUE(told.contains(path)) << told.toStdString();
        EXPECT_TRUE(told.contains(c.said)) << told.toStdString();
        EXPECT_TRUE(told.contains("not changed")) << told.toStdString();

        ASSERT_TRUE(save(handler, sampleList(2, "t")));
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        EXPECT_EQ(titlesOf(*DataHandler::parse(readAll(path), nullptr)), QStringList({"t1", "t2"}));
        const QStringList copies = asideCopies(sub);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(c.kept(sub + "/" + copies[0]));
    }
}

// A link to a regular data file is followed: the file it names is replaced
// and the link stays.
TEST_F(DataHandlerTest, ALinkToTheDataFileStaysALink) {
    QDir().mkpath(folder);
    const QString real = dir.path() + "/elsewhere.plist";
    DataHandler(dir.path() + "/seed").saveAsPlist(sampleList(1, "old"));
    QFile::copy(dir.path() + "/seed/data.plist", real);
    ASSERT_TRUE(QFile::link(real, file));
    DataHandler handler(folder);
    EXPECT_EQ(titlesOf(load(handler)), QStringList({"old1"}));
    ASSERT_TRUE(save(handler, sampleList(2, "new")));
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), real);
    EXPECT_EQ(titlesOf(*DataHandler::parse(readAll(real), nullptr)), QStringList({"new1", "new2"}));
}

// Before a save replaces the data file, the file it replaces is kept in
// backups/: the first one of each day, the last 7 days, and never anything
// that is not a good copy.
// What Vesk makes holds the user's URLs, mail subjects and contacts: private to the
// user whatever the umask lets through.
TEST_F(DataHandlerTest, FilesAndFoldersItMakesArePrivate) {
    const mode_t oldMask = ::umask(022);
    auto mode = [](const QString &path) {
        struct stat st;
        return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const QString nested = dir.path() + "/new/Vesk";
    DataHandler handler(nested);
    ASSERT_TRUE(save(handler, sampleList(1, "first")));
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    Clock::setSourceForTesting([tomorrow] { return tomorrow; });
    ASSERT_TRUE(save(handler, sampleList(2, "second")));
    // A damaged file is kept aside as a copy of its own.
    writeAll(nested + "/data.plist", "<plist><array><dict><key>type");
    DataHandler damaged(nested);
    load(damaged);
    Clock::setSourceForTesting(nullptr);
    ::umask(oldMask);

    EXPECT_EQ(mode(dir.path() + "/new"), 0700);
    EXPECT_EQ(mode(nested), 0700);
    EXPECT_EQ(mode(nested + "/backups"), 0700);
    const QStringList copies = QDir(nested).entryList({"data.plist.unreadable-*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(mode(nested + "/" + copies[0]), 0600);
    const QStringList backups = QDir(nested + "/backups").entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(mode(nested + "/backups/" + backups[0]), 0600);
}

TEST_F(DataHandlerTest, BackupsKeepTheFirstFileReplacedEachDayForAWeek) {
    const QString backups = folder + "/backups/";
    const QDate today = QDate::currentDate();
    auto backupOf = [&](int daysAgo) {
        return backups + "data-" + today.addDays(-daysAgo).toString(Qt::ISODate) + ".plist";
    };
    DataHandler handler(folder);
    ASSERT_TRUE(save(handler, sampleList(1, "first")));
    EXPECT_FALSE(QFileInfo::exists(backups)); // nothing was replaced
    const QByteArray first = readAll(file);
    ASSERT_TRUE(save(handler, sampleList(2, "second")));
    EXPECT_EQ(readAll(backupOf(0)), first);
    ASSERT_TRUE(save(handler, sampleList(3, "third")));
    EXPECT_EQ(readAll(backupOf(0)), first); // one a day: the first stays

    // Saved every day for ten days: those of the last 7 days stay, each the
    // file as it was that day before its first save.
    QFile::remove(backupOf(0));
    const QDateTime start = QDateTime(today, QTime(12, 0));
    QList<QByteArray> before;
    for (int day = 1; day <= 10; ++day) {
        Clock::setSourceForTesting([&] { return start.addDays(day); });
        before << readAll(file);
        ASSERT_TRUE(save(handler, sampleList(day, "day")));
    }
    Clock::setSourceForTesting(nullptr);
    QStringList expected;
    for (int day = 4; day <= 10; ++day) {
        expected << QFileInfo(backupOf(-day)).fileName();
        EXPECT_EQ(readAll(backupOf(-day)), before[day - 1]) << day;
    }
    EXPECT_EQ(QDir(backups).entryList(QDir::Files, QDir::Name), expected);

    // A damaged file is never a backup, and no good backup goes for it,
    // however old: here the only one is 30 days old.
    for (const QString &name : QDir(backups).entryList(QDir::Files))
        QFile::remove(backups + name);
    writeAll(backupOf(30), first);
    writeAll(file, "damaged");
    DataHandler damaged(folder);
    load(damaged);
    ASSERT_TRUE(save(damaged, sampleList(1, "again")));
    EXPECT_EQ(QDir(backups).entryList(QDir::Files),
              QStringList({QFileInfo(backupOf(30)).fileName()}));

    // A file changed behind Vesk's back is backed up if it reads whole.
    QFile::remove(backupOf(30));
    DataHandler(dir.path() + "/other").saveAsPlist(sampleList(5, "edited"));
    const QByteArray edited = readAll(dir.path() + "/other/data.plist");
    writeAll(file, edited);
    ASSERT_TRUE(save(damaged, sampleList(1, "again")));
    EXPECT_EQ(readAll(backupOf(0)), edited);
    // And a backup reads as a data file: restoring one is copying it back.
    DataHandler restored(folder);
    QFile::remove(file);
    QFile::copy(backupOf(0), file);
    EXPECT_EQ(load(restored).size(), 5);
}

// Read ahead at start, the file is taken by the first load of that file alone, and
// that load logs, tells, keeps aside and flags exactly what a load without it does.
TEST_F(DataHandlerTest, AReadAheadLoadsAsALoadDoesAndIsTakenOnceByItsOwnFile) {
    struct Case {
        const char *what;
        std::function<void(const QString &path)> make;
    };
    const Case cases[] = {
        {"a whole file",
         [](const QString &p) {
             writeAll(p, array(record("a") + record("b")));
         }},
        {"a damaged file",
         [](const QString &p) {
             writeAll(p, array(record("a") + record("b")).chopped(20));
         }},
        {"a folder",
         [](const QString &p) {
             QDir().mkpath(p);
         }},
        {"no file",
         [](const QString &) {
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString plain = dir.path() + "/plain" + QString::number(++n);
        const QString ahead = dir.path() + "/ahead" + QString::number(n);
        for (const QString &sub : {plain, ahead}) {
            QDir().mkpath(sub);
            c.make(sub + "/data.plist");
        }
        DataHandler direct(plain);
        const QStringList directTitles = titlesOf(load(direct));
        const std::string directLog = lastLog;

        DataHandler(ahead).readAhead();
        DataHandler later(ahead);
        EXPECT_EQ(titlesOf(load(later)), directTitles);
        auto samePlace = [&](QString s) {
            return s.replace(ahead, plain);
        };
        EXPECT_EQ(samePlace(QString::fromStdString(lastLog)).toStdString(), directLog);
        EXPECT_EQ(later.foundUnreadableFile(), direct.foundUnreadableFile());
        EXPECT_EQ(later.needsSave(), direct.needsSave());
        EXPECT_EQ(later.changedOnDisk(), direct.changedOnDisk());
        ASSERT_EQ(bool(later.startupNotice()), bool(direct.startupNotice()));
        if (direct.startupNotice()) {
            EXPECT_EQ(samePlace(later.startupNotice()->informativeText),
                      direct.startupNotice()->informativeText);
        }
        EXPECT_EQ(asideCopies(ahead).size(), asideCopies(plain).size());
    }

    // Another file's load leaves it; the next load of its own file reads the file anew.
    const QString mine = dir.path() + "/mine", other = dir.path() + "/other";
    for (const QString &sub : {mine, other}) {
        QDir().mkpath(sub);
        writeAll(sub + "/data.plist", array(record(QFileInfo(sub).fileName().toUtf8())));
    }
    DataHandler(mine).readAhead();
    DataHandler otherHandler(other);
    EXPECT_EQ(titlesOf(load(otherHandler)), QStringList{"other"});
    DataHandler first(mine);
    EXPECT_EQ(titlesOf(load(first)), QStringList{"mine"});
    ASSERT_TRUE(save(first, sampleList(2, "t")));
    DataHandler second(mine);
    EXPECT_EQ(titlesOf(load(second)), QStringList({"t1", "t2"}));
}
