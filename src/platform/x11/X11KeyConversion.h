#pragma once

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>

#include <cstdint>

class X11Keymap;

// One key with its modifier mask, as X grabs and reports it.
struct X11KeyCombination {
    uint8_t keycode = 0;
    uint16_t modifiers = 0;
    bool operator==(const X11KeyCombination &) const = default;
};

// Qt key sequences to X keycodes and modifier masks and back. Shift, Ctrl, Alt and
// Meta are the core Shift, Control, Mod1 and Mod4 bits (Meta is the Super key on
// X11); CapsLock and NumLock are no part of a combination.
class X11KeyConversion {
public:
    static constexpr uint16_t shiftMask = 1;
    static constexpr uint16_t lockMask = 2;
    static constexpr uint16_t controlMask = 4;
    static constexpr uint16_t altMask = 8;    // Mod1
    static constexpr uint16_t superMask = 64; // Mod4
    // The bits a combination is told apart by; the lock keys and buttons are not.
    static constexpr uint16_t significantMask = shiftMask | controlMask | altMask | superMask;

    // The keysym for a Qt key; keypad picks the keypad's keysym. 0 when there is none.
    static uint32_t keysymForQtKey(int qtKey, bool keypad);
    // The Qt key for a keysym, with KeypadModifier for keypad keysyms; Qt::Key_unknown
    // when there is none.
    static QKeyCombination qtKeyForKeysym(uint32_t keysym);

    static uint16_t xModifiers(Qt::KeyboardModifiers modifiers);
    static Qt::KeyboardModifiers qtModifiers(uint16_t mask);

    // The key combinations that give the first combination of sequence: one for each
    // keycode that carries its keysym. Empty when no key does.
    static QList<X11KeyCombination> toX11(const QKeySequence &sequence, const X11Keymap &keymap);
    // The Qt combination for a key press. numLockMask is the modifier bit NumLock is on
    // (0 when none); it picks the keypad's digits, and like CapsLock it is dropped.
    static QKeyCombination fromX11(uint8_t keycode, uint16_t state, const X11Keymap &keymap,
                                   uint16_t numLockMask);
};
