#pragma once

#include "platform/GlobalShortcuts.h"
#include "platform/x11/X11KeyConversion.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>

#include <memory>
#include <xcb/xcb.h>

class X11KeySymbols;

// Global shortcuts as passive key grabs on the root window. A combination is
// grabbed four times, with and without CapsLock and NumLock, so it still fires with
// a lock on. The action runs when the key is let go: by then the grab has ended,
// so what the action sends to other windows (a script's synthetic keys) reaches them.
// A key held down runs it once: X's key repeat sends a release and a press together
// over and over, so a release counts only when no press of the key follows it.
class X11GlobalShortcuts : public GlobalShortcuts, public QAbstractNativeEventFilter {
public:
    X11GlobalShortcuts();
    ~X11GlobalShortcuts() override;

    bool isAvailable() override;
    Status registerShortcut(const QString &name, const QKeySequence &sequence,
                            std::function<void()> action) override;
    void unregisterShortcut(const QString &name) override;
    void whenKeyboardChanged(std::function<void()> onChange) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab {
        QList<X11KeyCombination> combinations;
        // What X holds for them: each combination with every lock variant.
        QList<X11KeyCombination> grabs;
        std::function<void()> action;
    };
    struct Press {
        QString name;
        uint32_t time = 0;
        // A release waits for repeatGapMs to tell a repeat from letting go; a
        // press meanwhile keeps the key down and makes the waiting release stale.
        bool released = false;
        quint64 serial = 0;
    };

    // The lock-key masks every combination is grabbed with.
    QList<uint16_t> lockVariants() const;
    bool isKeyboardChange(const xcb_generic_event_t *event) const;
    void keyboardChanged();
    static QList<X11KeyCombination> withLocks(const QList<X11KeyCombination> &combinations,
                                              const QList<uint16_t> &locks);
    Status grab(const QList<X11KeyCombination> &grabs);
    void ungrab(const QList<X11KeyCombination> &grabs);
    // The waiting release of the key, unless a repeat's press came since.
    void letGo(uint8_t keycode, quint64 serial);

    bool m_triedConnection = false;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::unique_ptr<X11KeySymbols> m_keymap;
    uint16_t m_numLockMask = 0;
    // The first event code of the XKB extension, whose map notices Qt asks for; 0 without.
    uint8_t m_xkbEvent = 0;
    std::function<void()> m_onKeyboardChange;
    bool m_keyboardChangePending = false;
    QHash<QString, Grab> m_grabs;
    // Keys of ours that are down, by keycode: their release runs the action.
    QHash<uint8_t, Press> m_down;
    quint64 m_serial = 0;
};
