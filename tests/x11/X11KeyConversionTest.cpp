// Qt key sequences to X keycodes and modifier masks and back, on a fixed US
// keyboard (the X server's evdev keycodes), so the grabs and the presses agree.
#include "platform/x11/X11KeyConversion.h"
#include "platform/x11/X11Keymap.h"

#include <QHash>
#include <QPair>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

// These tests convert Qt key sequences to X keycode and modifier pairs, and presses back to Qt,
// against a small keyboard table held in memory, so no X server is needed. The first two tests run
// one direction each from rows of input and expected output; the third chains both and expects the
// text it started with. All three build their own UsKeyboard and hand it to the conversion
// functions, which take the layout as an argument. A change to the keyboard table can therefore
// shift the expectations of all of them.
constexpr uint16_t shift = X11KeyConversion::shiftMask;
constexpr uint16_t lock = X11KeyConversion::lockMask;
constexpr uint16_t ctrl = X11KeyConversion::controlMask;
constexpr uint16_t alt = X11KeyConversion::altMask;
constexpr uint16_t super = X11KeyConversion::superMask;
constexpr uint16_t numLock = 16; // Mod2, where the server puts Num_Lock
constexpr uint16_t button1 = 0x100;

// A keymap with two columns per key, plain and shifted, where 0 stands for no shifted symbol. It
// answers both questions a conversion asks: which keys carry a keysym, and which keysym a key
// gives in a column.
class UsKeyboard : public X11Keymap {
public:
    UsKeyboard() {
        // Each entry is keycode, plain keysym, shifted keysym. Less sits on purpose in two
        // entries, shifted on 59 and plain on 94, so that one symbol can lead to two keys.
        const QList<std::tuple<uint8_t, uint32_t, uint32_t>> keys = {
            {9, XK_Escape, 0},
            {10, XK_1, XK_exclam},
            {20, XK_minus, XK_underscore},
            {23, XK_Tab, XK_ISO_Left_Tab},
            {36, XK_Return, 0},
            {38, XK_a, XK_A},
            {56, XK_b, XK_B},
            {59, XK_comma, XK_less},
            {61, XK_slash, XK_question},
            {65, XK_space, 0},
            {66, XK_Caps_Lock, 0},
            {71, XK_F5, 0},
            {77, XK_Num_Lock, 0},
            {86, XK_KP_Add, XK_KP_Add},
            {87, XK_KP_End, XK_KP_1},
            {94, XK_less, XK_greater}, // the extra key left of Z
            {96, XK_F12, 0},
            {104, XK_KP_Enter, 0},
            {106, XK_KP_Divide, XK_KP_Divide},
            {107, XK_Print, XK_Sys_Req},
            {113, XK_Left, 0},
            {133, XK_Super_L, 0},
        };
        for (const auto &[code, plain, shifted] : keys)
            table.insert(code, {plain, shifted});
    }
    // Scans both columns, so XK_less gives 59 and 94. A key with the same keysym in both columns,
    // such as 86 with XK_KP_Add, is still listed once.
    QList<uint8_t> keycodes(uint32_t keysym) const override {
        QList<uint8_t> found;
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            if (it->first == keysym || it->second == keysym)
                found << it.key();
        // QHash iterates in no fixed order, while the first test compares its results by position;
        // sorting makes 59 come before 94 on every run.
        std::sort(found.begin(), found.end());
        return found;
    }
    // Column 0 is the plain symbol and column 1 the shifted one. A higher column or a keycode
    // outside the table gives 0, which is how keycode 200 comes to be an unknown key in the second
    // test.
    uint32_t keysym(uint8_t keycode, int column) const override {
        const auto it = table.constFind(keycode);
        if (it == table.cend() || column > 1)
            return 0;
        return column == 0 ? it->first : it->second;
    }
    QHash<uint8_t, QPair<uint32_t, uint32_t>> table;
};

// Makes a sequence of one combination with the modifiers exactly as given, so a row can hold
// Key_Exclam both with and without Shift.
QKeySequence seq(Qt::KeyboardModifiers modifiers, Qt::Key key) {
    return QKeySequence(QKeyCombination(modifiers, key));
}

// The capitalised names are the Qt side of the rows, the lower-case ones above the X side. Keypad
// has no mask on the X side: there only the keycode tells a keypad key from the others.
const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers Alt = Qt::AltModifier;
const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers Meta = Qt::MetaModifier;
const Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

TEST(X11KeyConversionTest, SequencesBecomeTheKeysThatTypeThem) {
    const UsKeyboard keyboard;
    struct Row {
        QKeySequence sequence;
        QList<X11KeyCombination> keys;
    };
    // A symbol from the shifted column normally adds Shift to the mask: Key_Exclam is the second
    // symbol of key 10, so Ctrl alone becomes ctrl | shift. Keypad digits differ: XK_KP_1 is also
    // a second symbol, on key 87, yet the expected mask is plain ctrl.
    const QList<Row> rows = {
        {QKeySequence::fromString("Ctrl+Alt+B", QKeySequence::PortableText), {{56, ctrl | alt}}},
        {QKeySequence::fromString("Meta+Space", QKeySequence::PortableText), {{65, super}}},
        {QKeySequence::fromString("Ctrl+Shift+F12", QKeySequence::PortableText),
         {{96, ctrl | shift}}},
        {seq({}, Qt::Key_F5), {{71, 0}}},
        {seq(Shift | Meta, Qt::Key_A), {{38, shift | super}}},
        {seq(Alt, Qt::Key_1), {{10, alt}}},
        // What the recorder gets for Ctrl+Shift+1, and the same written without Shift.
        {seq(Ctrl | Shift, Qt::Key_Exclam), {{10, ctrl | shift}}},
        {seq(Ctrl, Qt::Key_Exclam), {{10, ctrl | shift}}},
        {seq(Ctrl, Qt::Key_Comma), {{59, ctrl}}},
        {seq(Ctrl | Alt, Qt::Key_Slash), {{61, ctrl | alt}}},
        {seq(Ctrl, Qt::Key_Minus), {{20, ctrl}}},
        // "<" is on two keys: shifted on the comma key, plain on the extra key.
        {seq(Ctrl, Qt::Key_Less), {{59, ctrl | shift}, {94, ctrl}}},
        {seq(Shift, Qt::Key_Backtab), {{23, shift}}},
        {seq(Ctrl, Qt::Key_Left), {{113, ctrl}}},
        {seq(Alt, Qt::Key_Escape), {{9, alt}}},
        {seq(Ctrl, Qt::Key_Return), {{36, ctrl}}},
        {seq(Meta, Qt::Key_Print), {{107, super}}},
        // The keypad: digits with NumLock on, their other keysyms with it off, one key.
        {seq(Ctrl | Keypad, Qt::Key_1), {{87, ctrl}}},
        {seq(Ctrl | Keypad, Qt::Key_End), {{87, ctrl}}},
        {seq(Alt | Keypad, Qt::Key_Plus), {{86, alt}}},
        {seq(Meta | Keypad, Qt::Key_Slash), {{106, super}}},
        {seq(Ctrl | Keypad, Qt::Key_Enter), {{104, ctrl}}},
        // Nothing on this keyboard types these.
        {seq(Ctrl, Qt::Key(0x20ac)), {}},
        {seq(Ctrl, Qt::Key_F20), {}},
        {seq(Ctrl, Qt::Key_Shift), {}},
        {QKeySequence(), {}},
    };
    for (const Row &row : rows) {
        const QList<X11KeyCombination> keys = X11KeyConversion::toX11(row.sequence, keyboard);
        // This has to stop the test, since the loop below indexes row.keys by the positions of
        // keys and would read past its end if the conversion returned more.
        ASSERT_EQ(keys.size(), row.keys.size()) << row.sequence.toString().toStdString();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].keycode, row.keys[i].keycode)
                << row.sequence.toString().toStdString();
            EXPECT_EQ(keys[i].modifiers, row.keys[i].modifiers)
                << row.sequence.toString().toStdString();
        }
    }
}

TEST(X11KeyConversionTest, PressesBecomeTheSequencesARecorderStores) {
    const UsKeyboard keyboard;
    struct Row {
        uint8_t keycode;
        uint16_t state;
        QKeyCombination expected;
    };
    // Key 87 shows the choice of column: with NumLock it gives its second symbol, XK_KP_1, and so
    // Key_1; with Shift as well it falls back to XK_KP_End, and Shift stays in the result.
    const QList<Row> rows = {
        {56, ctrl | alt, Ctrl | Alt | Qt::Key_B},
        // CapsLock, NumLock and held mouse buttons are no part of the combination.
        {56, ctrl | alt | lock, Ctrl | Alt | Qt::Key_B},
        {56, ctrl | alt | numLock, Ctrl | Alt | Qt::Key_B},
        {56, ctrl | alt | lock | numLock | button1, Ctrl | Alt | Qt::Key_B},
        {38, shift | super, Shift | Meta | Qt::Key_A},
        {38, shift | super | lock, Shift | Meta | Qt::Key_A},
        {65, super, Meta | Qt::Key_Space},
        {96, ctrl | shift, Ctrl | Shift | Qt::Key_F12},
        {71, 0, QKeyCombination(Qt::Key_F5)},
        {10, ctrl | shift, Ctrl | Shift | Qt::Key_Exclam},
        {10, alt, Alt | Qt::Key_1},
        {59, ctrl, Ctrl | Qt::Key_Comma},
        {59, ctrl | shift, Ctrl | Shift | Qt::Key_Less},
        {61, ctrl | alt, Ctrl | Alt | Qt::Key_Slash},
        {23, shift, Shift | Qt::Key_Backtab},
        // NumLock picks the keypad's digits; Shift with NumLock gives the other keysym back.
        {87, ctrl | numLock, Ctrl | Keypad | Qt::Key_1},
        {87, ctrl, Ctrl | Keypad | Qt::Key_End},
        {87, ctrl | shift | numLock, Ctrl | Shift | Keypad | Qt::Key_End},
        {86, alt | numLock, Alt | Keypad | Qt::Key_Plus},
        {104, ctrl, Ctrl | Keypad | Qt::Key_Enter},
        {200, ctrl, QKeyCombination(Qt::Key_unknown)},
    };
    for (const Row &row : rows) {
        // The NumLock mask is passed in because the server decides which modifier bit it uses. The
        // check after the loop passes 0, and the same state bit then no longer selects the digits.
        const QKeyCombination got =
            X11KeyConversion::fromX11(row.keycode, row.state, keyboard, numLock);
        // The keycode is cast because a uint8_t would be streamed as a character.
        EXPECT_EQ(got, row.expected) << int(row.keycode) << " state " << row.state << ": "
                                     << QKeySequence(got).toString().toStdString();
    }
    // A keyboard without NumLock on any modifier takes the keypad's plain column.
    EXPECT_EQ(X11KeyConversion::fromX11(87, ctrl | numLock, keyboard, 0),
              Ctrl | Keypad | Qt::Key_End);
}

TEST(X11KeyConversionTest, WhatTheRecorderStoresComesBackFromItsKeys) {
    const UsKeyboard keyboard;
    for (const char *text :
         {"Ctrl+Alt+B", "Meta+Space", "Ctrl+Shift+F12", "F5", "Shift+Meta+A", "Ctrl+Shift+!",
          "Ctrl+,", "Ctrl+Alt+/", "Alt+Esc", "Ctrl+Num+1", "Alt+Num++", "Ctrl+Num+Enter"}) {
        const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
        ASSERT_FALSE(sequence.isEmpty()) << text;
        const QList<X11KeyCombination> keys = X11KeyConversion::toX11(sequence, keyboard);
        // Only texts that lead to a single key belong in this list. Ctrl+< would give keys 59 and
        // 94 and stop the test here.
        ASSERT_EQ(keys.size(), 1) << text;
        // The keypad's digits are typed with NumLock on; CapsLock changes nothing.
        const uint16_t locks = (sequence[0].keyboardModifiers() & Keypad) ? numLock | lock : lock;
        // Ctrl+Num+1 becomes key 87 with ctrl; adding the NumLock bit makes the way back pick the
        // digit, where without it the result would be Ctrl+Num+End. Both sides are compared as
        // portable text, which does not depend on the language.
        EXPECT_EQ(QKeySequence(X11KeyConversion::fromX11(keys[0].keycode, keys[0].modifiers | locks,
                                                         keyboard, numLock))
                      .toString(QKeySequence::PortableText)
                      .toStdString(),
                  sequence.toString(QKeySequence::PortableText).toStdString())
            << text;
    }
}

} // namespace
