#include "store/DataWatcher.h"

#include "store/ArrayHandler.h"
#include "store/MergeHandler.h"

#include <QFileInfo>

DataWatcher::DataWatcher(ArrayHandler &list, QObject *parent) : QObject(parent), list_(list) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleDelayMs);
    connect(&settle_, &QTimer::timeout, this, &DataWatcher::settled);
    // Every event starts the wait again: a change is merged once it is complete.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
}

void DataWatcher::start() {
    DataHandler &data = list_.dataHandler();
    data.writeIgnoreList();
    rewatch();
    settle_.start();
}

void DataWatcher::rewatch() {
    const DataHandler &data = list_.dataHandler();
    // A file replaced by rename drops out of the watch; its successor is watched anew.
    for (const QString &path : {data.destinationPath(), data.destinationFile()}) {
        if (!path.isEmpty() && !watcher_.files().contains(path) &&
            !watcher_.directories().contains(path) && QFileInfo::exists(path))
            watcher_.addPath(path);
    }
}

void DataWatcher::settled() {
    rewatch();
    MergeHandler::mergeAll(list_);
}
