/*
 * Turns a name and a key sequence into a sway binding and leads sway's binding events back to the
 * stored action. Commands go out through SwayIpc, while events arrive on the long-lived m_events
 * socket and collect in m_buffer until a message is whole. Registering clears leftovers first,
 * then makes sure of the event connection, checks the combination, and binds last. m_bindings is
 * what this process holds; its texts are copied to the session file so that a later run can clean
 * up.
 */
#include "platform/wayland/SwayGlobalShortcuts.h"

#include "platform/wayland/SwayBindings.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwaySessionFile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace {
// The combinations sway's configuration binds, as last loaded.
QList<SwayBindings::Combination> configuredNow() {
    // Without an answer the list is empty, so no combination counts as taken.
    const std::optional<QJsonDocument> config = SwayIpc::ask(SwayIpc::Message::GetConfig);
    return config ? SwayBindings::configured(config->object()[QLatin1String("config")].toString())
                  : QList<SwayBindings::Combination>();
}
} // namespace

SwayGlobalShortcuts::SwayGlobalShortcuts() {
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SwayGlobalShortcuts::releaseAll);
}

bool SwayGlobalShortcuts::isAvailable() {
    return SwayIpc::isAvailable();
}

// The name travels inside the command because a binding event reports the command that ran:
// readEvents finds the action by comparing it with this text, so both sides must build it here.
QString SwayGlobalShortcuts::commandFor(const QString &name) {
    return QStringLiteral("nop vesk-shortcut %1").arg(name);
}

// A refusal also drops what the name held before, so after any status but Registered the name has
// no binding.
GlobalShortcuts::Status SwayGlobalShortcuts::registerShortcut(const QString &name,
                                                              const QKeySequence &sequence,
                                                              std::function<void()> action) {
    removeLeftBindings();
    if (!isAvailable() || !listen()) {
        unregisterShortcut(name);
        return Status::Unavailable;
    }
    const QString text = SwayBindings::text(sequence);
    if (text.isEmpty()) {
        unregisterShortcut(name);
        return Status::NoSuchKey;
    }
    // Compared by meaning rather than by text, since two spellings can name the same combination.
    // The name's own entry is left out below, so registering it again is no duplicate.
    const SwayBindings::Combination wanted = SwayBindings::parse(text);
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        if (it.key() != name && SwayBindings::parse(it->text) == wanted) {
            unregisterShortcut(name);
            return Status::Duplicate;
        }
    }
    if (configuredNow().contains(wanted)) {
        unregisterShortcut(name);
        return Status::Taken;
    }
    const auto held = m_bindings.find(name);
    if (held != m_bindings.end() && held->text == text) {
        held->action = std::move(action);
        return Status::Registered;
    }
    // Bound over what the name held before, then the old one let go: a press in
    // between still reaches Vesk rather than the window in front.
    if (!SwayIpc::run(
             QStringLiteral("bindsym --no-warn --no-repeat %1 %2").arg(text, commandFor(name)))
             .isEmpty()) {
        unregisterShortcut(name);
        return Status::Failed;
    }
    // held still points at the old entry here, since m_bindings is unchanged until the insert
    // below replaces it.
    if (held != m_bindings.end())
        SwayIpc::run(QStringLiteral("unbindsym %1").arg(held->text));
    m_bindings.insert(name, Binding{text, std::move(action)});
    remember();
    return Status::Registered;
}

void SwayGlobalShortcuts::unregisterShortcut(const QString &name) {
    removeLeftBindings();
    const auto held = m_bindings.find(name);
    if (held == m_bindings.end())
        return;
    SwayIpc::run(QStringLiteral("unbindsym %1").arg(held->text));
    m_bindings.erase(held);
    remember();
}

void SwayGlobalShortcuts::removeLeftBindings() {
    // Before the first binding of its own, so one that takes a key back is not undone.
    if (m_swept || !isAvailable())
        return;
    // Set before the work, so the sweep runs once and the later calls from registerShortcut and
    // unregisterShortcut return at once.
    m_swept = true;
    const QStringList left = SwaySessionFile::takeLeftBindings();
    if (left.isEmpty())
        return;
    // A combination the configuration binds is the configuration's again since a reload.
    const QList<SwayBindings::Combination> configured = configuredNow();
    for (const QString &text : left) {
        if (!configured.contains(SwayBindings::parse(text)))
            SwayIpc::run(QStringLiteral("unbindsym %1").arg(text));
    }
}

void SwayGlobalShortcuts::remember() {
    QStringList texts;
    for (const Binding &binding : std::as_const(m_bindings))
        texts << binding.text;
    SwaySessionFile::setBindings(texts);
}

// Runs on sway's reload event. Entries the configuration now claims stay in m_bindings, so a later
// reload that frees such a combination binds it again.
void SwayGlobalShortcuts::bindAgain() {
    // The menu's rule went too; the next Vesk adds it again.
    SwaySessionFile::forgetRules();
    const QList<SwayBindings::Combination> configured = configuredNow();
    // What the reloaded configuration binds now is its own.
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        if (!configured.contains(SwayBindings::parse(it->text)))
            SwayIpc::run(QStringLiteral("bindsym --no-warn --no-repeat %1 %2")
                             .arg(it->text, commandFor(it.key())));
    }
}

void SwayGlobalShortcuts::releaseAll() {
    for (const Binding &binding : std::as_const(m_bindings))
        SwayIpc::run(QStringLiteral("unbindsym %1").arg(binding.text));
    m_bindings.clear();
    // Without a sweep the file may still list what an earlier Vesk left; releasing it then would
    // wipe that list, and the next start could not take those bindings back.
    if (m_swept)
        SwaySessionFile::release();
}

void SwayGlobalShortcuts::whenKeyboardChanged(std::function<void()> onChange) {
    (void)onChange;
}

bool SwayGlobalShortcuts::listen() {
    if (m_events.state() == QLocalSocket::ConnectedState)
        return true;
    m_events.abort();
    // Half a message from a lost connection would shift the framing of the new one, so the buffer
    // starts empty.
    m_buffer.clear();
    m_events.connectToServer(SwayIpc::socketPath());
    if (!m_events.waitForConnected(2000))
        return false;
    // A reconnect passes here again; connecting the signal a second time would call readEvents
    // twice per arrival.
    connect(&m_events, &QLocalSocket::readyRead, this, &SwayGlobalShortcuts::readEvents,
            Qt::UniqueConnection);
    // A reload is told as a workspace event.
    m_events.write(
        SwayIpc::frame(uint32_t(SwayIpc::Message::Subscribe), R"(["binding", "workspace"])"));
    return m_events.waitForBytesWritten(2000);
}

void SwayGlobalShortcuts::readEvents() {
    m_buffer += m_events.readAll();
    while (std::optional<std::pair<uint32_t, QByteArray>> message =
               SwayIpc::takeMessage(m_buffer)) {
        const QJsonObject event = QJsonDocument::fromJson(message->second).object();
        if (message->first == SwayIpc::workspaceEvent &&
            event[QLatin1String("change")] == QLatin1String("reload"))
            bindAgain();
        if (message->first != SwayIpc::bindingEvent)
            continue; // the subscription's own answer, other workspace events
        const QString command =
            event[QLatin1String("binding")][QLatin1String("command")].toString();
        for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
            if (command == commandFor(it.key())) {
                // A copy: the action may change the bindings.
                const std::function<void()> action = it->action;
                if (action)
                    action();
                // The action may have changed m_bindings, so the iterator is not used again.
                break;
            }
        }
    }
}
