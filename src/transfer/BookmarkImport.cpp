/*
 * Reads Bookmarks out of browsers' files or the program's own, and merges them into the live list
 * as a separate step. readSource turns a source word into a path, readFile sends SQLite databases
 * to fromPlaces, and readBytes picks a parser for other contents from their first bytes. Web links
 * pass isWebPage and are built by website, so their titles are cleaned alike, while the program's
 * own records are taken whole. The list changes only in addTo, which drops duplicates, settles IDs
 * and replaces the list once.
 */
#include "transfer/BookmarkImport.h"

#include "platform/Clock.h"
#include "platform/PosixFile.h"
#include "store/ArrayHandler.h"
#include "store/DataHandler.h"
#include "transfer/BookmarkExport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

const QString programFirefox = QStringLiteral("firefox");
const QString programChrome = QStringLiteral("chrome");

// C0 and C1 controls; cheaper than asking for the category of every unit.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

// Only pages a browser shows are imported: a javascript: or data: link would
// run or carry content when chosen, and place: or chrome: ones mean nothing
// outside their browser.
bool isWebPage(const QString &url) {
    // What no address holds: the sign of a broken file's run-on attribute.
    for (QChar c : url) {
        if (c.isSpace() || c == u'<' || c == u'>' || c == u'"' || isControl(c))
            return false;
    }
    // No colon means a relative address, and a colon at the very start leaves the scheme empty;
    // both are refused.
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0)
        return false;
    const QString scheme = url.left(colon).toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("ftp");
}

// Line breaks and other control characters would break a menu row.
QString cleanTitle(QString title) {
    // The cut comes before the loop and simplified(), so a title of megabytes costs no more than
    // one of 1000 units.
    if (title.size() > BookmarkImport::maxTitleLength)
        title.truncate(BookmarkImport::maxTitleLength);
    for (QChar &c : title) {
        // A space instead of nothing keeps the words apart; simplified() then folds runs and trims
        // the ends, so "a", line break, tab, "b" becomes "a b".
        if (isControl(c))
            c = u' ';
    }
    return title.simplified();
}

// 1700000000000 is above the bound and is divided once, 1700000000000000 twice, and both give
// 1700000000. Zero and negative numbers become the current time, and so does text that is no
// number, since toLongLong gives 0 for it.
QDateTime fromSeconds(qint64 seconds) {
    // Some writers give milliseconds or microseconds under the same name.
    while (seconds > 100'000'000'000LL)
        seconds /= 1000;
    if (seconds <= 0)
        return Clock::now();
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

// No ID is set here; addTo gives one when the Bookmark joins the list.
Bookmark website(const QString &title, const QString &url, const QDateTime &date,
                 const QString &program) {
    Bookmark b;
    b.setString(BookmarkKey::type, BookmarkKind::website);
    b.setString(BookmarkKey::path, url);
    const QString shown = cleanTitle(title);
    // A title of nothing but blanks and control characters is empty by now, and a menu row needs
    // some text.
    b.setString(BookmarkKey::title, shown.isEmpty() ? url : shown);
    b.setInteger(BookmarkKey::counter, 0);
    b.setDate(BookmarkKey::date, date);
    if (!program.isEmpty())
        b.setString(BookmarkKey::program, program);
    return b;
}

// A tiny, forgiving reader of bookmark HTML: it looks for <A ...>text</A> and
// does not care for the rest, since every writer nests lists differently and
// some never close a tag.
class HtmlScanner {
public:
    explicit HtmlScanner(QByteArrayView bytes) : s(bytes) {}

    std::optional<QList<Bookmark>> run(QString *error) {
        if (!looksLikeBookmarks()) {
            *error = QStringLiteral("it is not a bookmark HTML file");
            return std::nullopt;
        }
        QList<Bookmark> out;
        qsizetype i = 0;
        while ((i = s.indexOf('<', i)) >= 0) {
            // The white space after the letter is required so that tags such as <ABBR> or
            // <ADDRESS> are not taken for links.
            if (i + 2 < s.size() && (s[i + 1] == 'a' || s[i + 1] == 'A') && isSpace(s[i + 2])) {
                // The position returned lies past this tag's <, so the loop moves forward even
                // over a tag that never ends.
                i = anchor(i + 2, out);
            } else {
                ++i;
            }
        }
        return out;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // Whether the text at i starts with tag, letters in either case.
    bool startsWith(qsizetype i, QByteArrayView tag) const {
        if (s.size() - i < tag.size())
            return false;
        for (qsizetype k = 0; k < tag.size(); ++k) {
            // Only the scanned text is raised to capitals, so the tags passed in must already be
            // written in them.
            char c = s[i + k];
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            if (c != tag[k])
                return false;
        }
        return true;
    }

    bool looksLikeBookmarks() const {
        // The doctype is searched for in the first 4096 bytes, not expected at the very start, so
        // a byte order mark or blank lines before it do no harm.
        const QByteArray head =
            s.first(std::min<qsizetype>(4096, s.size())).toByteArray().toLower();
        return head.contains("<!doctype netscape-bookmark-file-1>");
    }

    // Reads the attributes from i to the tag's end; gives the position after it.
    qsizetype attributes(qsizetype i, QHash<QByteArray, QString> &attrs) const {
        const qsizetype n = s.size();
        while (i < n) {
            while (i < n && isSpace(s[i]))
                ++i;
            if (i >= n || s[i] == '>')
                return i + 1;
            const qsizetype nameStart = i;
            while (i < n && !isSpace(s[i]) && s[i] != '=' && s[i] != '>')
                ++i;
            // Raised to capitals so that href and HREF land under one key; the names compared
            // below are in capitals for that reason, recordAttribute included. When a name comes
            // twice, the later value wins.
            const QByteArray name = s.sliced(nameStart, i - nameStart).toByteArray().toUpper();
            if (i < n && s[i] == '=') {
                ++i;
                qsizetype valueStart = i, valueEnd;
                if (i < n && (s[i] == '"' || s[i] == '\'')) {
                    const char quote = s[i];
                    valueStart = ++i;
                    // A quoted value may hold blanks and >, so only the quote that opened it ends
                    // it, or the end of the data if that quote never comes.
                    while (i < n && s[i] != quote)
                        ++i;
                    valueEnd = i;
                    if (i < n)
                        ++i;
                } else {
                    while (i < n && !isSpace(s[i]) && s[i] != '>')
                        ++i;
                    valueEnd = i;
                }
                // Icons run to kilobytes a link; only what a Bookmark takes is decoded.
                if (name == "HREF" || name == "ADD_DATE" || name == BookmarkExport::recordAttribute)
                    attrs.insert(name, decode(s.sliced(valueStart, valueEnd - valueStart)));
            } else if (name.isEmpty()) {
                ++i;
            }
        }
        return n;
    }

    qsizetype anchor(qsizetype i, QList<Bookmark> &out) const {
        QHash<QByteArray, QString> attrs;
        i = attributes(i, attrs);
        // The text runs to </A>, or to the next list item of a file that never closes it.
        qsizetype end = i;
        // end is where the text stops and resume is where run goes on. The size of the data serves
        // as the mark for no end found.
        qsizetype resume = s.size();
        for (qsizetype j = i; (j = s.indexOf('<', j)) >= 0; ++j) {
            if (startsWith(j, "</A>")) {
                end = j;
                resume = j + 4;
                break;
            }
            if (startsWith(j, "<DT") || startsWith(j, "<DL") || startsWith(j, "</DL") ||
                startsWith(j, "<A ") || startsWith(j, "<H3")) {
                // The tag found is left for run to read: in <A HREF="x">One<DT><A HREF="y">Two</A>
                // the first text is One, and the second link is still seen.
                end = resume = j;
                break;
            }
        }
        // This also holds when </A> is the last thing in the data. The text then takes in that
        // tag, and text() drops it again.
        if (resume == s.size())
            end = s.size();
        const QString record = attrs.value(BookmarkExport::recordAttribute);
        if (!record.isEmpty()) {
            // Our own export: the record as it was stored.
            const std::optional<BookmarkList> own =
                DataHandler::parse(QByteArray::fromBase64(record.toLatin1()), nullptr);
            // A record taken here does not go through isWebPage, which is how files, mails and
            // contacts come back too. One that does not parse, or does not hold exactly one
            // Bookmark, falls through to HREF and the visible title.
            if (own && own->size() == 1) {
                out.append(*own->constFirst());
                return resume;
            }
        }
        const QString url = attrs.value("HREF").trimmed();
        // A link without ADD_DATE gives 0 here, which fromSeconds turns into the current time.
        if (isWebPage(url))
            out.append(website(text(i, end), url, fromSeconds(attrs.value("ADD_DATE").toLongLong()),
                               QString()));
        return resume;
    }

    // The text between positions, tags dropped and entities decoded.
    QString text(qsizetype from, qsizetype to) const {
        // Only the start of a huge title is kept; read no more of it than that.
        const qsizetype limit = from + 8 * BookmarkImport::maxTitleLength;
        // The bytes are gathered first and decoded together, since one character can take several
        // bytes in UTF-8. The limit of 8000 bytes counts the tags between them too.
        QByteArray plain;
        bool inTag = false;
        for (qsizetype i = from; i < to && i < limit; ++i) {
            const char c = s[i];
            if (c == '<')
                inTag = true;
            else if (c == '>' && inTag)
                inTag = false;
            else if (!inTag)
                plain += c;
        }
        return decode(plain);
    }

    // Entities are decoded in a single pass: &amp;lt; gives &lt; and not <, because i jumps to the
    // semicolon of the entity just handled and what was written is not read again.
    static QString decode(QByteArrayView raw) {
        const QString t = QString::fromUtf8(raw);
        if (!t.contains(u'&'))
            return t;
        QString out;
        out.reserve(t.size());
        for (qsizetype i = 0; i < t.size(); ++i) {
            const qsizetype semi = t.at(i) == u'&' ? t.indexOf(u';', i) : -1;
            // An & with no semicolon close by is plain text, as in "R & D". Up to nine characters
            // may stand between the two, enough for &#x10FFFF; with its eight.
            if (semi < 0 || semi - i > 10) {
                out += t.at(i);
                continue;
            }
            const QString name = t.mid(i + 1, semi - i - 1);
            char32_t code = 0;
            if (name == QLatin1String("amp"))
                code = '&';
            else if (name == QLatin1String("lt"))
                code = '<';
            else if (name == QLatin1String("gt"))
                code = '>';
            else if (name == QLatin1String("quot"))
                code = '"';
            else if (name == QLatin1String("apos"))
                code = '\'';
            else if (name == QLatin1String("nbsp"))
                code = 0xa0;
            else if (name.startsWith(u'#')) {
                bool ok = false;
                const uint n = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                                   ? name.mid(2).toUInt(&ok, 16)
                                   : name.mid(1).toUInt(&ok, 10);
                // Zero, surrogates and numbers above 0x10ffff are no characters to show. They
                // leave code at 0, so &#xD800; stays in the text as it was written.
                if (ok && n > 0 && n <= 0x10ffff && (n < 0xd800 || n > 0xdfff))
                    code = n;
            }
            if (code == 0) {
                out += t.at(i);
                continue;
            }
            out += QString::fromUcs4(&code, 1);
            i = semi;
        }
        return out;
    }

    QByteArrayView s;
};

QDateTime fromChromeTime(const QString &microsSince1601) {
    // The seconds from 1601 to 1970. For 13344473600000000 the sum is 13344473600 - 11644473600 =
    // 1700000000. A moment at or before 1970 comes out as zero or less, which fromSeconds turns
    // into the current time.
    constexpr qint64 epochDelta = 11644473600LL;
    bool ok = false;
    const qint64 micros = microsSince1601.toLongLong(&ok);
    if (!ok || micros <= 0)
        return Clock::now();
    return fromSeconds(micros / 1000000 - epochDelta);
}

} // namespace

std::optional<QList<Bookmark>> BookmarkImport::fromHtml(QByteArrayView bytes, QString *error) {
    return HtmlScanner(bytes).run(error);
}

std::optional<QList<Bookmark>> BookmarkImport::fromChromiumJson(QByteArrayView bytes,
                                                                QString *error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &parseError);
    // A document that failed to parse gives an empty object here, so the lookup can come before
    // the check, and one test covers bad JSON and JSON of another kind.
    const QJsonObject roots = doc.object().value(QLatin1String("roots")).toObject();
    if (!doc.isObject() || roots.isEmpty()) {
        *error = parseError.error != QJsonParseError::NoError
                     ? QStringLiteral("it is not valid JSON (%1)").arg(parseError.errorString())
                     : QStringLiteral("it is not a browser's Bookmarks file");
        return std::nullopt;
    }
    QList<Bookmark> out;
    // Depth first without recursion: a hostile file may nest folders deeply.
    std::vector<QJsonObject> stack;
    for (const char *root : {"bookmark_bar", "other", "synced"})
        stack.push_back(roots.value(QLatin1String(root)).toObject());
    // The stack is taken from its back, so this puts bookmark_bar on top. Children are pushed last
    // to first for the same reason, and the result keeps the file's order. A root that is absent
    // is an empty object and adds nothing.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        const QJsonObject node = stack.back();
        stack.pop_back();
        const QString type = node.value(QLatin1String("type")).toString();
        if (type == QLatin1String("url")) {
            const QString url = node.value(QLatin1String("url")).toString().trimmed();
            if (isWebPage(url))
                out.append(
                    website(node.value(QLatin1String("name")).toString(), url,
                            fromChromeTime(node.value(QLatin1String("date_added")).toString()),
                            programChrome));
            continue;
        }
        // Whatever is not a url is treated as a folder; a node without children simply pushes
        // nothing.
        const QJsonArray children = node.value(QLatin1String("children")).toArray();
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            stack.push_back(children.at(i).toObject());
    }
    return out;
}

std::optional<QList<Bookmark>> BookmarkImport::fromPlaces(const QString &placesFile,
                                                          QString *error) {
    if (!QFileInfo(placesFile).isFile()) {
        *error = QStringLiteral("%1 does not exist").arg(placesFile);
        return std::nullopt;
    }
    // Firefox keeps the file open and recent changes in the -wal journal: a copy of
    // both is the whole store without touching Firefox's lock.
    QTemporaryDir copyDir;
    const QString copy = copyDir.path() + QStringLiteral("/places.sqlite");
    if (!copyDir.isValid() || !QFile::copy(placesFile, copy)) {
        *error = QStringLiteral("%1 cannot be copied").arg(placesFile);
        return std::nullopt;
    }
    // SQLite looks for the journal under the database's own name plus -wal, so the copy must be
    // named after the copied file and lie beside it.
    if (QFileInfo::exists(placesFile + QStringLiteral("-wal")))
        QFile::copy(placesFile + QStringLiteral("-wal"), copy + QStringLiteral("-wal"));

    // addDatabase replaces a connection of the same name, so each call uses a fresh one.
    const QString connection = QUuid::createUuid().toString();
    std::optional<QList<Bookmark>> result;
    {
        // db and query live in this block so that both are gone before removeDatabase, which Qt
        // requires to find the connection out of use. The result is declared outside to outlast
        // them.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(copy);
        QSqlQuery query(db);
        if (!db.isValid()) {
            *error = QStringLiteral("Qt's SQLite driver is not installed");
        } else if (!db.open()) {
            *error = QStringLiteral("it cannot be opened (%1)").arg(db.lastError().text());
        } else if (!query.exec(
                       QStringLiteral("SELECT b.title, p.url, b.dateAdded FROM moz_bookmarks b "
                                      "JOIN moz_places p ON p.id = b.fk WHERE b.type = 1 "
                                      "ORDER BY b.parent, b.position"))) {
            *error =
                QStringLiteral("it holds no Firefox bookmarks (%1)").arg(query.lastError().text());
        } else {
            QList<Bookmark> out;
            while (query.next()) {
                // A NULL title reads as an empty string, so website shows the address instead.
                // Firefox counts dateAdded in microseconds, which fromSeconds divides down.
                const QString url = query.value(1).toString();
                if (isWebPage(url))
                    out.append(website(query.value(0).toString(), url,
                                       fromSeconds(query.value(2).toLongLong()), programFirefox));
            }
            result = std::move(out);
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}

QString BookmarkImport::firefoxPlaces(QString *error) {
    const QString base = QDir::homePath() + QStringLiteral("/.mozilla/firefox/");
    QSettings ini(base + QStringLiteral("profiles.ini"), QSettings::IniFormat);
    QString path;
    bool relative = true;
    // The profile an installation uses wins over the one marked default.
    for (const QString &group : ini.childGroups()) {
        if (group.startsWith(QLatin1String("Install"))) {
            path = ini.value(group + QStringLiteral("/Default")).toString();
            break;
        }
    }
    // Without an Install group, or with one that names no Default, the Profile groups decide: the
    // one with Default=1 wins, otherwise the first that has a path.
    if (path.isEmpty()) {
        QString first;
        for (const QString &group : ini.childGroups()) {
            if (!group.startsWith(QLatin1String("Profile")))
                continue;
            const QString p = ini.value(group + QStringLiteral("/Path")).toString();
            // A profile that does not say is taken as relative to the folder of profiles.ini.
            const bool rel = ini.value(group + QStringLiteral("/IsRelative"), 1).toInt() != 0;
            if (first.isEmpty()) {
                first = p;
                relative = rel;
            }
            if (ini.value(group + QStringLiteral("/Default")).toInt() == 1) {
                path = p;
                relative = rel;
                break;
            }
        }
        if (path.isEmpty())
            path = first;
    } else {
        // Nothing but the path itself is read from an Install group, so its first character
        // decides: abc.default is looked up under base, /srv/abc is used as it stands.
        relative = !path.startsWith(u'/');
    }
    if (path.isEmpty()) {
        *error = QStringLiteral("no Firefox profile was found in %1").arg(base);
        return {};
    }
    // Whether the database exists is not checked here; fromPlaces does that and gives the reason.
    return (relative ? base + path : path) + QStringLiteral("/places.sqlite");
}

QString BookmarkImport::chromiumBookmarks(QString *error) {
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/chromium/Default/Bookmarks");
    if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("%1 does not exist").arg(file);
        return {};
    }
    return file;
}

std::optional<QList<Bookmark>> BookmarkImport::readBytes(QByteArrayView bytes, QString *error) {
    // The signatures fit well within 64 bytes, and trimming lets a file begin with blank lines.
    // Content that matches none of them goes to fromHtml, which refuses it if the bookmark doctype
    // is absent.
    const QByteArray start =
        bytes.first(std::min<qsizetype>(64, bytes.size())).toByteArray().trimmed();
    if (start.startsWith("{"))
        return fromChromiumJson(bytes, error);
    if (start.startsWith("<?xml") || start.startsWith("bplist") || start.startsWith("<plist")) {
        QString why;
        std::optional<BookmarkList> own = DataHandler::parse(bytes, &why);
        if (!own) {
            *error = QStringLiteral("it is not a Vesk data file (%1)").arg(why);
            return std::nullopt;
        }
        QList<Bookmark> out;
        out.reserve(own->size());
        for (const BookmarkRef &b : *own)
            out.append(*b);
        return out;
    }
    return fromHtml(bytes, error);
}

std::optional<QList<Bookmark>> BookmarkImport::readFile(const QString &path, QString *error) {
    // The content decides, not the name. A database is handed on by its path instead of its bytes,
    // because fromPlaces also needs the journal beside it. If the probe cannot open the file,
    // readRegularFile is still tried and its failure gives the reason.
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly) && probe.read(16).startsWith("SQLite format 3"))
        return fromPlaces(path, error);
    const std::optional<QByteArray> bytes = PosixFile::readRegularFile(path);
    if (!bytes) {
        *error = QStringLiteral("%1 cannot be read").arg(path);
        return std::nullopt;
    }
    return readBytes(*bytes, error);
}

std::optional<QList<Bookmark>> BookmarkImport::readSource(const QString &source, QString *error) {
    // The source words come before paths, so a file called firefox in the current folder has to be
    // given as ./firefox.
    if (source == QLatin1String("firefox")) {
        const QString places = firefoxPlaces(error);
        // An empty path means that firefoxPlaces has already filled in error.
        return places.isEmpty() ? std::nullopt : fromPlaces(places, error);
    }
    if (source == QLatin1String("chromium")) {
        const QString file = chromiumBookmarks(error);
        return file.isEmpty() ? std::nullopt : readFile(file, error);
    }
    return readFile(source, error);
}

BookmarkImport::Summary BookmarkImport::addTo(ArrayHandler &list,
                                              const QList<Bookmark> &bookmarks) {
    Summary summary;
    // This refers to the live list and is only read below; additions go into grown until the end.
    BookmarkList &held = list.getUpdate();
    // One pass over the list instead of one per import: 10k into 10k stays quick.
    QSet<QString> seen;
    seen.reserve(held.size() + bookmarks.size());
    // The null character keeps the two parts apart: title "ab" with path "c" and title "a" with
    // path "bc" would otherwise share a key. A Bookmark lacking either part has no key, so it
    // never counts as a duplicate and is added on each import.
    auto key = [](const Bookmark &b) -> std::optional<QString> {
        const std::optional<QString> title = b.title(), path = b.path();
        if (!title || !path)
            return std::nullopt;
        return *title + QChar(0) + *path;
    };
    for (const BookmarkRef &b : held) {
        if (const std::optional<QString> k = key(*b))
            seen.insert(*k);
    }
    QSet<qint32> ids;
    for (const BookmarkRef &b : held)
        ids.insert(b->id());
    // The search for a free ID carries on from here instead of starting over for each Bookmark.
    // With 1, 3 and the largest ID held and next at 2, three Bookmarks without IDs get 2, 4 and 5.
    qint32 next = list.nextFreeID();
    BookmarkList grown = held;
    grown.reserve(held.size() + bookmarks.size());
    for (const Bookmark &b : bookmarks) {
        const std::optional<QString> k = key(b);
        if (k && seen.contains(*k)) {
            ++summary.skipped;
            continue;
        }
        // Entered at once, so a second copy within the same import is skipped as well.
        if (k)
            seen.insert(*k);
        auto added = std::make_shared<Bookmark>(b);
        // Our own export keeps IDs; one taken here, or none, gets a new one.
        if (added->id() <= 0 || ids.contains(added->id())) {
            // Past the largest ID the lowest free one is taken, as nextFreeID does.
            while (next <= 0 || ids.contains(next))
                next = next <= 0 || next == std::numeric_limits<qint32>::max() ? 1 : next + 1;
            added->setInteger(BookmarkKey::id, next);
        }
        // IDs that were kept are entered like new ones, so a later Bookmark carrying the same ID
        // gets another.
        ids.insert(added->id());
        grown.append(std::move(added));
        ++summary.added;
    }
    // An import of nothing but duplicates leaves the list alone and spares it a replacement
    // without any change.
    if (summary.added > 0)
        list.replaceArray(grown);
    return summary;
}

// Only the number added has a singular form: 1 and 2 give "1 bookmark added, 2 already there and
// skipped."
QString BookmarkImport::describe(const Summary &summary) {
    return QStringLiteral("%1 added, %2 already there and skipped.")
        .arg(summary.added == 1 ? QStringLiteral("1 bookmark")
                                : QStringLiteral("%1 bookmarks").arg(summary.added))
        .arg(summary.skipped);
}
