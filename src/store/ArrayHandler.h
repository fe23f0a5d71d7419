#pragma once

#include "store/Bookmark.h"
#include "store/DataHandler.h"
#include "store/Trash.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QTimer>

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// The one shared, ordered list of Bookmarks in memory. It loads the data file
// when made and writes it back, when it has changed, every 540 seconds and on
// request. Everything but sharedArrayHandler() and goneLinks() runs on the main
// thread; the timers' saves write the file on a thread of their own.
//
// The list keeps what a change would otherwise find by a pass over every
// Bookmark: the IDs in use, the title and path of each for the duplicate rule,
// and the order of the last sort, which it mends as Bookmarks are appended,
// changed and removed rather than sorting anew. All of that is dropped when the
// sequence is handed out for changes (getUpdate()) and made again when needed.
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
    // Waits for a write under way.
    ~ArrayHandler();

    // The list's own sequence: changes made through it change the list. What the
    // list knows of its order and its IDs is dropped.
    BookmarkList &getUpdate();
    // The list in its order, for reading.
    const BookmarkList &bookmarkList() const { return bookmarks; }
    // The list's own sequence for a view that only reorders it; the view calls
    // orderChanged() after each reordering.
    BookmarkList &sequenceToReorder() { return bookmarks; }
    void orderChanged();
    // Holds exactly these Bookmarks (the same objects), in this order.
    void replaceArray(const BookmarkList &list);
    // Writes the data file when the list has changed, and returns once it is
    // written; a failed write keeps the change flag so the next save tries
    // again, and the user is told of each kind of failure once, when the event
    // loop runs. False on failure.
    bool save();
    // The same save with the write on a worker thread (the timers' saves): the
    // write shares the list's sequence as it is now, and its outcome is taken back
    // when the event loop runs. A change made meanwhile keeps the change flag and
    // is saved soon after. Asked while a write is under way, it saves again once
    // that one is done.
    void saveInBackground();
    // Whether a write started by saveInBackground() is under way or not yet taken back.
    bool isSaving() const { return writing != nullptr; }
    // Waits for a write under way and takes its outcome back. What reads the data
    // file or compares it with our own saves calls this first.
    void finishSave();
    // The save at the end of the program: waits for a write under way, and a change
    // that cannot be written is told before the program ends, whatever was told before.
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
    // Removes these Bookmarks (the list's own objects); the rest keep their order.
    void removeBookmarks(const QSet<const Bookmark *> &doomed);
    // Renames the list's Bookmark, or sets its use count, in place; while a write is
    // under way, in a copy that takes its place in the list, returned (else null).
    BookmarkRef setTitle(Bookmark &bookmark, const QString &title);
    BookmarkRef setCounter(Bookmark &bookmark, qint32 counter);
    // Removes "file" and "folder" Bookmarks whose path no longer exists.
    void deleteMissingLinks();
    // The same in three steps, so that the checking may run on another thread:
    // the paths to check (a copy that costs nothing: the list keeps them), the ones
    // gone among them (any thread), and the removal of the Bookmarks that still hold
    // a path found gone. Returns the number removed; the change flag is set either way.
    using Links = QHash<const Bookmark *, QString>;
    Links linksToCheck() const;
    static Links goneLinks(const Links &links);
    qsizetype removeGoneLinks(const Links &gone);
    // Stable sort: "date" latest first, "counter" greatest first, any other
    // key by its string, case-insensitively, ascending or not; grouped puts
    // "type" first. Bookmarks lacking a key sort after those that have it.
    // Sorted again by the same criteria, only the Bookmarks appended or changed
    // since move: each goes after those that sort equal to it.
    BookmarkList &sortBy(const QString &key, bool grouped, bool asc);
    // Whether the list is in the order of the last sort, nothing appended or changed since.
    bool isSorted() const;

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
    void setChanged();
    // The change flag after a write of the list as it was at changesAt.
    bool settleSave(bool saved, quint64 changesAt, const QString &error);
    qsizetype indexOfDisplayTitle(const QString &displayTitle) const;
    qsizetype indexOfID(qint32 id) const;
    void countUseAt(qsizetype i);

    // The IDs and the titles and paths, made on first use.
    void ensureIndexed() const;
    void dropIndexes();
    void indexAdd(const Bookmark &bookmark) const;
    void indexRemove(const Bookmark &bookmark) const;
    const Bookmark *bookmarkWithID(qint32 id) const;
    // Where the list holds this Bookmark, or -1.
    qsizetype positionOf(const Bookmark *bookmark) const;
    // Removes at i / where doomed says so, keeping the indexes and the order.
    void removeAtPosition(qsizetype i);
    qsizetype removeWhere(const std::vector<bool> &doomed);
    // The object an edit of bookmark (at i, or -1) goes to: itself, or while a write is
    // under way a copy put in its place, then returned.
    BookmarkRef editable(Bookmark *&bookmark, qsizetype i);
    // The Bookmark at i changed under key: its place in the order may be wrong now.
    void changedAt(qsizetype i, const QString &key);

    // The last sort's values of a Bookmark, taken when first needed.
    const Bookmark::SortKeys &keysOf(const Bookmark &bookmark) const;
    // <0 when a goes before b in the last sort's order.
    int compareKeys(const Bookmark &a, const Bookmark &b) const;
    void sortAll();
    void mendOrder();

    BookmarkList bookmarks;
    DataHandler handleBookmarks;
    Trash trash_;
    QTimer saveTimer_;
    QTimer soonSaveTimer_;
    bool change = false;
    // Counts the changes, so that a write knows whether one came after its copy.
    quint64 changes = 0;
    struct Write {
        std::thread thread;
        std::future<DataHandler::SaveOutcome> outcome;
        quint64 changesAt = 0;
    };
    std::unique_ptr<Write> writing;
    bool saveAfterWrite = false;
    QList<SortCriterion> sortArray;
    // The save failures the user has been told of, by their reason.
    QSet<QString> toldFailures;
    SortCriterion descriptorType;
    std::optional<SortCriterion> descriptorGroup;

    // The last sort's order: when orderKnown, bookmarks[0, sortedCount) are in it
    // but for those at stalePositions, changed since; the rest were appended.
    quint32 sortGeneration = 0;
    bool orderKnown = false;
    qsizetype sortedCount = 0;
    std::vector<qsizetype> stalePositions;

    struct IDUse {
        int count = 0;
        // The one Bookmark with the ID when count is 1, else null.
        const Bookmark *only = nullptr;
    };
    mutable bool indexed = false;
    mutable std::map<qint32, IDUse> ids;
    mutable QMultiHash<size_t, const Bookmark *> titlesAndPaths;
    // The "file" and "folder" Bookmarks and their paths.
    mutable Links links;
};
