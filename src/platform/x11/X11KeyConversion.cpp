#include "platform/x11/X11KeyConversion.h"

#include "platform/x11/X11Keymap.h"

#include <QChar>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace {

struct KeyPair {
    int qtKey;
    uint32_t keysym;
};

// Keys outside Latin-1 and Unicode, as Qt's xcb plugin names them.
constexpr KeyPair specialKeys[] = {
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Backtab, XK_ISO_Left_Tab},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_SysReq, XK_Sys_Req},
    {Qt::Key_Clear, XK_Clear},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},
    {Qt::Key_CapsLock, XK_Caps_Lock},
    {Qt::Key_NumLock, XK_Num_Lock},
    {Qt::Key_ScrollLock, XK_Scroll_Lock},
    {Qt::Key_Menu, XK_Menu},
    {Qt::Key_Help, XK_Help},
    {Qt::Key_VolumeDown, XF86XK_AudioLowerVolume},
    {Qt::Key_VolumeMute, XF86XK_AudioMute},
    {Qt::Key_VolumeUp, XF86XK_AudioRaiseVolume},
    {Qt::Key_MediaPlay, XF86XK_AudioPlay},
    {Qt::Key_MediaStop, XF86XK_AudioStop},
    {Qt::Key_MediaPrevious, XF86XK_AudioPrev},
    {Qt::Key_MediaNext, XF86XK_AudioNext},
};

// The keypad's keysyms; Qt reports them as the plain key with KeypadModifier.
constexpr KeyPair keypadKeys[] = {
    {Qt::Key_0, XK_KP_0},
    {Qt::Key_1, XK_KP_1},
    {Qt::Key_2, XK_KP_2},
    {Qt::Key_3, XK_KP_3},
    {Qt::Key_4, XK_KP_4},
    {Qt::Key_5, XK_KP_5},
    {Qt::Key_6, XK_KP_6},
    {Qt::Key_7, XK_KP_7},
    {Qt::Key_8, XK_KP_8},
    {Qt::Key_9, XK_KP_9},
    {Qt::Key_Space, XK_KP_Space},
    {Qt::Key_Tab, XK_KP_Tab},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Home, XK_KP_Home},
    {Qt::Key_Left, XK_KP_Left},
    {Qt::Key_Up, XK_KP_Up},
    {Qt::Key_Right, XK_KP_Right},
    {Qt::Key_Down, XK_KP_Down},
    {Qt::Key_PageUp, XK_KP_Prior},
    {Qt::Key_PageDown, XK_KP_Next},
    {Qt::Key_End, XK_KP_End},
    {Qt::Key_Clear, XK_KP_Begin},
    {Qt::Key_Insert, XK_KP_Insert},
    {Qt::Key_Delete, XK_KP_Delete},
    {Qt::Key_Equal, XK_KP_Equal},
    {Qt::Key_Asterisk, XK_KP_Multiply},
    {Qt::Key_Plus, XK_KP_Add},
    {Qt::Key_Comma, XK_KP_Separator},
    {Qt::Key_Minus, XK_KP_Subtract},
    {Qt::Key_Period, XK_KP_Decimal},
    {Qt::Key_Slash, XK_KP_Divide},
};

constexpr uint32_t unicodeKeysymBase = 0x01000000;

bool isKeypadKeysym(uint32_t keysym) {
    return keysym >= XK_KP_Space && keysym <= XK_KP_9;
}

bool isLatin1Letter(uint32_t code) {
    return code >= 0xc0 && code <= 0xfe && code != 0xd7 && code != 0xf7 && code != 0xdf;
}

} // namespace

uint32_t X11KeyConversion::keysymForQtKey(int qtKey, bool keypad) {
    if (keypad) {
        for (const KeyPair &pair : keypadKeys)
            if (pair.qtKey == qtKey)
                return pair.keysym;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return XK_F1 + uint32_t(qtKey - Qt::Key_F1);
    for (const KeyPair &pair : specialKeys)
        if (pair.qtKey == qtKey)
            return pair.keysym;
    if (qtKey < 0x20 || qtKey >= Qt::Key_Escape)
        return 0;
    // Qt names a letter key by its capital; the keyboard's plain column holds the small one.
    if (qtKey <= 0xff) {
        const uint32_t code = uint32_t(qtKey);
        if (code >= 'A' && code <= 'Z')
            return code + ('a' - 'A');
        if (code >= 0xc0 && code <= 0xde && code != 0xd7)
            return code + 0x20;
        return code;
    }
    if (qtKey > 0x10ffff)
        return 0;
    return unicodeKeysymBase | QChar::toLower(char32_t(qtKey));
}

QKeyCombination X11KeyConversion::qtKeyForKeysym(uint32_t keysym) {
    if (isKeypadKeysym(keysym)) {
        for (const KeyPair &pair : keypadKeys)
            if (pair.keysym == keysym)
                return QKeyCombination(Qt::KeypadModifier, Qt::Key(pair.qtKey));
    }
    if (keysym >= XK_F1 && keysym <= XK_F35)
        return QKeyCombination(Qt::Key(Qt::Key_F1 + int(keysym - XK_F1)));
    for (const KeyPair &pair : specialKeys)
        if (pair.keysym == keysym)
            return QKeyCombination(Qt::Key(pair.qtKey));
    if (keysym >= 0x20 && keysym <= 0xff) {
        if (keysym >= 'a' && keysym <= 'z')
            return QKeyCombination(Qt::Key(keysym - ('a' - 'A')));
        if (isLatin1Letter(keysym) && keysym >= 0xe0)
            return QKeyCombination(Qt::Key(keysym - 0x20));
        return QKeyCombination(Qt::Key(keysym));
    }
    if (keysym >= unicodeKeysymBase + 0x100 && keysym <= unicodeKeysymBase + 0x10ffff)
        return QKeyCombination(Qt::Key(QChar::toUpper(char32_t(keysym - unicodeKeysymBase))));
    return QKeyCombination(Qt::Key_unknown);
}

uint16_t X11KeyConversion::xModifiers(Qt::KeyboardModifiers modifiers) {
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= shiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= controlMask;
    if (modifiers & Qt::AltModifier)
        mask |= altMask;
    if (modifiers & Qt::MetaModifier)
        mask |= superMask;
    return mask;
}

Qt::KeyboardModifiers X11KeyConversion::qtModifiers(uint16_t mask) {
    Qt::KeyboardModifiers modifiers;
    if (mask & shiftMask)
        modifiers |= Qt::ShiftModifier;
    if (mask & controlMask)
        modifiers |= Qt::ControlModifier;
    if (mask & altMask)
        modifiers |= Qt::AltModifier;
    if (mask & superMask)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

QList<X11KeyCombination> X11KeyConversion::toX11(const QKeySequence &sequence,
                                                 const X11Keymap &keymap) {
    if (sequence.isEmpty())
        return {};
    const QKeyCombination first = sequence[0];
    const Qt::KeyboardModifiers modifiers = first.keyboardModifiers();
    const uint32_t keysym = keysymForQtKey(first.key(), modifiers & Qt::KeypadModifier);
    if (keysym == 0)
        return {};
    const uint16_t mask = xModifiers(modifiers);
    QList<X11KeyCombination> found;
    for (uint8_t keycode : keymap.keycodes(keysym)) {
        X11KeyCombination combination{keycode, mask};
        if (keymap.keysym(keycode, 0) != keysym) {
            if (keymap.keysym(keycode, 1) != keysym)
                continue; // only on a third level (AltGr), which no mask here reaches
            // A keysym of the shifted column is typed with Shift, said or not ("Ctrl+!");
            // the keypad's is typed with NumLock, which every grab allows for.
            if (!isKeypadKeysym(keysym))
                combination.modifiers |= shiftMask;
        }
        if (!found.contains(combination))
            found.append(combination);
    }
    return found;
}

QKeyCombination X11KeyConversion::fromX11(uint8_t keycode, uint16_t state, const X11Keymap &keymap,
                                          uint16_t numLockMask) {
    const bool shift = state & shiftMask;
    const uint32_t plain = keymap.keysym(keycode, 0);
    const uint32_t shifted = keymap.keysym(keycode, 1);
    uint32_t keysym = plain;
    if (numLockMask && (state & numLockMask) && isKeypadKeysym(shifted))
        keysym = shift ? plain : shifted; // NumLock swaps the keypad's columns
    else if (shift && shifted)
        keysym = shifted;
    const QKeyCombination key = qtKeyForKeysym(keysym);
    if (key.key() == Qt::Key_unknown)
        return key;
    return QKeyCombination(qtModifiers(state & significantMask) | key.keyboardModifiers(),
                           key.key());
}
