#pragma once

#include "platform/x11/X11Keymap.h"

#include <xcb/xcb.h>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

// The X server's keyboard table through xcb-keysyms; fetched on first use and
// again after refresh().
class X11KeySymbols : public X11Keymap {
public:
    explicit X11KeySymbols(xcb_connection_t *connection);
    ~X11KeySymbols() override;
    X11KeySymbols(const X11KeySymbols &) = delete;
    X11KeySymbols &operator=(const X11KeySymbols &) = delete;

    QList<uint8_t> keycodes(uint32_t keysym) const override;
    uint32_t keysym(uint8_t keycode, int column) const override;

    // Drops the cached table, after the server said the keyboard changed.
    void refresh();
    // The modifier bit NumLock is on (Mod2 on most keyboards); 0 when on none.
    uint16_t numLockMask() const;

private:
    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
};
