#include "store/DataHandler.h"

#include "platform/Clock.h"
#include "platform/PosixFile.h"
#include "plist/PlistReader.h"
#include "plist/PlistWriter.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

const QString fileName = QStringLiteral("data.plist");
// Backups older than this many days go, the newest one excepted.
constexpr int backupDays = 7;
// Room a copied backup leaves free beyond the save's own bytes.
constexpr qint64 reserveBytes = 1 << 20;

// One plain line on standard error, the program's log.
void logLine(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Swaps a read key for the shared constant of the same text, so 100k loaded
// Bookmarks hold one copy of each fixed key, not 100k.
void internKeys(PlistDict &dict) {
    static const QString *const fixed[] = {&BookmarkKey::type,       &BookmarkKey::path,
                                           &BookmarkKey::title,      &BookmarkKey::counter,
                                           &BookmarkKey::date,       &BookmarkKey::id,
                                           &BookmarkKey::program,    &BookmarkKey::mailbox,
                                           &BookmarkKey::mailserver, &BookmarkKey::mailpath};
    for (auto &entry : dict) {
        for (const QString *key : fixed) {
            if (entry.first == *key) {
                entry.first = *key;
                break;
            }
        }
    }
}

QString withSlash(const QString &folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

const char *kindOfFile(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

DataHandler::Contents split(PlistArray &items) {
    DataHandler::Contents c;
    c.bookmarks.reserve(qsizetype(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].is(PlistValue::Type::Dict)) {
            internKeys(items[i].dict());
            c.bookmarks.append(std::make_shared<Bookmark>(std::move(items[i].dict())));
        } else {
            c.others.emplace_back(i, std::move(items[i]));
        }
    }
    return c;
}

QString stamp() {
    return Clock::now().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

} // namespace

DataHandler::DataHandler() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no data location at all the paths stay empty and every save fails
    // loudly rather than writing to "/Vesk/".
    if (!base.isEmpty()) {
        destinationPath_ = withSlash(base) + QStringLiteral("Vesk/");
        destinationFile_ = destinationPath_ + fileName;
    }
}

DataHandler::DataHandler(const QString &folder)
    : destinationPath_(withSlash(folder)), destinationFile_(destinationPath_ + fileName) {}

std::optional<DataHandler::Contents> DataHandler::read(QByteArrayView bytes, QString *error,
                                                       Contents *recovered) {
    PlistArray whole;
    PlistReader::Options options;
    options.keepInvalidValues = true;
    options.wholeBeforeFault = recovered ? &whole : nullptr;
    QString reason;
    std::optional<PlistValue> root = PlistReader::read(bytes, &reason, options);
    if (root && !root->is(PlistValue::Type::Array))
        reason = QStringLiteral("the root is not an array");
    if (!root || !root->is(PlistValue::Type::Array)) {
        if (error)
            *error = reason;
        if (recovered)
            *recovered = split(whole);
        return std::nullopt;
    }
    return split(root->array());
}

std::optional<BookmarkList> DataHandler::parse(QByteArrayView bytes, QString *error) {
    std::optional<Contents> c = read(bytes, error);
    if (!c)
        return std::nullopt;
    return std::move(c->bookmarks);
}

QByteArray DataHandler::serialize(const BookmarkList &bookmarks,
                                  const std::vector<std::pair<std::size_t, PlistValue>> &others) {
    PlistWriter writer;
    // About 420 bytes a Bookmark in practice; spare most regrowth.
    writer.reserve(512 + bookmarks.size() * 512);
    writer.start();
    writer.beginArray();
    std::size_t position = 0;
    auto other = others.begin();
    // The other elements keep their positions; Bookmarks fill the rest in list order.
    for (const BookmarkRef &bookmark : bookmarks) {
        while (other != others.end() && other->first <= position) {
            writer.value(other->second);
            ++other;
            ++position;
        }
        writer.beginDict();
        for (const auto &[key, value] : bookmark->entries()) {
            writer.key(key);
            writer.value(value);
        }
        writer.endDict();
        ++position;
    }
    // Those beyond the end of a shorter list follow it in their order.
    for (; other != others.end(); ++other)
        writer.value(other->second);
    writer.endArray();
    return writer.finish();
}

DataHandler::FileRead DataHandler::readFile(const QString &folder, const QString &file) {
    FileRead r;
    const QByteArray path = PosixFile::native(file);
    PosixFile::removeStaleTemps(folder);
    PosixFile::removeStaleTemps(withSlash(folder) + QStringLiteral("backups/"));
    auto refuse = [&r](const QString &why) {
        r.refusal = why;
        return std::move(r);
    };
    // Look before opening: a FIFO or a device would block or never end.
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            struct stat link;
            // A dangling link is no data file, but it is no place to write through either.
            if (::lstat(path.constData(), &link) == 0)
                return refuse(QStringLiteral("a link to nothing"));
            return r;
        }
        return refuse(PosixFile::systemError(errno));
    }
    r.seen = PosixFile::identityOf(st);
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("it is %1").arg(QLatin1String(kindOfFile(st.st_mode))));
    PosixFile opened = PosixFile::openForReading(file);
    if (!opened.isOpen())
        return refuse(PosixFile::systemError(errno));
    if (::fstat(opened.descriptor(), &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(QStringLiteral("it is not a regular file"));
    r.seen = PosixFile::identityOf(st);

    // Mapping spares a copy of a large file; an empty one cannot be mapped.
    r.mapping = opened.map(qsizetype(st.st_size));
    if (!r.mapping.isMapped() && st.st_size > 0) {
        std::optional<QByteArray> whole = PosixFile::readRegularFile(file);
        if (!whole)
            return refuse(PosixFile::systemError(errno));
        r.copy = *whole;
    }
    opened.close();
    r.contents = read(r.bytes(), &r.reason, &r.recovered);
    return r;
}

namespace {

// At most one read ahead waits to be taken, by the first getPlist on its file.
std::mutex readAheadLock;
QString readAheadFile;
std::future<DataHandler::FileRead> readAheadResult;

} // namespace

void DataHandler::readAhead() const {
    if (destinationFile_.isEmpty())
        return;
    const std::lock_guard<std::mutex> guard(readAheadLock);
    if (readAheadResult.valid())
        return;
    try {
        readAheadResult = std::async(std::launch::async, &DataHandler::readFile, destinationPath_,
                                     destinationFile_);
        readAheadFile = destinationFile_;
    } catch (const std::system_error &) {
        // No thread to be had: the load reads the file itself, as it would without this.
    }
}

BookmarkList DataHandler::getPlist() {
    unreadable_ = false;
    asidePending_ = false;
    needsSave_ = false;
    others_.clear();
    notice_.reset();
    knownGood_.reset();
    seen_.reset();
    if (destinationFile_.isEmpty())
        return {};
    std::future<FileRead> ahead;
    {
        const std::lock_guard<std::mutex> guard(readAheadLock);
        if (readAheadResult.valid() && readAheadFile == destinationFile_)
            ahead = std::move(readAheadResult);
    }
    return adopt(ahead.valid() ? ahead.get() : readFile(destinationPath_, destinationFile_));
}

BookmarkList DataHandler::adopt(FileRead r) {
    seen_ = r.seen;
    if (r.refusal) {
        const QString &why = *r.refusal;
        unreadable_ = true;
        asidePending_ = true;
        logLine(QStringLiteral("Data file %1 cannot be read (%2); starting with no bookmarks")
                    .arg(destinationFile_, why));
        // Told as a damaged file is: an empty menu alone would look like lost bookmarks.
        Alert::Request notice;
        notice.style = Alert::Style::Informational;
        notice.messageText = QStringLiteral("The data file cannot be read.");
        notice.informativeText =
            QStringLiteral("%1 cannot be read (%2). The file was not changed. Vesk starts with "
                           "no bookmarks; when bookmarks are next saved, the file is moved aside "
                           "under another name, never overwritten.")
                .arg(destinationFile_, why);
        notice_ = notice;
        return BookmarkList();
    }
    if (!r.seen)
        return {};
    const QByteArrayView bytes = r.bytes();
    BookmarkList list;
    if (r.contents) {
        list = std::move(r.contents->bookmarks);
        others_ = std::move(r.contents->others);
        knownGood_ = r.seen;
        keepVersion(baseFile(), destinationFile_, *knownGood_, bytes, true);
        keepVersion(ancestorFile(), destinationFile_, *knownGood_, bytes, true);
        if (PlistReader::isBinary(bytes)) {
            // Saved as XML from now on; the original stays beside it once.
            const QString copyName = keepCopyAside(QStringLiteral("binary"), bytes);
            logLine(QStringLiteral("Data file %1 is a binary property list; %2")
                        .arg(destinationFile_,
                             copyName.isEmpty()
                                 ? QStringLiteral("no copy of it could be kept")
                                 : QStringLiteral("a copy is kept as %1").arg(copyName)));
            needsSave_ = true;
        }
    } else {
        const QString &reason = r.reason;
        list = std::move(r.recovered.bookmarks);
        others_ = std::move(r.recovered.others);
        unreadable_ = true;
        const QString copyName = keepCopyAside(QStringLiteral("unreadable"), bytes);
        asidePending_ = copyName.isEmpty();
        needsSave_ = true;
        logLine(QStringLiteral("Data file %1 cannot be read (%2); %3 bookmarks before the fault "
                               "recovered, %4")
                    .arg(destinationFile_, reason, QString::number(list.size()),
                         copyName.isEmpty()
                             ? QStringLiteral("the file is moved aside at the next save")
                             : QStringLiteral("the file is kept as %1").arg(copyName)));
        Alert::Request notice;
        notice.style = Alert::Style::Informational;
        notice.messageText =
            list.size() == 1
                ? QStringLiteral("The data file is damaged: 1 bookmark was recovered.")
                : QStringLiteral("The data file is damaged: %1 bookmarks were recovered.")
                      .arg(list.size());
        notice.informativeText =
            QStringLiteral("%1 could not be read in full (%2). The bookmarks stored before the "
                           "damage are in the menu again. ")
                .arg(destinationFile_, reason) +
            (copyName.isEmpty()
                 ? QStringLiteral("The damaged file could not be copied; it will be kept aside "
                                  "when the bookmarks are next saved.")
                 : QStringLiteral("The damaged file is kept unchanged as %1.")
                       .arg(QFileInfo(copyName).fileName()));
        notice_ = notice;
    }
    return list;
}

QString DataHandler::keepCopyAside(const QString &kind, QByteArrayView bytes) {
    const QString prefix = fileName + u'.' + kind + u'-';
    // Once: a copy with these bytes from an earlier start will do.
    const QStringList earlier =
        QDir(destinationPath_).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString &name : earlier) {
        const QString path = destinationPath_ + name;
        if (QFileInfo(path).size() == bytes.size() && PosixFile::readRegularFile(path) == bytes)
            return path;
    }
    const QString aside = PosixFile::freeName(destinationPath_ + prefix + stamp());
    QString error;
    if (aside.isEmpty() || !PosixFile::writeAtomically(aside, bytes, &error)) {
        logLine(
            QStringLiteral("No copy of the data file %1 kept: %2")
                .arg(destinationFile_, aside.isEmpty() ? QStringLiteral("no free name") : error));
        return QString();
    }
    return aside;
}

bool DataHandler::keepAsideByRename(QString *error) const {
    const QString aside =
        PosixFile::freeName(destinationFile_ + QStringLiteral(".unreadable-") + stamp());
    if (aside.isEmpty()) {
        *error = QStringLiteral("no free name to move the unreadable file aside");
        return false;
    }
    if (::rename(PosixFile::native(destinationFile_).constData(),
                 PosixFile::native(aside).constData()) != 0) {
        *error = QStringLiteral("cannot move the unreadable file aside to %1: %2")
                     .arg(aside, PosixFile::systemError(errno));
        return false;
    }
    logLine(QStringLiteral("Moved the unreadable data file %1 aside to %2")
                .arg(destinationFile_, aside));
    return true;
}

void DataHandler::backUp(const QString &file, const PosixFile::Identity &identity,
                         qsizetype saveSize,
                         const std::optional<PosixFile::Identity> &knownGood) const {
    const QString folder = backupPath();
    const QDate today = Clock::today();
    const QString name = QStringLiteral("data-%1.plist").arg(today.toString(Qt::ISODate));
    struct stat st;
    // At most one a day: the first file replaced that day stays.
    if (::stat(PosixFile::native(folder + name).constData(), &st) == 0)
        return;
    // Only a good copy is worth keeping; one we read or wrote whole is.
    std::optional<QByteArray> bytes;
    if (knownGood != identity) {
        bytes = PosixFile::readRegularFile(file);
        if (!bytes || !read(*bytes, nullptr))
            return;
    }
    QString error;
    if (!PosixFile::makePath(folder, &error)) {
        logLine(QStringLiteral("No backup of the data file made in %1: %2").arg(folder, error));
        return;
    }
    // A second name for the file about to be replaced takes none of the room the save needs.
    if (!PosixFile::hardLink(file, folder + name)) {
        if (!bytes)
            bytes = PosixFile::readRegularFile(file);
        if (!bytes)
            return;
        const std::optional<qint64> room = PosixFile::freeSpace(folder);
        // The save comes first: a backup that would leave it no room is skipped.
        if (room && *room < qint64(bytes->size()) + qint64(saveSize) + reserveBytes) {
            logLine(QStringLiteral("No backup of the data file made in %1: too little room "
                                   "left for it and the save")
                        .arg(folder));
            return;
        }
        if (!PosixFile::writeAtomically(folder + name, *bytes, &error)) {
            logLine(QStringLiteral("No backup of the data file made in %1: %2").arg(folder, error));
            return;
        }
    }
    // The last days' backups stay, and always the newest, whatever its age.
    QStringList all = QDir(folder).entryList(
        {QStringLiteral("data-[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9].plist")}, QDir::Files,
        QDir::Name);
    if (!all.isEmpty())
        all.removeLast();
    for (const QString &old : all) {
        const QDate day = QDate::fromString(old.mid(5, 10), Qt::ISODate);
        if (day.isValid() && day.daysTo(today) >= backupDays)
            QFile::remove(folder + old);
    }
}

bool DataHandler::saveAsPlist(const BookmarkList &bookmarks) {
    SaveJob job;
    job.bookmarks = bookmarks;
    job.others = others_;
    job.knownGood = knownGood_;
    job.asidePending = asidePending_;
    return finishSave(write(job));
}

DataHandler::SaveJob DataHandler::prepareSave(const BookmarkList &bookmarks) const {
    SaveJob job;
    // Shared, not copied: the list's next change copies the sequence, and its Bookmarks
    // are edited in copies while the write runs.
    job.bookmarks = bookmarks;
    job.others = others_;
    job.knownGood = knownGood_;
    job.asidePending = asidePending_;
    return job;
}

DataHandler::SaveOutcome DataHandler::write(const SaveJob &job) const {
    SaveOutcome outcome;
    QString &reason = outcome.reason;
    outcome.saved = [&] {
        if (destinationFile_.isEmpty()) {
            reason = QStringLiteral("there is no data folder for this user");
            return false;
        }
        if (!PosixFile::makePath(destinationPath_, &reason))
            return false;
        const QByteArray bytes = serialize(job.bookmarks, job.others);
        const QByteArray path = PosixFile::native(destinationFile_);
        QString target = destinationFile_;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0) {
            // A link to a regular file is written through to that file, as editors do.
            if (S_ISLNK(st.st_mode) && ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                char resolved[PATH_MAX];
                if (!::realpath(path.constData(), resolved)) {
                    reason = PosixFile::systemError(errno);
                    return false;
                }
                target = QFile::decodeName(resolved);
            }
            if (!S_ISREG(st.st_mode) || job.asidePending) {
                // Never written through, never overwritten: moved aside whole.
                if (!keepAsideByRename(&reason))
                    return false;
                outcome.movedAside = true;
            } else {
                backUp(target, PosixFile::identityOf(st), bytes.size(), job.knownGood);
            }
        } else if (errno != ENOENT) {
            reason = PosixFile::systemError(errno);
            return false;
        }
        if (!PosixFile::writeAtomically(target, bytes, &reason, &outcome.written))
            return false;
        keepVersion(baseFile(), target, outcome.written, bytes, false);
        return true;
    }();
    return outcome;
}

bool DataHandler::finishSave(const SaveOutcome &outcome) {
    if (outcome.movedAside)
        asidePending_ = false;
    if (outcome.saved) {
        knownGood_ = outcome.written;
        seen_ = outcome.written;
        unreadable_ = false;
        needsSave_ = false;
        lastSaveError_.clear();
        logLine(QStringLiteral("Data saved!"));
    } else {
        lastSaveError_ = QStringLiteral("%1: %2").arg(destinationFile_, outcome.reason);
        logLine(QStringLiteral("Data not saved to %1").arg(lastSaveError_));
    }
    return outcome.saved;
}

void DataHandler::keepVersion(const QString &version, const QString &source,
                              const PosixFile::Identity &identity, QByteArrayView bytes,
                              bool unlessSame) {
    const QByteArray to = PosixFile::native(version);
    const QByteArray from = PosixFile::native(source);
    struct stat a, b;
    // A start with the file as it was last time writes nothing.
    if (unlessSame && ::stat(to.constData(), &a) == 0 && ::lstat(from.constData(), &b) == 0 &&
        ((a.st_dev == b.st_dev && a.st_ino == b.st_ino) ||
         (a.st_size == b.st_size && PosixFile::readRegularFile(version) == bytes)))
        return;
    // A second name for the file takes no room; the file is replaced by rename, never
    // written in place by us, so the name keeps this version. A link is copied instead.
    if (::lstat(from.constData(), &b) == 0 && S_ISREG(b.st_mode)) {
        const QByteArray temp = to + ".link-" + QByteArray::number(::getpid());
        ::unlink(temp.constData());
        struct stat linked;
        // Only the file these bytes came from: not one that replaced it meanwhile.
        if (::link(from.constData(), temp.constData()) == 0) {
            if (::stat(temp.constData(), &linked) == 0 &&
                PosixFile::identityOf(linked) == identity &&
                ::rename(temp.constData(), to.constData()) == 0)
                return;
            ::unlink(temp.constData());
        }
    }
    QString error;
    // Without one the next merge deletes nothing, so a failure here loses no bookmark.
    if (!PosixFile::writeAtomically(version, bytes, &error))
        logLine(QStringLiteral("No version of the data file kept for merges: %1").arg(error));
}

BookmarkList DataHandler::readVersion(const QString &file) const {
    struct stat version, now;
    // Still the data file's own inode although the file changed: it was written in
    // place, and this name holds the new content, not the old. Nothing to merge against.
    if (::stat(PosixFile::native(file).constData(), &version) == 0 &&
        ::stat(PosixFile::native(destinationFile_).constData(), &now) == 0 &&
        version.st_dev == now.st_dev && version.st_ino == now.st_ino && changedOnDisk())
        return {};
    const std::optional<QByteArray> bytes = PosixFile::readRegularFile(file);
    if (!bytes)
        return {};
    return parse(*bytes, nullptr).value_or(BookmarkList());
}

bool DataHandler::changedOnDisk() const {
    struct stat st;
    if (destinationFile_.isEmpty() ||
        ::stat(PosixFile::native(destinationFile_).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return seen_ != PosixFile::identityOf(st);
}

std::optional<BookmarkList> DataHandler::readChanged(QString *error, QString *keptAs) {
    keptAs->clear();
    PosixFile file = PosixFile::openForReading(destinationFile_);
    struct stat st;
    if (!file.isOpen() || ::fstat(file.descriptor(), &st) != 0) {
        *error = PosixFile::systemError(errno);
        return std::nullopt;
    }
    seen_ = PosixFile::identityOf(st);
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("it is %1").arg(QLatin1String(kindOfFile(st.st_mode)));
        return std::nullopt;
    }
    // From the descriptor looked at, so a replacement meanwhile is not taken for this file.
    const PosixFile::Mapping mapping = file.map(qsizetype(st.st_size));
    QByteArray bytes(mapping.bytes().data(), mapping.bytes().size());
    if (!mapping.isMapped() && st.st_size > 0) {
        std::optional<QByteArray> read = PosixFile::readRegularFile(destinationFile_);
        if (!read) {
            *error = PosixFile::systemError(errno);
            return std::nullopt;
        }
        bytes = *read;
    }
    std::optional<Contents> contents = read(bytes, error);
    if (!contents) {
        // The next save replaces the file, so its bytes are kept first.
        *keptAs = keepCopyAside(QStringLiteral("unreadable"), bytes);
        return std::nullopt;
    }
    others_ = std::move(contents->others);
    knownGood_ = seen_;
    keepVersion(baseFile(), destinationFile_, *seen_, bytes, false);
    keepVersion(ancestorFile(), destinationFile_, *seen_, bytes, false);
    return std::move(contents->bookmarks);
}

QStringList DataHandler::conflictCopies() const {
    if (destinationPath_.isEmpty())
        return {};
    QStringList copies;
    const QStringList names = QDir(destinationPath_)
                                  .entryList({QStringLiteral("data.sync-conflict-*.plist")},
                                             QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names)
        copies.append(destinationPath_ + name);
    return copies;
}

void DataHandler::writeIgnoreList() const {
    const QString path = destinationPath_ + QStringLiteral(".stignore");
    if (destinationPath_.isEmpty() || QFileInfo::exists(path))
        return;
    // Everything but the data file and its conflict copies stays on this machine:
    // the lock, the merge base, half-written saves, backups, copies kept aside.
    static const QByteArray list = "// Written by Vesk: only the bookmarks are synced.\n"
                                   "!/data.plist\n"
                                   "!/data.sync-conflict-*.plist\n"
                                   "*\n";
    QString error;
    if (!PosixFile::writeAtomically(path, list, &error))
        logLine(QStringLiteral("No ignore list written for the data folder: %1").arg(error));
}
