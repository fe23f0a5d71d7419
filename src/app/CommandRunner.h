#pragma once

#include "app/CommandLine.h"
#include "platform/SingleInstance.h"
#include "store/DataLock.h"

#include <QByteArray>
#include <QList>
#include <QObject>

// The commands of the command line, at both ends of the single-instance channel.
// In the running Vesk it carries them out through the application controller,
// one at a time from the main loop: a capture's alert runs its own loop, and a
// command that arrives meanwhile waits for it instead of running inside it.
// In a second start it tells the user what became of the hand-over.
class CommandRunner : public QObject {
    Q_OBJECT
public:
    explicit CommandRunner(QObject *parent = nullptr);

    // Queues a command with its argument; Start asks for nothing and is dropped. A
    // Start from the channel is a second start and opens the preferences.
    void request(CommandLine::Command command, const QString &argument = {});
    // A word from the channel, as SingleInstance::wordReceived gives it.
    void received(const QByteArray &word);
    // Why a word from the channel is declined as it arrives (SingleInstance's
    // decline): a capture while an earlier one's alert is open, or any command
    // while maxPending wait, would be dropped.
    QString decline(const QByteArray &word) const;

    // Commands waiting beyond this many are dropped: a key held down must not
    // queue up captures for minutes.
    static constexpr int maxPending = 4;
    int pendingCount() const { return int(pending_.size()); }

    // One line on what became of a second start's command; the exit status.
    static int reportHandOver(const SingleInstance::Result &result, CommandLine::Command command);

    // One line for a start that found the data file locked by another process (a
    // Vesk of another session); the exit status.
    static int reportDataLocked(const DataLock &lock, CommandLine::Command command);

private:
    void runNext();
    void perform(CommandLine::Command command, const QString &argument);
    void importFrom(const QString &source);
    void exportTo(const QString &file);

    QList<std::pair<CommandLine::Command, QString>> pending_;
    bool running_ = false;
};
