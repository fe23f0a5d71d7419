#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Key presses into the compositor's input through KWin's fake-input protocol, as if
// from a keyboard of its own; KWin hands the keys to the window with the focus.
// KWin offers the protocol only to a program whose desktop entry asks for it
// (X-KDE-Wayland-Interfaces) and whose Exec is this executable's path.
class FakeKeyboard {
public:
    FakeKeyboard();
    ~FakeKeyboard();
    FakeKeyboard(const FakeKeyboard &) = delete;
    FakeKeyboard &operator=(const FakeKeyboard &) = delete;

    // Why no key can be sent, empty when they can.
    const std::string &error() const;

    // Presses and releases one chord in xdotool's names ("ctrl+l", "Escape", "F6",
    // "shift+Tab", "ampersand", "L"): the modifiers down (Shift too for a keysym on a
    // key's Shift level), the key down and up, the modifiers up.
    // False, with error() telling why, for a name this keyboard has no key for.
    bool press(const std::string &chord);

    // Puts the chord's keys down (modifiers first) and leaves them so, or lets them
    // go, as a user holding a shortcut does.
    bool hold(const std::string &chord, bool down);

    // Types the text (Unicode code points) as key presses, Shift for a character on
    // a key's Shift level; a line feed is Return. Nothing is typed, and error()
    // names the character, when the keymap has no key for one of them.
    bool type(const std::u32string &text);

private:
    bool resolve(const std::string &chord, std::vector<uint32_t> &modifiers, uint32_t &key);
    void send(const std::vector<uint32_t> &held, uint32_t key);
    bool flush();

    struct State;
    std::unique_ptr<State> d;
};
