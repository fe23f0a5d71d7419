/*
 * Shows one notice in two asynchronous steps: show() asks the server what it can do, then notify()
 * sends the text, with a button if possible. Each notice is a heap object without an owner that
 * deletes itself: on an error, once sent without a button, when the server reports it closed, or
 * when the time limit ends. The id in the server's reply ties later signals to this notice.
 */
#include "platform/DesktopNotification.h"

#include "platform/Notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString actionKey = QStringLiteral("undo");
// A server that never says the notice closed does not keep us listening for ever.
constexpr int giveUpMs = 10 * 60 * 1000;

} // namespace

DesktopNotification::DesktopNotification(QString actionText, std::function<void()> onAction)
    : actionText_(std::move(actionText)), onAction_(std::move(onAction)) {
    // Counts from construction, so it also covers a server that never answers the first question.
    QTimer::singleShot(giveUpMs, this, &QObject::deleteLater);
}

void DesktopNotification::show(const QString &summary, const QString &body,
                               const QString &actionText, std::function<void()> onAction) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus nothing is shown and onAction is dropped unused.
    if (!bus.isConnected())
        return;
    auto *notice = new DesktopNotification(actionText, std::move(onAction));
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(service, objectPath, interface, "GetCapabilities");
    // The watcher is a child of the notice, so if the notice goes first, no reply reaches a
    // deleted object.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), notice);
    connect(watcher, &QDBusPendingCallWatcher::finished, notice,
            [notice, summary, body](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                if (reply.isError()) {
                    notice->deleteLater();
                    return;
                }
                notice->notify(summary, body, reply.value().contains(QStringLiteral("actions")));
            });
}

void DesktopNotification::notify(const QString &summary, const QString &body, bool withAction) {
    // Both are needed: a server that supports actions and a label to put on the button.
    withAction = withAction && !actionText_.isEmpty();
    QDBusConnection bus = QDBusConnection::sessionBus();
    QStringList actions;
    if (withAction) {
        // The server takes a flat list of pairs, key then label; the key comes back in
        // ActionInvoked.
        actions = {actionKey, actionText_};
        // Subscribed before Notify is sent, so a signal that closely follows the reply is not
        // missed.
        bus.connect(service, objectPath, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(service, objectPath, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(closed(uint, uint)));
    }
    // The 0 replaces no earlier notice, and the -1 leaves the display time to the server.
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, "Notify");
    // Servers read the body as markup: a title such as "R&D <notes>" stays text.
    call << QStringLiteral("Vesk") << uint(0) << Notification::iconPath() << summary
         << body.toHtmlEscaped() << actions << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, withAction](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                // Without a button there is nothing to listen for, so the object's work is done.
                if (reply.isError() || !withAction) {
                    deleteLater();
                    return;
                }
                id_ = reply.value();
            });
}

void DesktopNotification::actionInvoked(uint id, const QString &key) {
    // The signals report other programs' notices too, so the id must match; 0 means the reply has
    // not come yet.
    if (id_ == 0 || id != id_ || key != actionKey || !onAction_)
        return;
    // Emptied before the call, so a repeated signal, even one arriving while the action runs,
    // finds nothing to run.
    std::function<void()> action = std::move(onAction_);
    onAction_ = nullptr;
    action();
}

void DesktopNotification::closed(uint id, uint) {
    if (id_ != 0 && id == id_)
        deleteLater();
}
