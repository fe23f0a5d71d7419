#pragma once

#include <QObject>
#include <QString>

#include <functional>

// A notice through the desktop's notification server, over D-Bus. Every call
// is asynchronous: a slow or missing server never holds up the program.
class DesktopNotification : public QObject {
    Q_OBJECT

public:
    // Shows the notice with Vesk's icon, the body as plain text; when the server
    // supports actions and actionText is not empty, with one button labelled
    // actionText that runs onAction once, if chosen.
    static void show(const QString &summary, const QString &body, const QString &actionText,
                     std::function<void()> onAction);

private:
    DesktopNotification(QString actionText, std::function<void()> onAction);
    void notify(const QString &summary, const QString &body, bool withAction);

private slots:
    void actionInvoked(uint id, const QString &key);
    void closed(uint id, uint reason);

private:
    QString actionText_;
    std::function<void()> onAction_;
    uint id_ = 0;
};
