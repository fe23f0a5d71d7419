#pragma once

#include "store/Bookmark.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

class ArrayHandler;

// Bookmarks from other programs: a bookmark HTML file (what browsers export),
// a Chromium-style Bookmarks JSON file, Firefox's places.sqlite, or a data
// file of our own. Each reader gives the Bookmarks, or nothing and a reason,
// and changes nothing.
class BookmarkImport {
public:
    // A title longer than this is cut: a menu row has no use for megabytes.
    static constexpr qsizetype maxTitleLength = 1000;

    // Any of the file formats, told apart by their content.
    static std::optional<QList<Bookmark>> readFile(const QString &path, QString *error);
    static std::optional<QList<Bookmark>> readBytes(QByteArrayView bytes, QString *error);

    static std::optional<QList<Bookmark>> fromHtml(QByteArrayView bytes, QString *error);
    static std::optional<QList<Bookmark>> fromChromiumJson(QByteArrayView bytes, QString *error);
    // Read from a copy of the database and its journal, so a running Firefox
    // is neither locked nor disturbed.
    static std::optional<QList<Bookmark>> fromPlaces(const QString &placesFile, QString *error);

    // The places.sqlite of Firefox's default profile, or empty with a reason.
    static QString firefoxPlaces(QString *error);
    // Chromium's Bookmarks file of its default profile, or empty with a reason.
    static QString chromiumBookmarks(QString *error);
    // A source word (firefox, chromium) or a file's path.
    static std::optional<QList<Bookmark>> readSource(const QString &source, QString *error);

    struct Summary {
        qsizetype added = 0;
        qsizetype skipped = 0;
    };
    // Adds what is not there yet by title and path, each with an ID of its own.
    static Summary addTo(ArrayHandler &list, const QList<Bookmark> &bookmarks);
    static QString describe(const Summary &summary);
};
