#include "platform/Notification.h"

#include "platform/ResourceFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

QString Notification::iconPath() {
    const QString file = QDir::cleanPath(ResourceFolder::path() +
                                         QLatin1String("/../icons/hicolor/scalable/apps/vesk.svg"));
    return QFileInfo::exists(file) ? file : QStringLiteral("vesk");
}

void Notification::exportIconForScripts() {
    qputenv("VESK_ICON", iconPath().toLocal8Bit());
}

QString Notification::escapedBody(const QString &body) {
    QString text = body;
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return text.toHtmlEscaped();
}

bool Notification::show(const QString &body) {
    return QProcess::startDetached(QStringLiteral("notify-send"),
                                   {QStringLiteral("-a"), QStringLiteral("Vesk"),
                                    QStringLiteral("-i"), iconPath(), QStringLiteral("--"),
                                    QStringLiteral("Vesk"), escapedBody(body)});
}
