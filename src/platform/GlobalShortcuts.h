#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>

// System-wide key combinations that reach the program while another application is
// in front. Each is held under a name (its settings key); the session's
// WindowSystem gives the implementation.
class GlobalShortcuts {
public:
    enum class Status {
        Registered,  // the combination now calls the action
        Taken,       // another client holds the combination
        Duplicate,   // another name of ours holds the combination
        NoSuchKey,   // no key of this keyboard gives the sequence's key
        Unavailable, // the session gives no way to grab keys (offscreen, most Wayland desktops)
        Failed,      // the windowing system refused for another reason
    };

    virtual ~GlobalShortcuts() = default;

    // The one instance for the session's windowing system.
    static GlobalShortcuts &instance();

    virtual bool isAvailable() = 0;
    // Grabs the first combination of sequence under name, dropping what name held
    // before (a combination held both before and after stays grabbed throughout);
    // action runs on the main thread, from the event loop, once per press. Anything
    // but Registered leaves name holding nothing.
    virtual Status registerShortcut(const QString &name, const QKeySequence &sequence,
                                    std::function<void()> action) = 0;
    // Lets go of what name holds; nothing when it holds nothing.
    virtual void unregisterShortcut(const QString &name) = 0;
    // Calls onChange, from the event loop, after the keyboard's layout changed: the same
    // sequence may now be on other keys, so what was registered must be registered again.
    virtual void whenKeyboardChanged(std::function<void()> onChange) = 0;
};
