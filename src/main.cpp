#include "app/CommandLine.h"
#include "app/CommandRunner.h"
#include "app/VeskAppDelegate.h"
#include "platform/Application.h"
#include "platform/Notification.h"
#include "platform/SingleInstance.h"
#include "store/DataHandler.h"
#include "store/DataLock.h"

#include <QApplication>

#include <cstdio>

namespace {
void logLine(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

int main(int argc, char **argv) {
    // Read before Qt starts, so --help and a hand-over need no display.
    const CommandLine commandLine = CommandLine::parse(argc, argv);
    if (commandLine.action() != CommandLine::Action::Run)
        return commandLine.answer();

    // A second start hands its command to the running Vesk and ends here.
    SingleInstance instance;
    const SingleInstance::Result claim = instance.claimOrSend(commandLine.message());
    if (claim.outcome == SingleInstance::Outcome::Unavailable)
        logLine(QStringLiteral("Vesk: no channel for other starts: %1").arg(claim.message));
    else if (claim.outcome != SingleInstance::Outcome::Primary)
        return CommandRunner::reportHandOver(claim, commandLine.command());

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vesk"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesk"));
    QGuiApplication::setDesktopFileName(QStringLiteral(VESK_APP_ID));
    Notification::exportIconForScripts();

    // Taken before the list is loaded; a copy in another session may hold it.
    const DataHandler data;
    DataLock dataLock(data.destinationPath());
    const DataLock::State lock = dataLock.tryLock();
    if (lock == DataLock::State::HeldElsewhere)
        return CommandRunner::reportDataLocked(dataLock, commandLine.command());
    if (lock == DataLock::State::Failed)
        logLine(QStringLiteral("Vesk: the data file is not locked: %1").arg(dataLock.error()));
    // Parsed while the tray icon is put up; the list takes it when the menu is built.
    data.readAhead();

    CommandRunner commands;
    QString error;
    if (claim.outcome == SingleInstance::Outcome::Primary &&
        !instance.listen(CommandLine::words(), &error, CommandLine::wordsWithArgument()))
        logLine(QStringLiteral("Vesk: no channel for other starts: %1").arg(error));
    QObject::connect(&instance, &SingleInstance::wordReceived, &commands, &CommandRunner::received);
    instance.setDecline([&commands](const QByteArray &word) { return commands.decline(word); });
    // Carried out once the launch is done.
    commands.request(commandLine.command(), commandLine.argument());

    VeskAppDelegate delegate;
    Application::setDelegate(&delegate);
    const int status = Application::run();
    // The data lock first: whoever takes the session lock next must find the data free.
    dataLock.unlock();
    instance.release();
    return status;
}
