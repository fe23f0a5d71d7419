/*
 * Wraps descriptors and mappings in move-only owners and builds whole-file reads, atomic
 * replacement, folder creation and name search on them. A descriptor of -1 and a null mapping mean
 * that nothing is owned, which is what a moved-from object is left with. writeAtomically and
 * removeStaleTemps are tied by the temporary file's name: the first puts its process id there, and
 * the second reads it back to tell whether the writer still lives.
 */
#include "platform/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

PosixFile::Identity PosixFile::identityOf(const struct stat &st) {
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

PosixFile::Mapping &PosixFile::Mapping::operator=(Mapping &&other) noexcept {
    // Without this check a move onto itself would unmap the bytes and then keep their old address.
    if (this != &other) {
        if (data_)
            ::munmap(data_, std::size_t(size_));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

PosixFile::Mapping::~Mapping() {
    if (data_)
        ::munmap(data_, std::size_t(size_));
}

PosixFile &PosixFile::operator=(PosixFile &&other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PosixFile::~PosixFile() {
    // Callers report errno after their files go out of scope.
    const int saved = errno;
    close();
    errno = saved;
}

PosixFile PosixFile::openForReading(const QString &path) {
    // O_NONBLOCK makes opening a FIFO that has no writer return at once instead of waiting for
    // one.
    return PosixFile(
        ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

bool PosixFile::close() {
    if (fd_ < 0)
        return true;
    // Linux frees the descriptor even when close fails: never close it twice.
    return ::close(std::exchange(fd_, -1)) == 0;
}

// The size must not exceed the file's: touching a page wholly past the end raises SIGBUS.
PosixFile::Mapping PosixFile::map(qsizetype size) const {
    if (size <= 0)
        return {};
    void *data = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (data == MAP_FAILED)
        return {};
    return Mapping(data, size);
}

std::optional<QByteArray> PosixFile::readRegularFile(const QString &path) {
    const PosixFile file = openForReading(path);
    if (!file.isOpen())
        return std::nullopt;
    struct stat st;
    QByteArray bytes;
    bool ok = ::fstat(file.fd_, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // The size is taken once. Bytes added later are left out, a file that shrinks meanwhile
        // makes read return 0 and so fails, and an empty file gives an empty array, not nullopt.
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (ok && got < bytes.size()) {
            const ssize_t n = ::read(file.fd_, bytes.data() + got, std::size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            got += ok ? n : 0;
        }
    }
    return ok ? std::optional<QByteArray>(bytes) : std::nullopt;
}

bool PosixFile::writeAtomically(const QString &target, QByteArrayView bytes, QString *error,
                                Identity *written) {
    const QByteArray to = native(target);
    const qsizetype slash = to.lastIndexOf('/');
    // /a/b.txt gives /a; /b.txt, whose only slash is at 0, gives the root.
    const QByteArray folder = slash > 0 ? to.left(slash) : QByteArray("/");
    struct stat old;
    const bool replacing = ::stat(to.constData(), &old) == 0 && S_ISREG(old.st_mode);

    // Named .NAME.new-PID-N, which removeStaleTemps relies on.
    static unsigned serial = 0;
    QByteArray temp;
    PosixFile file;
    // O_EXCL refuses a name that exists, and only then is the next serial number tried. Any other
    // error, such as a missing folder, would meet every name alike and ends the search.
    for (int attempt = 0; attempt < 100 && !file.isOpen(); ++attempt) {
        temp = folder + "/." + to.mid(slash + 1) + ".new-" + QByteArray::number(::getpid()) + '-' +
               QByteArray::number(++serial);
        file = PosixFile(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!file.isOpen() && errno != EEXIST)
            break;
    }
    if (!file.isOpen()) {
        *error = systemError(errno);
        return false;
    }
    // The error number comes in by value, because close and unlink may change errno before it is
    // turned into text.
    auto failed = [&](int err) {
        file.close();
        ::unlink(temp.constData());
        *error = systemError(err);
        return false;
    };
    // The temporary was created with mode 0600, so the old file's permission bits are applied
    // here, before the rename gives it the target's name.
    if (replacing)
        ::fchmod(file.fd_, old.st_mode & 07777);
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than offered, so the loop goes on from where it stopped.
        // With the cap of 1 GiB a call, 3 GiB needs at least three calls.
        const ssize_t n = ::write(file.fd_, p, std::size_t(std::min<qsizetype>(left, 1 << 30)));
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
    // The contents must reach the disk before the rename; otherwise a crash could leave the
    // target's name on a file whose data was never stored.
    if (::fsync(file.fd_) != 0)
        return failed(errno);
    // Taken through the descriptor while it is open. The rename keeps device, inode, size and
    // modification time, so this is also the identity of the finished target.
    struct stat st;
    if (::fstat(file.fd_, &st) != 0)
        return failed(errno);
    if (st.st_size != bytes.size())
        return failed(EIO);
    if (!file.close())
        return failed(errno);
    if (::rename(temp.constData(), to.constData()) != 0)
        return failed(errno);
    if (written)
        *written = identityOf(st);
    // The rename is durable only once the folder is.
    const PosixFile dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen() || ::fsync(dir.fd_) != 0) {
        *error = QStringLiteral("the folder was not synced: %1").arg(systemError(errno));
        return false;
    }
    return true;
}

// The folder must end in a slash, since file names are appended to it directly.
void PosixFile::removeStaleTemps(const QString &folder) {
    const QStringList temps =
        QDir(folder).entryList({QStringLiteral(".*.new-*-*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : temps) {
        // For .a.new-812-3 this splits 812-3, and the process id is 812. The last .new- counts, as
        // the target's own name may contain one too.
        const QStringList parts =
            name.mid(name.lastIndexOf(QStringLiteral(".new-")) + 5).split(u'-');
        bool ok = false;
        const int pid = parts.value(0).toInt(&ok);
        // Signal 0 is not delivered and only asks whether the process exists. ESRCH means it is
        // gone; EPERM would mean it runs under another user, so its file stays.
        if (ok && pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            QFile::remove(folder + name);
    }
}

bool PosixFile::hardLink(const QString &existing, const QString &newName) {
    const QByteArray to = native(newName);
    // Unlike rename, link never replaces anything: a taken name fails with EEXIST.
    if (::link(native(existing).constData(), to.constData()) != 0)
        return false;
    const qsizetype slash = to.lastIndexOf('/');
    PosixFile folder(
        ::open(slash > 0 ? to.left(slash).constData() : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        ::fsync(folder.fd_);
    return true;
}

std::optional<qint64> PosixFile::freeSpace(const QString &folder) {
    struct statvfs fs;
    if (::statvfs(native(folder).constData(), &fs) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

bool PosixFile::makePath(const QString &path, QString *error) {
    const QByteArray p = native(path);
    // Cuts the path at each slash and at its end, so /a/b makes /a and then /a/b. Starting at 1
    // skips the leading slash, which would give an empty name.
    for (qsizetype i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/')
            continue;
        const QByteArray part = p.left(i);
        // EEXIST is also what a plain file in the way gives, so stat has the last word. It follows
        // links, so a link to a folder will do.
        if (::mkdir(part.constData(), 0700) == 0 || errno == EEXIST) {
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

QString PosixFile::freeName(const QString &base) {
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base : base + u'-' + QString::number(n);
        struct stat st;
        // lstat does not follow links, so a link that points nowhere still counts as taken. An
        // error other than ENOENT does not prove the name free, and the next number is tried.
        if (::lstat(native(name).constData(), &st) != 0 && errno == ENOENT)
            return name;
    }
    return QString();
}

QString PosixFile::systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray PosixFile::native(const QString &path) {
    return QFile::encodeName(path);
}
