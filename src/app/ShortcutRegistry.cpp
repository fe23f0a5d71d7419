#include "app/ShortcutRegistry.h"

#include "app/SettingsKeys.h"
#include "prefs/Preferences.h"

#include <QApplication>
#include <QKeySequenceEdit>
#include <QPointer>

#include <cstdio>

namespace {
GlobalShortcuts *testService = nullptr;

// Character keys alone (or with Shift) are typing: grabbing one would take it from
// every application.
bool needsModifier(const QKeyCombination &combination) {
    const Qt::KeyboardModifiers held = combination.keyboardModifiers() &
                                       (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held)
        return false;
    const int key = combination.key();
    const bool standsAlone = (key >= Qt::Key_F1 && key <= Qt::Key_F35) || key == Qt::Key_Print ||
                             key == Qt::Key_Pause || key == Qt::Key_ScrollLock ||
                             (key >= Qt::Key_VolumeDown && key <= Qt::Key_MediaNext);
    return !standsAlone;
}

bool isRecorder(QWidget *widget) {
    // The recorder keeps the focus in a line edit of its own.
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<QKeySequenceEdit *>(widget))
            return true;
    return false;
}

QString messageFor(GlobalShortcuts::Status status) {
    switch (status) {
    case GlobalShortcuts::Status::Registered:
        return {};
    case GlobalShortcuts::Status::Taken:
        return ShortcutRegistry::takenMessage;
    case GlobalShortcuts::Status::Duplicate:
        return QStringLiteral("already used by another Vesk shortcut");
    case GlobalShortcuts::Status::NoSuchKey:
        return QStringLiteral("no key of this keyboard types it");
    case GlobalShortcuts::Status::Unavailable:
        return QStringLiteral("global shortcuts need an X11 session");
    case GlobalShortcuts::Status::Failed:
        return QStringLiteral("could not be set up");
    }
    return {};
}
} // namespace

ShortcutRegistry::ShortcutRegistry(QObject *parent) : QObject(parent) {
    m_retry.setInterval(retryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &ShortcutRegistry::retryTaken);
    service().whenKeyboardChanged([self = QPointer(this)] {
        if (self)
            self->applyAll();
    });
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this,
                [this](QWidget *, QWidget *now) { focusChanged(now); });
}

ShortcutRegistry::~ShortcutRegistry() {
    service().whenKeyboardChanged({});
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        service().unregisterShortcut(it.key());
}

GlobalShortcuts &ShortcutRegistry::service() {
    return testService ? *testService : GlobalShortcuts::instance();
}

void ShortcutRegistry::setServiceForTesting(GlobalShortcuts *service) {
    testService = service;
}

QKeySequence ShortcutRegistry::storedSequence(const QString &key) {
    const QString text = SettingsKeys::store()->value(key).toString();
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
        return {};
    return sequence;
}

void ShortcutRegistry::registerKey(const QString &key, std::function<void()> action) {
    Entry &entry = m_entries[key];
    entry.action = std::move(action);
    entry.sequence = storedSequence(key);
    apply(key, entry);
}

void ShortcutRegistry::recorded(const QString &key, const QKeySequence &sequence) {
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return; // not a key of ours
    it->sequence = sequence;
    apply(key, *it);
    // The combination another key of ours waited for may be free now.
    for (auto other = m_entries.begin(); other != m_entries.end(); ++other)
        if (other.key() != key && other->status == GlobalShortcuts::Status::Duplicate)
            apply(other.key(), *other);
}

void ShortcutRegistry::apply(const QString &key, Entry &entry) {
    Preferences *prefs = Preferences::sharedPrefsWindowController();
    if (entry.sequence.isEmpty()) {
        service().unregisterShortcut(key);
        entry.status = GlobalShortcuts::Status::Unavailable;
        entry.reported = {};
        prefs->setShortcutMessage(key, {});
        return;
    }
    const QString text = entry.sequence.toString(QKeySequence::NativeText);
    if (needsModifier(entry.sequence[0])) {
        service().unregisterShortcut(key);
        entry.status = GlobalShortcuts::Status::Failed;
        prefs->setShortcutMessage(key, QStringLiteral("needs Ctrl, Alt or Super with this key"));
        return;
    }
    // Told here too, since nothing is grabbed while recording.
    bool duplicate = false;
    for (auto other = m_entries.cbegin(); other != m_entries.cend(); ++other)
        duplicate = duplicate ||
                    (other.key() != key && other->status == GlobalShortcuts::Status::Registered &&
                     other->sequence[0] == entry.sequence[0]);
    if (duplicate) {
        service().unregisterShortcut(key);
        entry.status = GlobalShortcuts::Status::Duplicate;
    } else {
        // The press arrives later from the event loop; by then this registry may be gone.
        entry.status =
            service().registerShortcut(key, entry.sequence, [self = QPointer(this), key] {
                if (self)
                    self->fire(key);
            });
    }
    // While recording, the grab only finds out whether the combination is free.
    if (m_recording && entry.status == GlobalShortcuts::Status::Registered)
        service().unregisterShortcut(key);
    prefs->setShortcutMessage(key, messageFor(entry.status));

    if (entry.status == GlobalShortcuts::Status::Taken && entry.reported != entry.sequence) {
        entry.reported = entry.sequence;
        std::fprintf(stderr, "Vesk: the shortcut %s (%s) is %s\n", qPrintable(text),
                     qPrintable(key), qPrintable(takenMessage));
        std::fflush(stderr);
    } else if (entry.status != GlobalShortcuts::Status::Taken) {
        entry.reported = {};
    }

    bool anyTaken = false;
    for (const Entry &e : std::as_const(m_entries))
        anyTaken = anyTaken || e.status == GlobalShortcuts::Status::Taken;
    if (anyTaken && !m_retry.isActive())
        m_retry.start();
    else if (!anyTaken)
        m_retry.stop();
}

void ShortcutRegistry::fire(const QString &key) {
    const auto it = m_entries.constFind(key);
    if (it != m_entries.cend() && it->action)
        it->action();
}

void ShortcutRegistry::applyAll() {
    // Registered over what is held, never let go first: a press while a combination
    // is free would reach the window in front.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        apply(it.key(), *it);
    // A combination that moved onto the keys another name of ours held is found held
    // until that one has moved on too.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->status == GlobalShortcuts::Status::Duplicate)
            apply(it.key(), *it);
}

void ShortcutRegistry::focusChanged(QWidget *now) {
    QWidget *recording = isRecorder(now) ? now : nullptr;
    if (recording == m_keyboardHolder)
        return;
    if (m_keyboardHolder)
        m_keyboardHolder->releaseKeyboard();
    m_keyboardHolder = recording;
    // A combination another application grabbed would never reach the recorder; with
    // the keyboard held, every key goes to it.
    if (recording)
        recording->grabKeyboard();
    setRecording(recording != nullptr);
}

void ShortcutRegistry::setRecording(bool recording) {
    if (recording == m_recording)
        return;
    m_recording = recording;
    if (recording) {
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            service().unregisterShortcut(it.key());
    } else {
        applyAll();
    }
}

void ShortcutRegistry::retryTaken() {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->status == GlobalShortcuts::Status::Taken)
            apply(it.key(), *it);
}
