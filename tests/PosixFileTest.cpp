/*
 * Checks a POSIX file wrapper inside temporary folders: who closes a descriptor, how long a
 * mapping lasts, what an atomic write leaves behind and which leftovers of other processes are
 * removed. Descriptor state and file modes are read with system calls, not through the wrapper, so
 * its own account is not taken on trust.
 */
#include "platform/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// F_GETFD changes nothing and fails once the number is closed. The answer is good until another
// open reuses the number.
bool isOpenDescriptor(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// A failed ASSERT ends this helper, not the calling test.
void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Hidden entries count, because a leftover temporary has a name starting with a dot.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

TEST(PosixFile, TheLastOwnerClosesTheDescriptorOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    writeAll(path, "abc");

    int fd = -1;
    {
        PosixFile file = PosixFile::openForReading(path);
        ASSERT_TRUE(file.isOpen());
        fd = file.descriptor();
        PosixFile moved(std::move(file));
        // The source of a move must have given up the descriptor, or two destructors would close
        // it.
        EXPECT_FALSE(file.isOpen());
        EXPECT_TRUE(isOpenDescriptor(fd));
    }
    EXPECT_FALSE(isOpenDescriptor(fd));

    PosixFile a = PosixFile::openForReading(path);
    const int first = a.descriptor();
    // The right side is opened while the old descriptor is still open, so the two numbers must
    // differ.
    a = PosixFile::openForReading(path);
    EXPECT_NE(a.descriptor(), first);
    EXPECT_FALSE(isOpenDescriptor(first));
    EXPECT_TRUE(a.close());
    EXPECT_TRUE(a.close());

    EXPECT_FALSE(PosixFile::openForReading(dir.filePath("missing")).isOpen());
    // Read after the temporary object is destroyed, so its destructor may not disturb errno.
    EXPECT_EQ(errno, ENOENT);
}

TEST(PosixFile, AMappingOutlivesItsDescriptorAndAnEmptyFileIsNotMapped) {
    QTemporaryDir dir;
    writeAll(dir.filePath("f"), "mapped bytes");
    writeAll(dir.filePath("empty"), "");

    PosixFile::Mapping mapping;
    {
        PosixFile file = PosixFile::openForReading(dir.filePath("f"));
        mapping = file.map(12);
    }
    ASSERT_TRUE(mapping.isMapped());
    EXPECT_EQ(mapping.bytes(), QByteArrayView("mapped bytes"));

    PosixFile empty = PosixFile::openForReading(dir.filePath("empty"));
    // mmap refuses a length of zero, hence no mapping for an empty file.
    EXPECT_FALSE(empty.map(0).isMapped());
    EXPECT_TRUE(empty.map(0).bytes().isEmpty());
}

TEST(PosixFile, AtomicWritesReplaceWholeOrLeaveNothingBehind) {
    QTemporaryDir dir;
    const QString target = dir.filePath("data");
    writeAll(target, "old");
    // 0640 differs from the 0644 a common umask gives, so the check below shows that the mode was
    // carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);

    QString error;
    PosixFile::Identity written;
    ASSERT_TRUE(PosixFile::writeAtomically(target, "new bytes", &error, &written))
        << error.toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new bytes");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(written, PosixFile::identityOf(st));
    EXPECT_EQ(entries(dir.path()), QStringList({"data"}));

    EXPECT_FALSE(PosixFile::writeAtomically(dir.filePath("no/such/folder/data"), "x", &error));
    EXPECT_EQ(error, PosixFile::systemError(ENOENT));
    EXPECT_EQ(entries(dir.path()), QStringList({"data"}));

    ASSERT_TRUE(PosixFile::makePath(dir.filePath("a/b/c"), &error));
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    // data is a regular file, so the message names it and not the full path.
    EXPECT_FALSE(PosixFile::makePath(dir.filePath("data/sub"), &error));
    EXPECT_EQ(error, QStringLiteral("cannot create the folder %1: %2")
                         .arg(dir.filePath("data"), PosixFile::systemError(ENOTDIR)));
}

// Unfinished new files of a writer that was killed go; those of a live
// process, and other files, stay.
TEST(PosixFile, OnlyTheTempsOfEndedProcessesAreRemoved) {
    QTemporaryDir dir;
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    // _exit skips the exit handlers and buffers copied from the test program.
    if (ended == 0)
        ::_exit(0);
    // Waiting reaps the child, so its id no longer belongs even to a zombie.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);

    const QString deadTemp = QStringLiteral(".data.new-%1-1").arg(ended);
    // The parent and this process are alive, and x is no process id.
    const QStringList kept = {QStringLiteral(".data.new-%1-3").arg(::getppid()),
                              QStringLiteral(".data.new-%1-2").arg(::getpid()),
                              QStringLiteral(".data.new-x-1"), QStringLiteral("data")};
    for (const QString &name : kept + QStringList{deadTemp})
        writeAll(dir.filePath(name), "x");

    PosixFile::removeStaleTemps(dir.path() + u'/');

    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(entries(dir.path()), expected);
}
