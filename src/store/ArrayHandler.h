#pragma once

#include "store/Bookmark.h"
#include "store/DataHandler.h"
#include "store/Trash.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

// The one shared, ordered list of Bookmarks in memory. It loads the data file
// when made and writes it back, when it has changed, every 540 seconds and on
// request. Everything but sharedArrayHandler() runs on the main thread.
class ArrayHandler {
public:
    static constexpr int saveIntervalMs = 540 * 1000;
    // A change is written this soon after it, so a crash loses seconds, not minutes.
    static constexpr int soonSaveDelayMs = 2 * 1000;

    // How one sort criterion orders Bookmarks.
    struct SortCriterion {
        enum class Kind { String, Date, Counter };
        QString key;
        Kind kind = Kind::String;
        bool ascending = true;
        friend bool operator==(const SortCriterion &, const SortCriterion &) = default;
    };

    // The process's list, made (and loaded) on the first call, under a lock.
    static ArrayHandler &sharedArrayHandler();

    // A list on the default data file, or on the given handler's (tests).
    ArrayHandler();
    explicit ArrayHandler(DataHandler dataHandler);
    ArrayHandler(const ArrayHandler &) = delete;
    ArrayHandler &operator=(const ArrayHandler &) = delete;

    // The list's own sequence: changes made through it change the list.
    BookmarkList &getUpdate() { return bookmarks; }
    // Holds exactly these Bookmarks (the same objects), in this order.
    void replaceArray(const BookmarkList &list);
    // Writes the data file when the list has changed; a failed write keeps
    // the change flag so the next save tries again, and the user is told of
    // each kind of failure once, when the event loop runs. False on failure.
    bool save();
    // The save at the end of the program: a change that cannot be written is
    // told before the program ends, whatever was told before.
    bool saveAtQuit();
    bool hasChanged() const { return change; }
    // Holds what a merge with a version of the data file made; saved soon
    // unless the file on disk holds exactly that already.
    void takeMerged(const BookmarkList &merged, bool fileHoldsIt);

    // The highest "ID" in the list, at least 0.
    qint32 getID() const;
    // The ID a new Bookmark gets: one past the highest, or, once the highest is
    // the largest 32-bit value, the lowest positive one that is free.
    qint32 nextFreeID() const;
    // Appends a copy unless a Bookmark with the same "title" and "path" is there.
    BookmarkList &appendContent(const Bookmark &bookmark);
    // Copies of the first Bookmark with that "ID" / display title.
    std::optional<Bookmark> getItemByID(qint32 id) const;
    std::optional<Bookmark> getItemByTitle(const QString &displayTitle) const;
    // Counts a use of the first Bookmark with that display title.
    void updateItem(const QString &displayTitle);
    void deleteEntryByTitle(const QString &displayTitle);
    // The same for the first Bookmark with that "ID": a row's tag names exactly one
    // Bookmark where display titles can be shared. Nothing when no Bookmark has it.
    void updateItemByID(qint32 id);
    void deleteEntryByID(qint32 id);
    // Removes the Bookmarks at these positions (counted before the removal);
    // positions outside the list are ignored.
    BookmarkList &deleteEntry(const QList<qsizetype> &positions);
    // Removes "file" and "folder" Bookmarks whose path no longer exists.
    void deleteMissingLinks();
    // Stable sort: "date" latest first, "counter" greatest first, any other
    // key by its string, case-insensitively, ascending or not; grouped puts
    // "type" first. Bookmarks lacking a key sort after those that have it.
    BookmarkList &sortBy(const QString &key, bool grouped, bool asc);

    // The criteria of the last sort, in order.
    const QList<SortCriterion> &sortCriteria() const { return sortArray; }
    QTimer &saveTimer() { return saveTimer_; }
    QTimer &soonSaveTimer() { return soonSaveTimer_; }
    DataHandler &dataHandler() { return handleBookmarks; }
    // Where every delete above puts what it removes; others that take
    // Bookmarks out of the list hand them to it too.
    Trash &trash() { return trash_; }

private:
    // Gives every Bookmark whose "ID" is missing, not a positive 32-bit integer
    // or already held by an earlier one a free ID of its own. True when any changed.
    bool makeIDsDistinct();
    // Sets the change flag and has the list saved within soonSaveDelayMs.
    void markChanged();
    qsizetype indexOfDisplayTitle(const QString &displayTitle) const;
    qsizetype indexOfID(qint32 id) const;
    void countUseAt(qsizetype i);

    BookmarkList bookmarks;
    DataHandler handleBookmarks;
    Trash trash_;
    QTimer saveTimer_;
    QTimer soonSaveTimer_;
    bool change = false;
    QList<SortCriterion> sortArray;
    // The save failures the user has been told of, by their reason.
    QSet<QString> toldFailures;
    SortCriterion descriptorType;
    std::optional<SortCriterion> descriptorGroup;
};
