// The data file's lock: one holder at a time, and nothing left behind by a
// holder that is gone or by the programs it started.
#include "store/DataLock.h"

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
