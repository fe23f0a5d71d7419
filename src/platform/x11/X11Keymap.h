#pragma once

#include <QList>

#include <cstdint>

// The keyboard's table of keysyms by keycode and column, as the X server has it;
// behind an interface so the conversions can be tried on a fixed layout.
class X11Keymap {
public:
    virtual ~X11Keymap() = default;
    // Every keycode that gives keysym in some column.
    virtual QList<uint8_t> keycodes(uint32_t keysym) const = 0;
    // The keysym of keycode in column (0 plain, 1 with Shift); 0 when none.
    virtual uint32_t keysym(uint8_t keycode, int column) const = 0;
};
