/*
 * Keeps a table from names to a key and a callback, and mirrors it in the shortcut service through
 * blocking D-Bus calls. A registration is checked against the table first, then offered to the
 * service, and is entered only once the service's reply names the key. Presses come back as a
 * D-Bus signal, subscribed to once, and are looked up in the same table. A registration that fails
 * leaves its name unbound, even if it held a key before.
 */
#include "platform/wayland/KdeGlobalShortcuts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QList>

namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");

// The keys given are the ones the action has (not the defaults to load from the
// service's settings), and they count as present now.
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;

// Blocks for up to 3000 ms. A failure comes back as an error message, which callers notice through
// the message type or an invalid QDBusReply.
QDBusMessage call(const QString &method, const QVariantList &args) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 3000);
}

} // namespace

QString KdeGlobalShortcuts::component() {
    return QStringLiteral("vesk");
}

QStringList KdeGlobalShortcuts::actionId(const QString &name) {
    // Unique and friendly names of the component, then of the action.
    return {component(), name, QStringLiteral("Vesk"), name};
}

bool KdeGlobalShortcuts::isAvailable() {
    return serviceRunning();
}

bool KdeGlobalShortcuts::serviceRunning() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because interface() can be null on a bus that is not
    // connected.
    return bus.isConnected() && bus.interface()->isServiceRegistered(kService).value();
}

GlobalShortcuts::Status KdeGlobalShortcuts::registerShortcut(const QString &name,
                                                             const QKeySequence &sequence,
                                                             std::function<void()> action) {
    if (!isAvailable()) {
        unregisterShortcut(name);
        return Status::Unavailable;
    }
    // Only the first combination of a sequence counts, with key and modifiers packed into one int:
    // Ctrl+A becomes 0x04000041. An empty sequence gives 0, and the test below then stops before
    // reading sequence[0].
    const int key = sequence.isEmpty() ? 0 : sequence[0].toCombined();
    if (key == 0 || sequence[0].key() == Qt::Key_unknown) {
        unregisterShortcut(name);
        return Status::NoSuchKey;
    }
    // Two names may not share a key: if "b" asks for the key "a" holds, "b" also loses its old key
    // and "a" keeps its own. The name's own entry is skipped, so asking again for the same key is
    // no duplicate.
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        if (it.key() != name && it->key == key) {
            unregisterShortcut(name);
            return Status::Duplicate;
        }
    }
    const auto held = m_bindings.find(name);
    // Same name and same key: only the callback is exchanged, with no D-Bus traffic.
    if (held != m_bindings.end() && held->key == key) {
        held->action = std::move(action);
        return Status::Registered;
    }
    const QDBusReply<bool> free =
        call(QStringLiteral("isGlobalShortcutAvailable"), {key, component()});
    // An invalid reply does not count as taken; the answer to setShortcut decides then.
    if (free.isValid() && !free.value()) {
        unregisterShortcut(name);
        return Status::Taken;
    }
    // The name's action keeps its id, so the new key replaces the old one at once.
    call(QStringLiteral("doRegister"), {actionId(name)});
    const QDBusMessage set =
        call(QStringLiteral("setShortcut"),
             {actionId(name), QVariant::fromValue(QList<int>{key}), kSetPresent | kNoAutoloading});
    // unRegister is sent separately because a new name is not in the table yet, and
    // unregisterShortcut() sends nothing for such a name.
    if (set.type() == QDBusMessage::ErrorMessage || !listen()) {
        unregisterShortcut(name);
        call(QStringLiteral("unRegister"), {actionId(name)});
        return Status::Failed;
    }
    // The keys the service gave the action: none when another component took the
    // combination meanwhile.
    const QList<int> given = qdbus_cast<QList<int>>(set.arguments().value(0));
    // A reply without a key list reads as an empty list and so counts as taken too.
    if (!given.contains(key)) {
        m_bindings.remove(name);
        call(QStringLiteral("unRegister"), {actionId(name)});
        return Status::Taken;
    }
    m_bindings.insert(name, Binding{key, std::move(action)});
    return Status::Registered;
}

void KdeGlobalShortcuts::unregisterShortcut(const QString &name) {
    if (!m_bindings.remove(name))
        return;
    call(QStringLiteral("unRegister"), {actionId(name)});
}

void KdeGlobalShortcuts::whenKeyboardChanged(std::function<void()> onChange) {
    (void)onChange;
}

// Needs doRegister to have gone before, so that the service knows the component whose path is
// asked for here. After a failure the flag stays false and the next registration tries again.
bool KdeGlobalShortcuts::listen() {
    if (m_listening)
        return true;
    const QDBusReply<QDBusObjectPath> path = call(QStringLiteral("getComponent"), {component()});
    if (!path.isValid())
        return false;
    m_listening = QDBusConnection::sessionBus().connect(
        kService, path.value().path(), QStringLiteral("org.kde.kglobalaccel.Component"),
        QStringLiteral("globalShortcutPressed"), this, SLOT(pressed(QString, QString, qlonglong)));
    return m_listening;
}

void KdeGlobalShortcuts::pressed(const QString &component, const QString &action, qlonglong) {
    if (component != KdeGlobalShortcuts::component())
        return;
    const auto binding = m_bindings.constFind(action);
    if (binding == m_bindings.cend())
        return;
    // A copy: the action may change the bindings.
    const std::function<void()> run = binding->action;
    if (run)
        run();
}
