#include "platform/x11/X11KeySymbols.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

X11KeySymbols::X11KeySymbols(xcb_connection_t *connection)
    : m_connection(connection), m_symbols(xcb_key_symbols_alloc(connection)) {}

X11KeySymbols::~X11KeySymbols() {
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

QList<uint8_t> X11KeySymbols::keycodes(uint32_t keysym) const {
    QList<uint8_t> found;
    if (!m_symbols)
        return found;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    if (!codes)
        return found;
    for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code)
        if (!found.contains(*code))
            found.append(*code);
    std::free(codes);
    return found;
}

uint32_t X11KeySymbols::keysym(uint8_t keycode, int column) const {
    return m_symbols ? xcb_key_symbols_get_keysym(m_symbols, keycode, column) : 0;
}

void X11KeySymbols::refresh() {
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);
}

uint16_t X11KeySymbols::numLockMask() const {
    const QList<uint8_t> numLock = keycodes(XK_Num_Lock);
    if (numLock.isEmpty())
        return 0;
    xcb_get_modifier_mapping_reply_t *reply = xcb_get_modifier_mapping_reply(
        m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply)
        return 0;
    const xcb_keycode_t *map = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    uint16_t mask = 0;
    // Eight modifiers in order: Shift, Lock, Control, Mod1 ... Mod5.
    for (int modifier = 0; modifier < 8 && !mask; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (numLock.contains(map[modifier * perModifier + i]))
                mask = uint16_t(1u << modifier);
    std::free(reply);
    return mask;
}
