/*
 * Carries out commands in the running program and words the outcome for a second start. Work
 * enters through received, for a channel line, or request; request queues it and a zero timer
 * calls runNext, which takes one entry, has perform carry it out and schedules the next. pending_
 * and running_ are the state they share: running_ keeps an event loop nested inside a command from
 * starting another, and decline limits the queue. The two report functions use neither; they log a
 * line where there is something to tell and return an exit status.
 */
#include "app/CommandRunner.h"

#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "store/ArrayHandler.h"
#include "transfer/BookmarkExport.h"
#include "transfer/BookmarkImport.h"

#include <QTimer>

#include <cstdio>

namespace {

void logLine(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

CommandRunner::CommandRunner(QObject *parent) : QObject(parent) {}

void CommandRunner::received(const QByteArray &word) {
    // A line that does not decode, through an unknown word or a wrong argument, is dropped without
    // a log line.
    const auto command = CommandLine::fromMessage(word);
    if (!command)
        return;
    logLine(QStringLiteral("Command received: %1").arg(QString::fromUtf8(word)));
    // Vesk started again, from the application menu say: the user expects a window.
    request(command->first == CommandLine::Command::Start ? CommandLine::Command::Prefs
                                                          : command->first,
            command->second);
}

// An empty string means the word is accepted. The limit is tested first and holds for every
// command; the delegate is asked about captures only. The command being carried out has left
// pending_ already, so with maxPending at 4 one may run while four wait, and the next is declined.
QString CommandRunner::decline(const QByteArray &word) const {
    if (pending_.size() >= maxPending)
        return QStringLiteral("not carried out: %1 commands are waiting already")
            .arg(pending_.size());
    ApplicationDelegate *delegate = Application::delegate();
    if (!delegate || CommandLine::fromWord(word) != CommandLine::Command::Add)
        return {};
    const QString why = delegate->captureRefusal();
    return why.isEmpty() ? why : QStringLiteral("no capture: %1").arg(why);
}

void CommandRunner::request(CommandLine::Command command, const QString &argument) {
    if (command == CommandLine::Command::Start || Application::isTerminating())
        return;
    // Not kept for later either: a capture would bring a second alert once this one
    // closes, and a flood would run for minutes.
    if (const QString why = decline(CommandLine::word(command)); !why.isEmpty()) {
        logLine(QStringLiteral("Command dropped, %1: %2")
                    .arg(why, QString::fromLatin1(CommandLine::word(command))));
        return;
    }
    pending_.append({command, argument});
    // Deferred to the event loop, so request returns before the command runs and its caller is not
    // held up by an alert. Each request sets its own timer; one that finds the queue empty does
    // nothing.
    QTimer::singleShot(0, this, &CommandRunner::runNext);
}

// Returning early loses nothing: the entry stays in pending_, and the call that is running
// schedules another round when its command ends.
void CommandRunner::runNext() {
    // A timer of an earlier request may fire inside the loop of a running command.
    if (running_ || pending_.isEmpty())
        return;
    // A command asked for at start would otherwise run inside the launch's own loop,
    // against a menu not yet built.
    if (Application::isLaunching()) {
        // Nothing has been taken from the queue yet, so the command is still there when runNext is
        // called again.
        Application::afterLaunch(this, [this] { runNext(); });
        return;
    }
    running_ = true;
    // Taken out as a value before it runs, because requests that arrive in a nested loop append to
    // pending_ meanwhile.
    const auto [command, argument] = pending_.takeFirst();
    perform(command, argument);
    running_ = false;
    // A timer instead of a loop here gives the main loop a turn between two commands.
    if (!pending_.isEmpty())
        QTimer::singleShot(0, this, &CommandRunner::runNext);
}

// Delegate and termination are looked at again, since the application may have begun to quit while
// the command waited. The command is then dropped silently.
void CommandRunner::perform(CommandLine::Command command, const QString &argument) {
    ApplicationDelegate *delegate = Application::delegate();
    if (!delegate || Application::isTerminating())
        return;
    switch (command) {
    case CommandLine::Command::Add:
        delegate->addBookmark(nullptr);
        break;
    case CommandLine::Command::Menu:
        delegate->showMenu(nullptr);
        break;
    case CommandLine::Command::Prefs:
        delegate->showPrefs(nullptr);
        break;
    case CommandLine::Command::Import:
        importFrom(argument);
        break;
    case CommandLine::Command::Export:
        exportTo(argument);
        break;
    // request never queues a Start; the case keeps the switch complete.
    case CommandLine::Command::Start:
        break;
    }
}

void CommandRunner::importFrom(const QString &source) {
    QString error;
    // An empty optional means the source could not be read, and error then holds the reason. An
    // empty list is no failure and goes on to the summary.
    const std::optional<QList<Bookmark>> read = BookmarkImport::readSource(source, &error);
    Alert::Request told;
    told.style = Alert::Style::Informational;
    if (!read) {
        logLine(QStringLiteral("Import from %1 refused: %2").arg(source, error));
        told.style = Alert::Style::Critical;
        told.messageText = QStringLiteral("Nothing was imported.");
        told.informativeText = QStringLiteral("%1: %2.").arg(source, error);
        Alert::run(told);
        return;
    }
    const BookmarkImport::Summary summary =
        BookmarkImport::addTo(ArrayHandler::sharedArrayHandler(), *read);
    logLine(QStringLiteral("Imported from %1: %2 added, %3 skipped")
                .arg(source)
                .arg(summary.added)
                .arg(summary.skipped));
    // Done before the alert, which runs its own loop and would otherwise hold the refresh back
    // until it closes.
    if (summary.added > 0) {
        if (ApplicationDelegate *delegate = Application::delegate()) {
            delegate->reloadBookmarks();
            delegate->updateTable();
        }
    }
    told.messageText = QStringLiteral("Bookmarks imported.");
    told.informativeText = BookmarkImport::describe(summary);
    Alert::run(told);
}

// Success leaves only a log line, while a failure also opens an alert.
void CommandRunner::exportTo(const QString &file) {
    QString error;
    const BookmarkList &list = ArrayHandler::sharedArrayHandler().getUpdate();
    if (BookmarkExport::writeFile(file, list, &error)) {
        logLine(QStringLiteral("Exported %1 bookmarks to %2").arg(list.size()).arg(file));
        return;
    }
    logLine(QStringLiteral("Export to %1 failed: %2").arg(file, error));
    Alert::Request told;
    told.style = Alert::Style::Critical;
    told.messageText = QStringLiteral("The bookmarks were not exported.");
    told.informativeText = QStringLiteral("%1.").arg(error);
    Alert::run(told);
}

int CommandRunner::reportHandOver(const SingleInstance::Result &result,
                                  CommandLine::Command command) {
    const QString word = QString::fromLatin1(CommandLine::word(command));
    switch (result.outcome) {
    case SingleInstance::Outcome::Delivered:
        // A delivered command succeeds silently; a plain start gets a line because the user would
        // otherwise see the new process just end.
        if (command == CommandLine::Command::Start)
            logLine(QStringLiteral("Vesk is already running (process %1); its preferences window "
                                   "opens.")
                        .arg(result.pid));
        return 0;
    case SingleInstance::Outcome::Refused:
        logLine(QStringLiteral("vesk: the running Vesk does not know the command '%1'").arg(word));
        return 1;
    case SingleInstance::Outcome::Declined:
        logLine(QStringLiteral("vesk: %1").arg(result.message));
        return 1;
    case SingleInstance::Outcome::NoAnswer:
    case SingleInstance::Outcome::Unavailable:
        logLine(QStringLiteral("vesk: %1").arg(result.message));
        return 1;
    // Nothing was handed over, so there is nothing to report.
    case SingleInstance::Outcome::Primary:
        break;
    }
    return 0;
}

int CommandRunner::reportDataLocked(const DataLock &lock, CommandLine::Command command) {
    // A process id of 0 or less means the holder is not known.
    const QString holder = lock.holderPid() > 0 ? QStringLiteral("process %1").arg(lock.holderPid())
                                                : QStringLiteral("another process");
    // For a plain start the wish is already met, so the status is 0. A command cannot be delivered
    // and gives 1.
    if (command == CommandLine::Command::Start) {
        logLine(QStringLiteral("Vesk is already running on the data folder %1 (%2).")
                    .arg(lock.folder(), holder));
        return 0;
    }
    // That copy listens in another session, out of this channel's reach.
    logLine(QStringLiteral("vesk: Vesk runs in another session on the data folder %1 (%2); '%3' "
                           "cannot reach it")
                .arg(lock.folder(), holder, QString::fromLatin1(CommandLine::word(command))));
    return 1;
}
