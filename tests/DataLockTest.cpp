// The data file's lock: one holder at a time, and nothing left behind by a
// holder that is gone or by the programs it started.
#include "store/DataLock.h"

#include "support/DeniedAccess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using State = DataLock::State;

TEST(DataLockTest, OneHolderAtATime) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Vesk";
    DataLock first(folder);
    ASSERT_EQ(first.tryLock(), State::Held) << first.error().toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/data.plist.lock"));

    // A lock of its own file description conflicts, as another process's would.
    DataLock second(folder);
    EXPECT_EQ(second.tryLock(), State::HeldElsewhere);
    EXPECT_EQ(second.holderPid(), qint64(::getpid()));
    EXPECT_FALSE(second.isHeld());

    first.unlock();
    EXPECT_EQ(second.tryLock(), State::Held);
}

TEST(DataLockTest, AProgramStartedByTheHolderDoesNotKeepTheLock) {
    QTemporaryDir dir;
    auto *holder = new DataLock(dir.path());
    ASSERT_EQ(holder->tryLock(), State::Held);
    // Vesk opens files and applications; they outlive it and must not inherit the lock.
    QProcess child;
    child.start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    delete holder;
    DataLock next(dir.path());
    EXPECT_EQ(next.tryLock(), State::Held);
    child.kill();
    child.waitForFinished();
}

TEST(DataLockTest, AReadOnlyFolderNamesTheDeniedAccess) {
    if (!DeniedAccess::runHere())
        return;
    QTemporaryDir dir;
    struct Case {
        const char *what;
        QString folder;
    };
    // A folder that cannot hold the lock file, and one that cannot be made at all.
    QDir(dir.path()).mkdir("ro");
    QDir(dir.path()).mkdir("parent");
    ASSERT_EQ(::chmod((dir.path() + "/ro").toLocal8Bit().constData(), 0500), 0);
    ASSERT_EQ(::chmod((dir.path() + "/parent").toLocal8Bit().constData(), 0500), 0);
    const Case cases[] = {{"read-only folder", dir.path() + "/ro"},
                          {"folder under a read-only one", dir.path() + "/parent/Vesk"}};
    for (const Case &c : cases) {
        DataLock lock(c.folder);
        EXPECT_EQ(lock.tryLock(), State::Failed) << c.what;
        EXPECT_TRUE(lock.error().contains("Permission denied"))
            << c.what << ": " << lock.error().toStdString();
    }
    ::chmod((dir.path() + "/ro").toLocal8Bit().constData(), 0700);
    ::chmod((dir.path() + "/parent").toLocal8Bit().constData(), 0700);
}

TEST(DataLockTest, AFifoAtTheLockPathFailsAtOnce) {
    QTemporaryDir dir;
    ASSERT_EQ(::mkfifo((dir.path() + "/data.plist.lock").toLocal8Bit().constData(), 0600), 0);
    DataLock lock(dir.path());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(lock.tryLock(), State::Failed);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(lock.error().isEmpty());
}

} // namespace
