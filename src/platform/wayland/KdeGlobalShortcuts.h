#pragma once

#include "platform/GlobalShortcuts.h"

#include <QHash>
#include <QObject>
#include <QStringList>

// Global shortcuts held by KDE's shortcut service, KGlobalAccel (inside KWin on
// Plasma's Wayland session), over the session bus: each name is an action of
// Vesk's component whose one key is the combination; the component's
// globalShortcutPressed signal runs the name's action. A combination another
// component holds (KWin's own, another program's) is taken.
class KdeGlobalShortcuts : public QObject, public GlobalShortcuts {
    Q_OBJECT
public:
    bool isAvailable() override;
    Status registerShortcut(const QString &name, const QKeySequence &sequence,
                            std::function<void()> action) override;
    void unregisterShortcut(const QString &name) override;
    // The service binds Qt keys, whatever keys carry them: a new layout changes nothing.
    void whenKeyboardChanged(std::function<void()> onChange) override;

    // The component the actions are held under.
    static QString component();
    // Whether the service is on the session bus.
    static bool serviceRunning();

private slots:
    void pressed(const QString &component, const QString &action, qlonglong timestamp);

private:
    struct Binding {
        int key = 0;
        std::function<void()> action;
    };

    static QStringList actionId(const QString &name);
    bool listen();

    QHash<QString, Binding> m_bindings;
    bool m_listening = false;
};
