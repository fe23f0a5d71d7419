#include "store/DataHandler.h"

#include "plist/PlistReader.h"
#include "plist/PlistWriter.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString fileName = QStringLiteral("data.plist");
// Backups older than this many days go, the newest one excepted.
constexpr int backupDays = 7;

// One plain line on standard error, the program's log.
void logLine(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString &path) {
    return QFile::encodeName(path);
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

DataHandler::Identity identityOf(const struct stat &st) {
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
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

// Every folder of the path, as mkdir -p, with the system's reason on failure.
bool makePath(const QString &path, QString *error) {
    const QByteArray p = native(path);
    for (qsizetype i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/')
            continue;
        const QByteArray part = p.left(i);
        if (::mkdir(part.constData(), 0777) == 0 || errno == EEXIST) {
            struct stat st;
            if (::stat(part.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            *error = QStringLiteral("cannot create the folder %1: %2")
                         .arg(QFile::decodeName(part), systemError(ENOTDIR));
            return false;
        }
        *error = QStringLiteral("cannot create the folder %1: %2")
                     .arg(QFile::decodeName(part), systemError(errno));
        return false;
    }
    return true;
}

// Writes the bytes to a new file beside target and renames it over target:
// every write checked, the file and then its folder synced. On failure
// target is as it was, nothing is left behind, and *error has the reason.
bool writeAtomically(const QString &target, QByteArrayView bytes, QString *error,
                     DataHandler::Identity *written = nullptr) {
    const QByteArray to = native(target);
    const qsizetype slash = to.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? to.left(slash) : QByteArray("/");
    struct stat old;
    const bool replacing = ::stat(to.constData(), &old) == 0 && S_ISREG(old.st_mode);

    static unsigned serial = 0;
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + to.mid(slash + 1) + ".new-" + QByteArray::number(::getpid()) + '-' +
               QByteArray::number(++serial);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    auto failed = [&](int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        *error = systemError(err);
        return false;
    };
    if (replacing)
        ::fchmod(fd, old.st_mode & 07777);
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(std::min<qsizetype>(left, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        if (n == 0)
            return failed(ENOSPC);
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return failed(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return failed(errno);
    if (st.st_size != bytes.size())
        return failed(EIO);
    const int fdToClose = std::exchange(fd, -1);
    if (::close(fdToClose) != 0)
        return failed(errno);
    if (::rename(temp.constData(), to.constData()) != 0)
        return failed(errno);
    if (written)
        *written = identityOf(st);
    // The rename is durable only once the folder is.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        const int err = errno;
        if (dir >= 0)
            ::close(dir);
        *error = QStringLiteral("the folder was not synced: %1").arg(systemError(err));
        return false;
    }
    ::close(dir);
    return true;
}

// New files that a killed process left unfinished (ours are named
// .NAME.new-PID-N); those of a process still running are left alone.
void removeStaleTemps(const QString &folder) {
    const QStringList temps =
        QDir(folder).entryList({QStringLiteral(".*.new-*-*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : temps) {
        const QStringList parts =
            name.mid(name.lastIndexOf(QStringLiteral(".new-")) + 5).split(u'-');
        bool ok = false;
        const int pid = parts.value(0).toInt(&ok);
        if (ok && pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            QFile::remove(folder + name);
    }
}

// A name beside the data file that nothing holds yet.
QString freeName(const QString &base) {
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base : base + u'-' + QString::number(n);
        struct stat st;
        if (::lstat(native(name).constData(), &st) != 0 && errno == ENOENT)
            return name;
    }
    return QString();
}

QString stamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// The file's bytes, read without blocking on what is not a regular file.
std::optional<QByteArray> readRegularFile(const QString &path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (ok && got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            got += ok ? n : 0;
        }
    }
    ::close(fd);
    return ok ? std::optional<QByteArray>(bytes) : std::nullopt;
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

BookmarkList DataHandler::getPlist() {
    unreadable_ = false;
    asidePending_ = false;
    needsSave_ = false;
    others_.clear();
    notice_.reset();
    knownGood_.reset();
    if (destinationFile_.isEmpty())
        return {};
    const QByteArray path = native(destinationFile_);
    removeStaleTemps(destinationPath_);
    removeStaleTemps(backupPath());

    auto refuse = [&](const QString &why) {
        unreadable_ = true;
        asidePending_ = true;
        logLine(QStringLiteral("Data file %1 cannot be read (%2); starting with no bookmarks")
                    .arg(destinationFile_, why));
        return BookmarkList();
    };
    // Look before opening: a FIFO or a device would block or never end.
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            struct stat link;
            // A dangling link is no data file, but it is no place to write through either.
            if (::lstat(path.constData(), &link) == 0)
                return refuse(QStringLiteral("a link to nothing"));
            return {};
        }
        return refuse(systemError(errno));
    }
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("it is %1").arg(QLatin1String(kindOfFile(st.st_mode))));
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(systemError(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("it is not a regular file"));
    }

    // Mapping spares a copy of a large file; an empty one cannot be mapped.
    QByteArray copy;
    QByteArrayView bytes;
    void *mapped = MAP_FAILED;
    if (st.st_size > 0)
        mapped = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
        bytes = QByteArrayView(static_cast<const char *>(mapped), qsizetype(st.st_size));
    } else if (st.st_size > 0) {
        std::optional<QByteArray> read = readRegularFile(destinationFile_);
        if (!read) {
            const int error = errno;
            ::close(fd);
            return refuse(systemError(error));
        }
        copy = *read;
        bytes = copy;
    }
    ::close(fd);

    QString reason;
    Contents recovered;
    std::optional<Contents> contents = read(bytes, &reason, &recovered);
    BookmarkList list;
    if (contents) {
        list = std::move(contents->bookmarks);
        others_ = std::move(contents->others);
        knownGood_ = identityOf(st);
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
        list = std::move(recovered.bookmarks);
        others_ = std::move(recovered.others);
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
    if (mapped != MAP_FAILED)
        ::munmap(mapped, std::size_t(st.st_size));
    return list;
}

QString DataHandler::keepCopyAside(const QString &kind, QByteArrayView bytes) {
    const QString prefix = fileName + u'.' + kind + u'-';
    // Once: a copy with these bytes from an earlier start will do.
    const QStringList earlier =
        QDir(destinationPath_).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString &name : earlier) {
        const QString path = destinationPath_ + name;
        if (QFileInfo(path).size() == bytes.size() && readRegularFile(path) == bytes)
            return path;
    }
    const QString aside = freeName(destinationPath_ + prefix + stamp());
    QString error;
    if (aside.isEmpty() || !writeAtomically(aside, bytes, &error)) {
        logLine(
            QStringLiteral("No copy of the data file %1 kept: %2")
                .arg(destinationFile_, aside.isEmpty() ? QStringLiteral("no free name") : error));
        return QString();
    }
    return aside;
}

bool DataHandler::keepAsideByRename(QString *error) {
    const QString aside = freeName(destinationFile_ + QStringLiteral(".unreadable-") + stamp());
    if (aside.isEmpty()) {
        *error = QStringLiteral("no free name to move the unreadable file aside");
        return false;
    }
    if (::rename(native(destinationFile_).constData(), native(aside).constData()) != 0) {
        *error = QStringLiteral("cannot move the unreadable file aside to %1: %2")
                     .arg(aside, systemError(errno));
        return false;
    }
    logLine(QStringLiteral("Moved the unreadable data file %1 aside to %2")
                .arg(destinationFile_, aside));
    return true;
}

void DataHandler::backUp(const QString &file, const Identity &identity) {
    const QString folder = backupPath();
    const QDate today = QDate::currentDate();
    const QString name = QStringLiteral("data-%1.plist").arg(today.toString(Qt::ISODate));
    struct stat st;
    // At most one a day: the first file replaced that day stays.
    if (::stat(native(folder + name).constData(), &st) == 0)
        return;
    std::optional<QByteArray> bytes = readRegularFile(file);
    if (!bytes)
        return;
    // Only a good copy is worth keeping; one we read or wrote whole is.
    if (knownGood_ != identity && !read(*bytes, nullptr))
        return;
    QString error;
    if (!makePath(folder, &error) || !writeAtomically(folder + name, *bytes, &error)) {
        logLine(QStringLiteral("No backup of the data file made in %1: %2").arg(folder, error));
        return;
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
    QString reason;
    const bool saved = [&] {
        if (destinationFile_.isEmpty()) {
            reason = QStringLiteral("there is no data folder for this user");
            return false;
        }
        if (!makePath(destinationPath_, &reason))
            return false;
        const QByteArray path = native(destinationFile_);
        QString target = destinationFile_;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0) {
            // A link to a regular file is written through to that file, as editors do.
            if (S_ISLNK(st.st_mode) && ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                char resolved[PATH_MAX];
                if (!::realpath(path.constData(), resolved)) {
                    reason = systemError(errno);
                    return false;
                }
                target = QFile::decodeName(resolved);
            }
            if (!S_ISREG(st.st_mode) || asidePending_) {
                // Never written through, never overwritten: moved aside whole.
                if (!keepAsideByRename(&reason))
                    return false;
                asidePending_ = false;
            } else {
                backUp(target, identityOf(st));
            }
        } else if (errno != ENOENT) {
            reason = systemError(errno);
            return false;
        }
        const QByteArray bytes = serialize(bookmarks, others_);
        Identity written;
        if (!writeAtomically(target, bytes, &reason, &written))
            return false;
        knownGood_ = written;
        unreadable_ = false;
        needsSave_ = false;
        return true;
    }();
    if (saved)
        logLine(QStringLiteral("Data saved!"));
    else
        logLine(QStringLiteral("Data not saved to %1: %2").arg(destinationFile_, reason));
    return saved;
}
