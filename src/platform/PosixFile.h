#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <sys/stat.h>
#include <utility>

// An open file descriptor, closed when the object goes, and the POSIX file
// work built on it. Every call is checked and failures keep the system's
// reason; nothing opened for reading blocks on a FIFO or a device.
class PosixFile {
public:
    // The identity of a file as stat gives it, to tell whether it changed.
    struct Identity {
        quint64 device = 0, inode = 0;
        qint64 size = -1, mtimeNs = 0;
        friend bool operator==(const Identity &, const Identity &) = default;
    };
    static Identity identityOf(const struct stat &st);

    // A file's bytes mapped read-only, unmapped when the object goes.
    class Mapping {
    public:
        Mapping() = default;
        Mapping(Mapping &&other) noexcept
            : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
        Mapping &operator=(Mapping &&other) noexcept;
        Mapping(const Mapping &) = delete;
        Mapping &operator=(const Mapping &) = delete;
        ~Mapping();

        bool isMapped() const { return data_ != nullptr; }
        QByteArrayView bytes() const { return {static_cast<const char *>(data_), size_}; }

    private:
        friend class PosixFile;
        Mapping(void *data, qsizetype size) : data_(data), size_(size) {}

        void *data_ = nullptr;
        qsizetype size_ = 0;
    };

    PosixFile() = default;
    explicit PosixFile(int descriptor) : fd_(descriptor) {}
    PosixFile(PosixFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    PosixFile &operator=(PosixFile &&other) noexcept;
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;
    ~PosixFile();

    // Read-only, never blocking, never becoming the controlling terminal;
    // not open (errno set) on failure.
    static PosixFile openForReading(const QString &path);

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // Closes now; false (errno set) when close reports a failure.
    bool close();

    // The first size bytes of the file, mapped privately; the mapping
    // outlives the descriptor. Not mapped when it cannot be (errno set), nor
    // for size 0, which cannot be mapped at all.
    Mapping map(qsizetype size) const;

    // The bytes of a regular file; nullopt (errno set) for anything else or
    // a read that fails or ends early.
    static std::optional<QByteArray> readRegularFile(const QString &path);

    // Writes the bytes to a new file beside target and renames it over
    // target: every write checked, the file and then its folder synced, the
    // mode of a replaced file kept and a new file private to the user. On failure target is as it
    // was, nothing is left behind, and *error has the reason; *written (may be null) gets the new
    // file's identity.
    static bool writeAtomically(const QString &target, QByteArrayView bytes, QString *error,
                                Identity *written = nullptr);
    // New files that a killed writer left unfinished in the folder; those of
    // a process still running are left alone.
    static void removeStaleTemps(const QString &folder);

    // A second name for a file, synced into its folder; false (errno set) when
    // the file system has no such links or the name is taken.
    static bool hardLink(const QString &existing, const QString &newName);
    // The bytes an ordinary user may still write in the folder's file system.
    static std::optional<qint64> freeSpace(const QString &folder);

    // Every folder of the path, as mkdir -p, with the system's reason on failure.
    // Folders it makes are private to the user: they hold the user's data.
    static bool makePath(const QString &path, QString *error);
    // A name that nothing holds yet: base, else base-2, base-3, ...; empty
    // when all of the first thousand are taken.
    static QString freeName(const QString &base);

    static QString systemError(int error);
    // The path in the file system's encoding.
    static QByteArray native(const QString &path);

private:
    int fd_ = -1;
};
