/*
 * Finds the icon beside the resource folder, offers it to child processes through the environment
 * and passes notices on to DesktopNotification.
 */
#include "platform/Notification.h"

#include "platform/DesktopNotification.h"
#include "platform/ResourceFolder.h"

#include <QDir>
#include <QFileInfo>

QString Notification::iconPath() {
    const QString file = QDir::cleanPath(ResourceFolder::path() +
                                         QLatin1String("/../icons/hicolor/scalable/apps/vesk.svg"));
    return QFileInfo::exists(file) ? file : QStringLiteral("vesk");
}

void Notification::exportIconForScripts() {
    // A child gets its environment when it starts, so only scripts started after this see the
    // value.
    qputenv("VESK_ICON", iconPath().toLocal8Bit());
}

void Notification::show(const QString &body) {
    DesktopNotification::show(QStringLiteral("Vesk"), body, QString(), {});
}
