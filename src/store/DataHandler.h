#pragma once

#include "platform/Alert.h"
#include "platform/PosixFile.h"
#include "store/Bookmark.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Keeps the bookmark list on disk: the XML plist data.plist in the folder
// "Vesk" of the user's data folder, a root array of one dict per Bookmark.
//
// Nothing the user stored is dropped: elements of the root array that are
// not dicts are written back at their positions, values whose text is not
// valid are written back as read, a binary file is read (and a copy kept),
// and a damaged file is kept aside byte for byte with the Bookmarks before
// the damage recovered. A save replaces the file atomically or not at all,
// and keeps the file it replaces in backups/, one a day for the last 7 days.
class DataHandler {
public:
    // The data folder in the first of the user's generic data locations.
    DataHandler();
    // The data folder given outright (tests and benchmarks).
    explicit DataHandler(const QString &folder);

    // The data folder, ending in "/", the data file in it, and the backups' folder.
    const QString &destinationPath() const { return destinationPath_; }
    const QString &destinationFile() const { return destinationFile_; }
    QString backupPath() const { return destinationPath_ + QStringLiteral("backups/"); }

    // The stored Bookmarks in file order; empty when there is no file. Never
    // blocks: what is not a regular file is refused without being opened.
    BookmarkList getPlist();
    // Reads and parses the data file on another thread, so that the work is done
    // while the program starts; the first getPlist() on this file takes what it
    // found and does the rest (copies, versions, the notice) as it would have.
    void readAhead() const;

    // Writes the list and logs "Data saved!". On any failure the old file is
    // left as it was, one line says the data was not saved (path and the
    // system's reason), and the result is false.
    bool saveAsPlist(const BookmarkList &bookmarks);

    // The same save in three steps, so that the write may run on another thread:
    // what it needs, taken here (the list's Bookmarks, which must not change until
    // the write is done: the list shares them and edits copies meanwhile); the
    // write itself (any thread, one at a time, and nothing else of this handler's
    // may run meanwhile but what leaves the disk alone); and its outcome taken back
    // here, which logs it and makes the file written our own.
    struct SaveJob {
        BookmarkList bookmarks;
        std::vector<std::pair<std::size_t, PlistValue>> others;
        std::optional<PosixFile::Identity> knownGood;
        bool asidePending = false;
    };
    struct SaveOutcome {
        bool saved = false;
        QString reason;
        PosixFile::Identity written;
        // The file found at the path was moved aside (also when the write then failed).
        bool movedAside = false;
    };
    SaveJob prepareSave(const BookmarkList &bookmarks) const;
    SaveOutcome write(const SaveJob &job) const;
    bool finishSave(const SaveOutcome &outcome);

    // Why the last save failed, with the path; empty after a good one.
    const QString &lastSaveError() const { return lastSaveError_; }

    // The merge base: the data file as last read whole or written, kept
    // beside it and never synced, so a change from outside can be merged
    // against it, also after a restart.
    QString baseFile() const { return destinationPath_ + QStringLiteral("data.plist.base"); }
    // The data file as last read from disk: the last version this machine had
    // in common with the others, so the one a rival version from a sync
    // conflict most likely grew from. Kept beside it too.
    QString ancestorFile() const {
        return destinationPath_ + QStringLiteral("data.plist.ancestor");
    }
    // The Bookmarks of one of the two; empty when there is none or it cannot be read.
    BookmarkList readVersion(const QString &file) const;
    // Whether the data path now holds another file than the one last read,
    // written or found unreadable: a sync tool, an editor or a restored backup
    // replaced it. A missing file is no change: there is nothing to merge.
    bool changedOnDisk() const;
    // Reads the data file as it is now. Read whole, it becomes the file last
    // read, the merge base and the ancestor; else nullopt, *error says why, a copy of it is
    // kept aside (*keptAs) and it counts as seen, so it is told once.
    std::optional<BookmarkList> readChanged(QString *error, QString *keptAs);
    // The copies a sync tool leaves beside the data file after a conflict.
    QStringList conflictCopies() const;
    // Writes the sync tool's ignore list into the data folder unless one is there.
    void writeIgnoreList() const;

    // Whether the last getPlist found a file it could not read in full.
    bool foundUnreadableFile() const { return unreadable_; }
    // Whether what the last getPlist read should be written soon: it was
    // binary, or recovered from a damaged file.
    bool needsSave() const { return needsSave_; }
    // The alert the user gets once at start-up after a damaged or unreadable file.
    const std::optional<Alert::Request> &startupNotice() const { return notice_; }

    // A data file's content: the dicts of the root array as Bookmarks, the
    // other elements with their positions in the root array.
    struct Contents {
        BookmarkList bookmarks;
        std::vector<std::pair<std::size_t, PlistValue>> others;
    };
    // What reading the data file found, before anything is told or kept: no file,
    // a refusal, or its bytes and what parsing them gave.
    struct FileRead {
        std::optional<QString> refusal;
        std::optional<PosixFile::Identity> seen;
        PosixFile::Mapping mapping;
        QByteArray copy;
        std::optional<Contents> contents;
        QString reason;
        Contents recovered;
        QByteArrayView bytes() const { return mapping.isMapped() ? mapping.bytes() : copy; }
    };

    // The contents of a data file's bytes, or nullopt and a reason when the
    // bytes are not a plist whose root is an array; *recovered (may be null)
    // then gets what was whole before the fault.
    static std::optional<Contents> read(QByteArrayView bytes, QString *error,
                                        Contents *recovered = nullptr);
    // The Bookmarks of a data file's bytes (read() without the other elements).
    static std::optional<BookmarkList> parse(QByteArrayView bytes, QString *error);
    // The data file's bytes for the list, the other elements at their positions.
    static QByteArray serialize(const BookmarkList &bookmarks,
                                const std::vector<std::pair<std::size_t, PlistValue>> &others = {});

private:
    // Touches nothing but stale temporary files, so it may run on any thread.
    static FileRead readFile(const QString &folder, const QString &file);
    BookmarkList adopt(FileRead read);
    bool keepAsideByRename(QString *error) const;
    QString keepCopyAside(const QString &kind, QByteArrayView bytes);
    void backUp(const QString &file, const PosixFile::Identity &identity, qsizetype saveSize,
                const std::optional<PosixFile::Identity> &knownGood) const;
    static void keepVersion(const QString &version, const QString &source,
                            const PosixFile::Identity &identity, QByteArrayView bytes,
                            bool unlessSame);

    QString destinationPath_;
    QString destinationFile_;
    std::vector<std::pair<std::size_t, PlistValue>> others_;
    // The file as last read whole or written by us: a good copy.
    std::optional<PosixFile::Identity> knownGood_;
    // The file as last read, written or found unreadable: what is no outside change.
    std::optional<PosixFile::Identity> seen_;
    bool unreadable_ = false;
    // A damaged or foreign file still at the data path and not copied aside.
    bool asidePending_ = false;
    bool needsSave_ = false;
    std::optional<Alert::Request> notice_;
    QString lastSaveError_;
};
