/*
 * Checks bringing bookmarks in from browser files and writing them out. The importer tells HTML
 * exports, Chromium JSON, property lists and Firefox's SQLite database apart and returns a list of
 * Bookmarks, or no value and an error text when it refuses the input; addTo then puts such a list
 * into an ArrayHandler, dropping duplicates and giving out IDs. Export is tested by reading its
 * own output back. The fixture fixes the clock, because a bookmark without a date of its own is
 * stamped with the current time.
 */
#include "transfer/BookmarkExport.h"
#include "transfer/BookmarkImport.h"

#include "platform/Clock.h"
#include "store/ArrayHandler.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The importer needs this line to take HTML as a bookmark file: an ordinary page with a link and
// no such line is refused further down.
const QByteArray doctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
const QDateTime fixedNow = QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc());

struct Seen {
    QString title;
    QString path;
    friend bool operator==(const Seen &, const Seen &) = default;
};

// GoogleTest finds this by argument lookup when a comparison fails. The title is cut because one
// case compares titles of the greatest length the importer allows.
void PrintTo(const Seen &s, std::ostream *os) {
    *os << "{" << s.title.left(60).toStdString() << ", " << s.path.toStdString() << "}";
}

std::vector<Seen> seen(const QList<Bookmark> &list) {
    std::vector<Seen> out;
    for (const Bookmark &b : list)
        out.push_back({b.title().value_or("<none>"), b.path().value_or("<none>")});
    return out;
}

// The count of 3 and the date in 2011 differ from what an import without such data gives, 0 and
// the fixed time, so a round trip that loses them fails.
Bookmark make(const QString &type, const QString &title, const QString &path, qint32 id) {
    Bookmark b;
    b.setString(BookmarkKey::type, type);
    b.setString(BookmarkKey::path, path);
    b.setString(BookmarkKey::title, title);
    b.setInteger(BookmarkKey::counter, 3);
    b.setDate(BookmarkKey::date, QDateTime::fromSecsSinceEpoch(1300000000, QTimeZone::utc()));
    b.setInteger(BookmarkKey::id, id);
    return b;
}

class BookmarkTransferTest : public testing::Test {
protected:
    void SetUp() override {
        Clock::setSourceForTesting([] { return fixedNow; });
    }
    // The time source outlives the fixture object, so without this later tests in the same process
    // would still get the fixed time.
    void TearDown() override { Clock::setSourceForTesting(nullptr); }
};

} // namespace

TEST_F(BookmarkTransferTest, HtmlFilesGiveTheirWebPagesOnly) {
    const QByteArray hugeTitle(10 * 1024 * 1024, 'x');
    struct Case {
        const char *name;
        QByteArray body;
        std::vector<Seen> expected;
    } cases[] = {
        {"browser export with folders",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
         "<DL><p>\n<DT><H3 ADD_DATE=\"1\">Bar</H3>\n<DL><p>\n"
         "<DT><A HREF=\"https://a.example/\" ADD_DATE=\"1600000000\" ICON=\"data:x\">A &amp; "
         "&#x42; &lt;b&gt;</A>\n</DL><p>\n<DT><a href='http://b.example/?q=1&amp;r=2'>B</a>\n"
         "</DL>",
         {{"A & B <b>", "https://a.example/"}, {"B", "http://b.example/?q=1&r=2"}}},
        {"unclosed anchors end at the next item",
         "<DL><DT><A HREF=\"https://a.example/\">A\n<DT><A HREF=\"https://b.example/\">B",
         {{"A", "https://a.example/"}, {"B", "https://b.example/"}}},
        {"markup and scripts in a title are text, not tags",
         "<DT><A HREF=\"https://a.example/\"><script>alert(1)</script>Hi <b>there</b></A>",
         {{"alert(1)Hi there", "https://a.example/"}}},
        {"links that would run or mean nothing here are left out",
         "<DT><A HREF=\"javascript:alert(1)\">J</A><DT><A HREF=\" JavaScript:x\">J2</A>"
         "<DT><A HREF=\"data:text/html,<b>\">D</A><DT><A HREF=\"place:sort=8\">P</A>"
         "<DT><A HREF=\"https://ok.example/\">OK</A>",
         {{"OK", "https://ok.example/"}}},
        {"no title shows the address, line breaks become spaces",
         "<DT><A HREF=\"https://a.example/\"></A><DT><A HREF=\"https://b.example/\">two\nlines</A>",
         {{"https://a.example/", "https://a.example/"}, {"two lines", "https://b.example/"}}},
        {"a 10 MB title is cut",
         "<DT><A HREF=\"https://a.example/\">" + hugeTitle + "</A>",
         {{QString(BookmarkImport::maxTitleLength, u'x'), "https://a.example/"}}},
        {"an address that never ends is no address",
         "<DT><A HREF=\"https://a.example/>A</A>\n<DT><A HREF=\"https://b.example/\">B</A>",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // An empty list still counts as success: the last case holds no usable link but is a
        // bookmark file, so a value must come back.
        const std::optional<QList<Bookmark>> got =
            BookmarkImport::readBytes(doctype + c.body, &error);
        ASSERT_TRUE(got) << error.toStdString();
        // In the last case the open quote runs on to the quote that starts the second address.
        // That swallows the second anchor, so neither link comes out.
        EXPECT_EQ(seen(*got), c.expected);
        for (const Bookmark &b : *got) {
            EXPECT_EQ(b.type(), BookmarkKind::website);
            EXPECT_FALSE(b.contains(BookmarkKey::program));
            EXPECT_EQ(b.counter(), 0);
        }
    }
}

TEST_F(BookmarkTransferTest, DatesComeFromTheSourceOrAreNow) {
    QString error;
    const auto got = BookmarkImport::readBytes(
        doctype + "<DT><A HREF=\"https://a.example/\" ADD_DATE=\"1600000000\">A</A>"
                  "<DT><A HREF=\"https://b.example/\" ADD_DATE=\"1600000000000000\">B</A>"
                  "<DT><A HREF=\"https://c.example/\">C</A>",
        &error);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 3);
    EXPECT_EQ(got->at(0).date()->toSecsSinceEpoch(), 1600000000);
    // A 16-digit ADD_DATE is taken as microseconds: 1600000000000000 / 1000000 is the same moment
    // as the first link's seconds.
    EXPECT_EQ(got->at(1).date()->toSecsSinceEpoch(), 1600000000);
    EXPECT_EQ(got->at(2).date(), fixedNow);
}

TEST_F(BookmarkTransferTest, ChromiumJsonInFolderOrder) {
    // F's link stands between A and C, so folders are entered where they occur rather than put off
    // to the end. The date counts microseconds from 1601: 13253932800 seconds less the 11644473600
    // between 1601 and 1970 is 1609459200, the start of 2021.
    const QByteArray json = R"json({"checksum":"x","roots":{
        "bookmark_bar":{"type":"folder","children":[
            {"type":"url","name":"A","url":"https://a.example/","date_added":"13253932800000000"},
            {"type":"folder","name":"F","children":[
                {"type":"url","name":"<b>B</b>","url":"https://b.example/"},
                {"type":"url","name":"J","url":"javascript:alert(1)"}]}]},
        "other":{"type":"folder","children":[{"type":"url","name":"C","url":"http://c.example/"}]},
        "synced":{"type":"folder","children":[]}},"version":1})json";
    QString error;
    const auto got = BookmarkImport::readBytes(json, &error);
    ASSERT_TRUE(got) << error.toStdString();
    // A JSON name is plain text, so the tags in B's name stay, where the HTML reader drops them.
    // The javascript link is left out here too.
    EXPECT_EQ(seen(*got), (std::vector<Seen>{{"A", "https://a.example/"},
                                             {"<b>B</b>", "https://b.example/"},
                                             {"C", "http://c.example/"}}));
    EXPECT_EQ(got->at(0).string(BookmarkKey::program), "chrome");
    // 13253932800000000 µs after 1601 is 2021-01-01.
    EXPECT_EQ(got->at(0).date(), QDateTime(QDate(2021, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(got->at(1).date(), fixedNow);
}

TEST_F(BookmarkTransferTest, ForeignOrBrokenFilesAreRefusedWithAReason) {
    const std::pair<const char *, QByteArray> cases[] = {
        {"plain HTML", "<html><body><a href=\"https://a.example/\">A</a></body></html>"},
        {"JSON of another kind", R"({"name":"x"})"},
        {"broken JSON", R"({"roots":{"bookmark_bar":)"},
        {"broken plist", "<?xml version=\"1.0\"?><plist><array><dict><key>t"},
        {"a plist that is no list", "<?xml version=\"1.0\"?><plist><dict></dict></plist>"},
        {"empty", ""},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        // A new string for each case, so a message left by the one before cannot hide a refusal
        // without a reason.
        QString error;
        EXPECT_FALSE(BookmarkImport::readBytes(bytes, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    EXPECT_FALSE(BookmarkImport::readFile("/nonexistent/bookmarks.html", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(BookmarkTransferTest, OwnExportReadBackGivesEveryKindAsItWas) {
    // Title and path hold characters HTML must escape, and the mailbox and server have no place in
    // a plain link, so this one asks the most of the round trip.
    Bookmark mail = make(BookmarkKind::mail, "Re: <hi> & \"you\"", "<id@example.org>", 4);
    mail.setString(BookmarkKey::mailbox, "INBOX");
    mail.setString(BookmarkKey::mailserver, "imap://me@example.org");
    Bookmark web = make(BookmarkKind::website, "Web", "https://w.example/?a=1&b=2", 1);
    web.setString(BookmarkKey::program, "firefox");
    const BookmarkList list = {
        std::make_shared<Bookmark>(web),
        std::make_shared<Bookmark>(make(BookmarkKind::file, "f", "/tmp/a file.txt", 2)),
        std::make_shared<Bookmark>(make(BookmarkKind::folder, "d", "/tmp", 3)),
        std::make_shared<Bookmark>(mail),
        std::make_shared<Bookmark>(make(BookmarkKind::iTunes, "Song", "Artist - Song", 5)),
        std::make_shared<Bookmark>(make(BookmarkKind::vCard, "Ann", "ann@example.org", 6)),
        std::make_shared<Bookmark>(make(BookmarkKind::app, "App", "/usr/bin/true", 7)),
    };
    const QByteArray html = BookmarkExport::toHtml(list);
    EXPECT_TRUE(html.contains("HREF=\"file:///tmp/a%20file.txt\""));
    EXPECT_TRUE(html.contains("HREF=\"https://w.example/?a=1&amp;b=2\""));
    EXPECT_TRUE(html.contains("<H3>Tracks, mails and contacts</H3>"));
    EXPECT_TRUE(html.contains("mailbox: INBOX"));
    QString error;
    const auto back = BookmarkImport::readBytes(html, &error);
    ASSERT_TRUE(back) << error.toStdString();
    // Web page, file, folder and app can be written as links; the track, mail and contact go under
    // the heading checked above. So the app, index 6, moves ahead of 3, 4 and 5.
    QList<Bookmark> expected;
    // The folder of its own comes last.
    for (int i : {0, 1, 2, 6, 3, 4, 5})
        expected << *list.at(i);
    // Compares whole bookmarks, so IDs, dates, counts and the mail's own keys must survive as
    // well.
    EXPECT_EQ(*back, expected);

    QTemporaryDir dir;
    const QString plist = dir.path() + "/out.plist";
    ASSERT_TRUE(BookmarkExport::writeFile(plist, list, &error));
    const auto fromPlist = BookmarkImport::readFile(plist, &error);
    ASSERT_TRUE(fromPlist);
    EXPECT_EQ(fromPlist->size(), list.size());
    // The property list keeps the list's order, so the mail is still at index 3.
    EXPECT_EQ(fromPlist->at(3), mail);
}

TEST_F(BookmarkTransferTest, AddingSkipsDuplicatesAndGivesFreeIDs) {
    QTemporaryDir dir;
    ArrayHandler list{DataHandler(dir.path())};
    list.appendContent(make(BookmarkKind::website, "A", "https://a.example/", 1));
    // The first matches the stored A, and the third the B added just before it, so duplicates are
    // also sought among the incoming ones. C is new but its ID 1 is taken; B comes with 0, which
    // is no ID. They get 3 and 2.
    const QList<Bookmark> incoming = {
        make(BookmarkKind::website, "A", "https://a.example/", 0),
        make(BookmarkKind::website, "B", "https://b.example/", 0),
        make(BookmarkKind::website, "B", "https://b.example/", 0),
        make(BookmarkKind::website, "C", "https://c.example/", 1),
    };
    BookmarkImport::Summary s = BookmarkImport::addTo(list, incoming);
    EXPECT_EQ(s.added, 2);
    EXPECT_EQ(s.skipped, 2);
    EXPECT_EQ(BookmarkImport::describe(s), "2 bookmarks added, 2 already there and skipped.");
    ASSERT_EQ(list.getUpdate().size(), 3);
    EXPECT_EQ(list.getItemByTitle("B")->id(), 2);
    EXPECT_EQ(list.getItemByTitle("C")->id(), 3);
    EXPECT_TRUE(list.hasChanged());
    s = BookmarkImport::addTo(list, incoming);
    EXPECT_EQ(s.added, 0);
    EXPECT_EQ(s.skipped, 4);
}

TEST_F(BookmarkTransferTest, FirefoxPlacesAreReadFromACopyWithTheJournal) {
    QTemporaryDir dir;
    const QString places = dir.path() + "/places.sqlite";
    {
        // The block makes db and q go away before removeDatabase below, which must not run while
        // objects still use the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(places);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *sql : {
                 "PRAGMA journal_mode=WAL",
                 "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)",
                 "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, "
                 "parent INTEGER, position INTEGER, title TEXT, dateAdded INTEGER)",
                 "INSERT INTO moz_places VALUES (1, 'https://a.example/'), (2, 'place:x'), "
                 "(3, 'https://b.example/')",
                 "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, 'menu', 0), "
                 "(2, 1, 1, 1, 0, 'A', 1600000000000000), (3, 1, 2, 1, 1, 'Smart', 0), "
                 "(4, 1, 3, 1, 2, 'B', 1600000000000000)",
             })
            ASSERT_TRUE(q.exec(sql)) << sql;
        // Still open, as in a running Firefox: the rows sit in the -wal file.
        ASSERT_TRUE(QFile::exists(places + "-wal"));
        QString error;
        const auto got = BookmarkImport::readFile(places, &error);
        ASSERT_TRUE(got) << error.toStdString();
        // The menu is a folder without an address and Smart points to a place: query, so two of
        // the four rows remain.
        EXPECT_EQ(seen(*got),
                  (std::vector<Seen>{{"A", "https://a.example/"}, {"B", "https://b.example/"}}));
        EXPECT_EQ(got->at(0).string(BookmarkKey::program), "firefox");
        EXPECT_EQ(got->at(0).date()->toSecsSinceEpoch(), 1600000000);
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
    QString error;
    // A missing database is a failure with no value, not an empty list.
    EXPECT_FALSE(BookmarkImport::fromPlaces(dir.path() + "/none.sqlite", &error));
}
