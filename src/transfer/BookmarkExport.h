#pragma once

#include "store/Bookmark.h"

#include <QByteArray>
#include <QString>

// The list for other programs: a bookmark HTML file that browsers import, or
// the data file's own format.
class BookmarkExport {
public:
    // Every link carries its whole record in an attribute browsers ignore, so
    // reading the file back gives every kind back as it was.
    static inline const char *recordAttribute = "DATA-VESK";
    static inline const QString otherFolder = QStringLiteral("Tracks, mails and contacts");

    static QByteArray toHtml(const BookmarkList &bookmarks);
    // A path ending in .plist gets the data file's format, any other HTML.
    static bool writeFile(const QString &path, const BookmarkList &bookmarks, QString *error);
};
