#pragma once

#include "store/Bookmark.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class ArrayHandler;

// Bookmarks taken out of the list, kept for keepDays in trash.plist beside
// the data file so a delete can be undone. The file has the data file's
// format, each Bookmark with the moment it went under deletedKey. It is the
// user's own undo history and stays on this machine.
class Trash {
public:
    static constexpr int keepDays = 30;
    static inline const QString deletedKey = QStringLiteral("trashed");

    struct Entry {
        Bookmark bookmark;
        QDateTime deleted;
    };

    // The trash in this folder (ending in "/"); with none, nothing is kept.
    explicit Trash(const QString &folder);
    Trash(const Trash &) = delete;
    Trash &operator=(const Trash &) = delete;

    QString file() const { return file_; }

    // Keeps copies of these Bookmarks, deleted now. Every path that takes
    // Bookmarks out of the list for good hands them here.
    void add(const BookmarkList &gone);
    // What is kept, newest first, without those older than keepDays.
    QList<Entry> entries();
    // Puts the entry at this position of entries() back in the list, with a
    // new ID when its own was taken meanwhile. False when it is gone or a
    // Bookmark with its title and path is in the list again.
    bool restore(qsizetype index, ArrayHandler &list);
    // The same for the newest entry holding exactly this Bookmark (Undo).
    bool restore(const Bookmark &bookmark, ArrayHandler &list);

    // Why the last write failed; empty after a good one.
    const QString &lastError() const { return lastError_; }

private:
    void load();
    bool expire();
    bool write();
    bool restoreAt(qsizetype stored, ArrayHandler &list);

    QString folder_;
    QString file_;
    bool loaded_ = false;
    // In file order: oldest first.
    BookmarkList stored_;
    QString lastError_;
};
