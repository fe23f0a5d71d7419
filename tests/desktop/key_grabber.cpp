// Helper for the desktop tests of the global shortcuts: another X client.
//
//   vesk_key_grabber grab KEYSYM MODIFIERS
//       grabs the key with that keysym (hex) and modifier mask on the root window,
//       with and without CapsLock and NumLock; prints "grabbed" and holds the grab
//       until its standard input closes, or prints "taken" and exits with status 3
//   vesk_key_grabber watch KEYSYM MODIFIERS
//       tries to grab the key (no lock key on) over and over, until its standard input
//       closes; prints "watching" after the first try, then "held" when every try
//       found it taken, or "free" as soon as one got it (let go at once)
//   vesk_key_grabber locks
//       prints which lock keys are on, as "capslock=0 numlock=1"
//   vesk_key_grabber remap KEYSYM_FROM KEYSYM_TO
//       changes the keyboard: the key that typed KEYSYM_FROM types KEYSYM_TO, and a
//       key that typed nothing types KEYSYM_FROM; prints that key's keycode

#include "platform/x11/X11KeySymbols.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

bool setKey(xcb_connection_t *connection, uint8_t keycode, uint8_t perKeycode, uint32_t keysym) {
    std::vector<xcb_keysym_t> row(perKeycode, keysym);
    return !xcb_request_check(connection, xcb_change_keyboard_mapping_checked(
                                              connection, 1, keycode, perKeycode, row.data()));
}

int remap(xcb_connection_t *connection, const X11KeySymbols &keymap, uint32_t from, uint32_t to) {
    const QList<uint8_t> codes = keymap.keycodes(from);
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
    if (codes.isEmpty() || !mapping)
        return 1;
    const uint8_t perKeycode = mapping->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping);
    int spare = 0;
    for (int i = count - 1; i >= 0 && !spare; --i) {
        bool empty = true;
        for (int c = 0; c < perKeycode; ++c)
            empty = empty && syms[i * perKeycode + c] == 0;
        if (empty)
            spare = setup->min_keycode + i;
    }
    std::free(mapping);
    if (!spare || !setKey(connection, codes[0], perKeycode, to) ||
        !setKey(connection, uint8_t(spare), perKeycode, from))
        return 1;
    std::printf("%d\n", spare);
    return 0;
}

bool grabbed(xcb_connection_t *connection, xcb_window_t root, uint8_t keycode, uint16_t modifiers) {
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_grab_key_checked(connection, 1, root, modifiers, keycode,
                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return !error;
}

// A moment in which the holder let go shows as one try that got the key.
int watch(xcb_connection_t *connection, xcb_window_t root, uint8_t keycode, uint16_t modifiers) {
    bool got = grabbed(connection, root, keycode, modifiers);
    std::printf("watching\n");
    std::fflush(stdout);
    pollfd input{0, POLLIN, 0};
    while (!got && poll(&input, 1, 0) == 0)
        got = grabbed(connection, root, keycode, modifiers);
    if (got) {
        xcb_ungrab_key(connection, keycode, root, modifiers);
        xcb_flush(connection);
    }
    std::printf(got ? "free\n" : "held\n");
    std::fflush(stdout);
    xcb_disconnect(connection);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "vesk_key_grabber: no X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    X11KeySymbols keymap(connection);
    const uint16_t numLock = keymap.numLockMask();

    if (argc == 2 && std::strcmp(argv[1], "locks") == 0) {
        xcb_query_pointer_reply_t *pointer =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
        if (!pointer)
            return 1;
        std::printf("capslock=%d numlock=%d\n", (pointer->mask & XCB_MOD_MASK_LOCK) ? 1 : 0,
                    (numLock && (pointer->mask & numLock)) ? 1 : 0);
        std::free(pointer);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "remap") == 0)
        return remap(connection, keymap, uint32_t(std::strtoul(argv[2], nullptr, 16)),
                     uint32_t(std::strtoul(argv[3], nullptr, 16)));
    if (argc != 4 || (std::strcmp(argv[1], "grab") != 0 && std::strcmp(argv[1], "watch") != 0)) {
        std::fprintf(stderr, "usage: vesk_key_grabber grab|watch KEYSYM MODIFIERS | locks | "
                             "remap KEYSYM_FROM KEYSYM_TO\n");
        return 2;
    }
    const uint32_t keysym = uint32_t(std::strtoul(argv[2], nullptr, 16));
    const uint16_t modifiers = uint16_t(std::strtoul(argv[3], nullptr, 0));
    const QList<uint8_t> codes = keymap.keycodes(keysym);
    if (codes.isEmpty()) {
        std::fprintf(stderr, "vesk_key_grabber: no key for keysym %s\n", argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "watch") == 0)
        return watch(connection, root, codes[0], modifiers);
    bool taken = false;
    for (uint16_t locks : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), numLock,
                           uint16_t(numLock | XCB_MOD_MASK_LOCK)}) {
        xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, root, modifiers | locks, codes[0],
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            taken = true;
            std::free(error);
        }
    }
    std::printf(taken ? "taken\n" : "grabbed\n");
    std::fflush(stdout);
    if (taken)
        return 3;
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(connection);
    return 0;
}
