// Helper for the desktop tests of the global shortcuts: another X client.
//
//   vesk_key_grabber grab KEYSYM MODIFIERS
//       grabs the key with that keysym (hex) and modifier mask on the root window,
//       with and without CapsLock and NumLock; prints "grabbed" and holds the grab
//       until its standard input closes, or prints "taken" and exits with status 3
//   vesk_key_grabber locks
//       prints which lock keys are on, as "capslock=0 numlock=1"

#include "platform/x11/X11KeySymbols.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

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
    if (argc != 4 || std::strcmp(argv[1], "grab") != 0) {
        std::fprintf(stderr, "usage: vesk_key_grabber grab KEYSYM MODIFIERS | locks\n");
        return 2;
    }
    const uint32_t keysym = uint32_t(std::strtoul(argv[2], nullptr, 16));
    const uint16_t modifiers = uint16_t(std::strtoul(argv[3], nullptr, 0));
    const QList<uint8_t> codes = keymap.keycodes(keysym);
    if (codes.isEmpty()) {
        std::fprintf(stderr, "vesk_key_grabber: no key for keysym %s\n", argv[2]);
        return 1;
    }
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
