/*
 * Turns Bookmarks into bytes, as HTML or in the data file's format, and writes them to a path
 * atomically. In the HTML each Bookmark is a link for browsers that also carries a Base64 copy of
 * its record, which the import prefers to the visible attributes. iTunes, mail and vCard Bookmarks
 * are held back and written last, in a folder of their own with their stored values spelled out.
 */
#include "transfer/BookmarkExport.h"

#include "platform/PosixFile.h"
#include "store/DataHandler.h"

#include <QUrl>

namespace {

QString escaped(const QString &text) {
    return text.toHtmlEscaped();
}

bool isOwnKind(const Bookmark &b) {
    return b.stringEquals(BookmarkKey::type, BookmarkKind::iTunes) ||
           b.stringEquals(BookmarkKey::type, BookmarkKind::mail) ||
           b.stringEquals(BookmarkKey::type, BookmarkKind::vCard);
}

// Where a browser can take the Bookmark: web pages as they are, everything on
// disk as a file:// link, the rest by its path when that is a URL at all.
QString href(const Bookmark &b) {
    // Without a path this goes on with an empty string, which ends as about:blank unless the
    // Bookmark is a website.
    const QString path = b.path().value_or(QString());
    // Browsers store an address with <, > or spaces percent-encoded; so does the file.
    if (b.stringEquals(BookmarkKey::type, BookmarkKind::website)) {
        const QUrl url(path);
        return url.isValid() ? QString::fromUtf8(url.toEncoded()) : path;
    }
    if (path.startsWith(u'/'))
        return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    const QUrl url(path);
    // A relative path such as notes.txt is a valid QUrl too, so a scheme is asked for as well.
    if (url.isValid() && !url.scheme().isEmpty())
        return path;
    return QStringLiteral("about:blank");
}

// The stored strings and numbers, for a reader of the file to see.
QString storedValues(const Bookmark &b) {
    QStringList parts;
    for (const auto &[key, value] : b.entries()) {
        if (value.is(PlistValue::Type::String))
            parts << key + QStringLiteral(": ") + value.string();
        else if (value.is(PlistValue::Type::Integer))
            parts << key + QStringLiteral(": ") + QString::number(value.toInt64());
    }
    return parts.join(QStringLiteral("; "));
}

void link(QByteArray &out, const Bookmark &b, const char *indent) {
    out += indent;
    out += "<DT><A HREF=\"";
    out += escaped(href(b)).toUtf8();
    out += '"';
    if (const std::optional<QDateTime> date = b.date()) {
        out += " ADD_DATE=\"";
        out += QByteArray::number(date->toSecsSinceEpoch());
        out += '"';
    }
    out += ' ';
    out += BookmarkExport::recordAttribute;
    out += "=\"";
    // Base64 holds no quote, < or &, so it needs no escaping here. The record is serialized as a
    // list of one, which is the size the import insists on.
    out += DataHandler::serialize({std::make_shared<Bookmark>(b)}).toBase64();
    out += "\">";
    const QString title = b.title().value_or(QString());
    // An empty title would leave the link with no text to click, so the address stands in.
    out += escaped(title.isEmpty() ? href(b) : title).toUtf8();
    out += "</A>\n";
    if (isOwnKind(b)) {
        out += indent;
        out += "<DD>";
        out += escaped(storedValues(b)).toUtf8();
        out += '\n';
    }
}

} // namespace

QByteArray BookmarkExport::toHtml(const BookmarkList &bookmarks) {
    QByteArray out;
    out.reserve(256 + bookmarks.size() * 1024);
    out += "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
           "<TITLE>Bookmarks</TITLE>\n"
           "<H1>Bookmarks</H1>\n"
           "<DL><p>\n";
    BookmarkList others;
    for (const BookmarkRef &b : bookmarks) {
        if (isOwnKind(*b))
            others.append(b);
        else
            link(out, *b, "    ");
    }
    if (!others.isEmpty()) {
        out += "    <DT><H3>" + escaped(otherFolder).toUtf8() + "</H3>\n    <DL><p>\n";
        for (const BookmarkRef &b : others)
            link(out, *b, "        ");
        out += "    </DL><p>\n";
    }
    out += "</DL><p>\n";
    return out;
}

bool BookmarkExport::writeFile(const QString &path, const BookmarkList &bookmarks, QString *error) {
    const QByteArray bytes = path.endsWith(QStringLiteral(".plist"), Qt::CaseInsensitive)
                                 ? DataHandler::serialize(bookmarks)
                                 : toHtml(bookmarks);
    return PosixFile::writeAtomically(path, bytes, error);
}
