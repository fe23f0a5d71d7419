#pragma once

#include "store/Bookmark.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Keeps the bookmark list on disk: the XML plist data.plist in the folder
// "Vesk" of the user's data folder, a root array of one dict per Bookmark.
class DataHandler {
public:
    // The data folder in the first of the user's generic data locations.
    DataHandler();
    // The data folder given outright (tests and benchmarks).
    explicit DataHandler(const QString &folder);

    // The data folder, ending in "/", and the data file in it.
    const QString &destinationPath() const { return destinationPath_; }
    const QString &destinationFile() const { return destinationFile_; }

    // The stored Bookmarks in file order; empty when there is no file or it
    // cannot be read. An unreadable file is remembered so the next save moves
    // it aside instead of overwriting it.
    BookmarkList getPlist();

    // Writes the list atomically and logs "Data saved!". On any failure logs
    // one line saying the data was not saved (path and reason) and returns false.
    bool saveAsPlist(const BookmarkList &bookmarks);

    // Whether the last getPlist found a file it could not read.
    bool foundUnreadableFile() const { return unreadable_; }

    // The Bookmarks of a data file's bytes; nullopt and a reason when the
    // bytes are not a plist whose root is an array of dicts.
    static std::optional<BookmarkList> parse(QByteArrayView bytes, QString *error);
    // The data file's bytes for the list.
    static QByteArray serialize(const BookmarkList &bookmarks);

private:
    bool moveUnreadableAside(QString *error);

    QString destinationPath_;
    QString destinationFile_;
    bool unreadable_ = false;
};
