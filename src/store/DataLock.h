#pragma once

#include <QString>

// The lock on the data file: data.plist.lock beside data.plist, held with flock by
// the one process that may write the file. The kernel drops an flock when its
// holder ends, so a copy that was killed never keeps the next one out.
class DataLock {
public:
    enum class State {
        Held,          // this process holds the lock
        HeldElsewhere, // another process does
        Failed,        // no lock could be had (see error)
    };

    // The lock for the data folder (the folder that holds data.plist).
    explicit DataLock(const QString &folder);
    ~DataLock();
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    // Takes the lock without waiting; makes the folder and the lock file if need be.
    State tryLock();
    bool isHeld() const { return fd_ >= 0; }
    // Gives the lock up.
    void unlock();

    const QString &folder() const { return folder_; }
    const QString &path() const { return path_; }
    // The holder's process id as it wrote it into the file, after HeldElsewhere; else 0.
    qint64 holderPid() const { return holderPid_; }
    // Why, after Failed.
    const QString &error() const { return error_; }

private:
    QString folder_;
    QString path_;
    int fd_ = -1;
    qint64 holderPid_ = 0;
    QString error_;
};
