#pragma once

#include "platform/GlobalShortcuts.h"

#include <QHash>
#include <QLocalSocket>
#include <QObject>

// Global shortcuts bound in sway itself over its IPC: each name's combination is a
// bindsym whose command does nothing ("nop" with the name), and sway's binding
// events, which tell every run of a binding, run the name's action. A combination
// that sway's configuration binds already is taken.
//
// sway keeps the bindings after Vesk ends: Vesk takes them back as it quits, and the
// first use after a start takes back those an earlier Vesk left when it was killed.
// A reload of sway's configuration drops them: they are bound again.
class SwayGlobalShortcuts : public QObject, public GlobalShortcuts {
    Q_OBJECT
public:
    SwayGlobalShortcuts();
    bool isAvailable() override;
    Status registerShortcut(const QString &name, const QKeySequence &sequence,
                            std::function<void()> action) override;
    void unregisterShortcut(const QString &name) override;
    // sway binds keysyms, whatever keys carry them: a new layout changes nothing.
    void whenKeyboardChanged(std::function<void()> onChange) override;

    // The command a name's binding runs.
    static QString commandFor(const QString &name);

private:
    struct Binding {
        QString text;
        std::function<void()> action;
    };

    bool listen();
    void readEvents();
    void removeLeftBindings();
    void remember();
    void releaseAll();
    void bindAgain();

    QHash<QString, Binding> m_bindings;
    QLocalSocket m_events;
    QByteArray m_buffer;
    bool m_swept = false;
};
