/*
 * Starts the helper as a child process for each question and blocks until its one tab-separated
 * line can be parsed or the time is up.
 */
#include "platform/wayland/KwinFrontWindow.h"

#include "platform/ResourceFolder.h"

#include <QDir>
#include <QProcess>

namespace {
constexpr int kAnswerMs = 3000;
}

QString KwinFrontWindow::helperPath() {
    return QDir::cleanPath(ResourceFolder::path() + QLatin1String("/../../libexec/vesk/vesk-kwin"));
}

KwinFrontWindow KwinFrontWindow::parse(const QString &line) {
    const QStringList fields = line.trimmed().split(QLatin1Char('\t'));
    KwinFrontWindow front;
    // A short or empty line leaves the id empty, which means no window is in front.
    if (fields.size() < 5)
        return front;
    front.id = fields[0];
    front.pid = fields[1].toLongLong();
    front.resourceClass = fields[2];
    front.x11Id = fields[4].toUInt();
    return front;
}

std::optional<KwinFrontWindow> KwinFrontWindow::ask() {
    QProcess helper;
    helper.start(helperPath(), {QStringLiteral("front")});
    // Also false when the helper could not be started. After kill(), the second wait lets the
    // process end before QProcess is destroyed.
    if (!helper.waitForFinished(kAnswerMs)) {
        helper.kill();
        helper.waitForFinished();
        return std::nullopt;
    }
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return std::nullopt;
    return parse(QString::fromUtf8(helper.readAllStandardOutput()));
}
