#pragma once

#include "platform/GlobalShortcuts.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QWidget>

#include <functional>

// The program's global shortcuts: each settings key's stored sequence grabbed with
// its action, grabbed again when a recorder stores a new one, and the outcome said
// beside the key's recorder. A combination another application holds is tried
// again now and then, so it works once that application lets go. While a recorder
// has the focus it has the whole keyboard and nothing is grabbed, so it can record
// any combination, ours or another application's.
class ShortcutRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr int retryIntervalMs = 5000;
    static inline const QString takenMessage =
        QStringLiteral("already used by another application");

    explicit ShortcutRegistry(QObject *parent = nullptr);
    ~ShortcutRegistry() override;

    // Grabs the sequence stored under key (nothing when none is) for action.
    void registerKey(const QString &key, std::function<void()> action);
    // A recorder stored sequence under key; an empty one lets go of the key.
    void recorded(const QString &key, const QKeySequence &sequence);

    // The sequence stored under key (PortableText), empty when none or unreadable.
    static QKeySequence storedSequence(const QString &key);

    // Tests hand in their own service; nullptr goes back to the windowing system's.
    static void setServiceForTesting(GlobalShortcuts *service);
    QTimer &retryTimerForTesting() { return m_retry; }

private:
    struct Entry {
        std::function<void()> action;
        QKeySequence sequence;
        GlobalShortcuts::Status status = GlobalShortcuts::Status::Unavailable;
        // The sequence last reported on standard error, so a retry says nothing new.
        QKeySequence reported;
    };

    void apply(const QString &key, Entry &entry);
    void fire(const QString &key);
    void applyAll();
    void focusChanged(QWidget *now);
    void setRecording(bool recording);
    void retryTaken();
    static GlobalShortcuts &service();

    QHash<QString, Entry> m_entries;
    QTimer m_retry;
    bool m_recording = false;
    // The recorder's widget that has the keyboard while it records.
    QPointer<QWidget> m_keyboardHolder;
};
