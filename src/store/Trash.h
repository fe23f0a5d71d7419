#pragma once

#include "store/Bookmark.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <future>
#include <memory>
#include <optional>
#include <thread>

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
    // Writes what is still to be written.
    ~Trash();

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
    // The file is written on a worker thread, so a delete does not wait for the
    // disk: this waits until it holds what is kept now (Quit, and readers of the file).
    void flush();

private:
    void load();
    bool expire();
    // Has the file written with what is kept now; a write asked for while one is
    // under way follows it.
    void write();
    // Takes the write under way back (waiting for it), and starts the one that
    // was asked for meanwhile.
    void takeBackWrite();
    bool restoreAt(qsizetype stored, ArrayHandler &list);

    QString folder_;
    QString file_;
    bool loaded_ = false;
    // In file order: oldest first.
    BookmarkList stored_;
    QString lastError_;
    struct Write {
        std::thread thread;
        std::future<QString> error;
    };
    std::unique_ptr<Write> writing_;
    bool writeAgain_ = false;
    // Where a finished write is taken back, on the main thread.
    QObject context_;
};
