#include "store/DataLock.h"

#include "platform/PosixFile.h"

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Close-on-exec, so a program that Vesk launches never inherits the lock; non-blocking
// and no symlink, so a FIFO or a link put at the path cannot stall or redirect it.
int openLockFile(const QByteArray &path, int *error) {
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | flags, 0600);
    *error = fd < 0 ? errno : 0;
    // flock needs no write access: a read-only folder with the file in it still locks.
    if (fd < 0 && (*error == EACCES || *error == EROFS)) {
        fd = ::open(path.constData(), O_RDONLY | flags);
        // With no file to fall back on, the denial is the cause, not the missing file.
        if (fd >= 0 || errno != ENOENT)
            *error = fd < 0 ? errno : 0;
    }
    return fd;
}

} // namespace

DataLock::DataLock(const QString &folder)
    : folder_(folder), path_(QDir(folder).filePath(QStringLiteral("data.plist.lock"))) {}

DataLock::~DataLock() {
    unlock();
}

DataLock::State DataLock::tryLock() {
    if (fd_ >= 0)
        return State::Held;
    holderPid_ = 0;
    error_.clear();
    if (folder_.isEmpty()) {
        error_ = QStringLiteral("no data folder");
        return State::Failed;
    }
    if (!PosixFile::makePath(folder_, &error_))
        return State::Failed;
    int error = 0;
    const int fd = openLockFile(path_.toLocal8Bit(), &error);
    if (fd < 0) {
        error_ = QStringLiteral("%1: %2").arg(path_, PosixFile::systemError(error));
        return State::Failed;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error_ = QStringLiteral("%1: not a regular file").arg(path_);
        return State::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        if (error == EWOULDBLOCK) {
            char buffer[32] = {};
            const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
            if (n > 0)
                holderPid_ = QByteArray(buffer, n).trimmed().toLongLong();
        }
        ::close(fd);
        if (error == EWOULDBLOCK)
            return State::HeldElsewhere;
        error_ = QStringLiteral("%1: %2").arg(path_, PosixFile::systemError(error));
        return State::Failed;
    }
    // Only for the message another start gives; the lock itself is the flock.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.constData(), pid.size(), 0);
    }
    fd_ = fd;
    return State::Held;
}

void DataLock::unlock() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
