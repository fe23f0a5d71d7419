#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

class ArrayHandler;

// Notices the data file changing on disk (a sync tool, an editor, a restored
// backup) and has it merged once the change has settled. It watches the
// folder, since a replacement by rename is a new file, and the file, for
// writes in place. inotify wakes it only on a change, so an idle Vesk stays
// idle; its own saves are told apart by the file's identity.
class DataWatcher : public QObject {
    Q_OBJECT
public:
    // A sync tool writes a file and its conflict copy one after the other.
    static constexpr int settleDelayMs = 1000;

    explicit DataWatcher(ArrayHandler &list, QObject *parent = nullptr);

    // Watches from now on, and merges the conflict copies already there soon.
    void start();

    QTimer &settleTimer() { return settle_; }

private:
    void rewatch();
    void settled();

    ArrayHandler &list_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};
