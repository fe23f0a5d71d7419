/*
 * Turns chord names and text into evdev key codes and sends them to the compositor as key events
 * over a Wayland connection of its own. The constructor connects, binds the fake input and the
 * seat, and receives the keymap that the later lookups search; a step that fails leaves its reason
 * in the shared error. press, type and hold find their keys in that keymap before they send, then
 * wait in flush until the compositor has taken the events. A set error is not cleared again, so
 * later calls return false at once.
 */
#include "FakeKeyboard.h"

#include "fake-input-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {
// Evdev codes are the XKB keycodes less this.
constexpr uint32_t kEvdevOffset = 8;
constexpr uint32_t kPressed = 1;
constexpr uint32_t kReleased = 0;
} // namespace

struct FakeKeyboard::State {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    wl_keyboard *keyboard = nullptr;
    org_kde_kwin_fake_input *input = nullptr;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    std::string error;

    // The constructor can return early, so each pointer may still be null. The proxies go before
    // the display, since they belong to its connection and must not be used after the disconnect.
    ~State() {
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
        if (input)
            org_kde_kwin_fake_input_destroy(input);
        if (keyboard)
            wl_keyboard_destroy(keyboard);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                       uint32_t version) {
        // Runs inside the constructor's first roundtrip, once for each global. The fake input is
        // bound at version 4, the first with the keyboard_key request; an older one is passed over
        // and input stays null.
        auto *s = static_cast<State *>(data);
        if (!std::strcmp(interface, org_kde_kwin_fake_input_interface.name) && version >= 4)
            s->input = static_cast<org_kde_kwin_fake_input *>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
        else if (!std::strcmp(interface, wl_seat_interface.name) && !s->seat)
            s->seat =
                static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}

    static void seatCapabilities(void *data, wl_seat *seat, uint32_t caps) {
        auto *s = static_cast<State *>(data);
        // Capabilities can be announced again, so the check on keyboard keeps a second proxy from
        // replacing the first.
        if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !s->keyboard) {
            s->keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(s->keyboard, &keyboardListener, s);
        }
    }

    // The compositor's keymap: names are looked up in the layout the windows get.
    static void keymapEvent(void *data, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size) {
        auto *s = static_cast<State *>(data);
        // Only the first keymap is kept. One that fails to map or compile leaves keymap null,
        // which the constructor reports as an error.
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && !s->keymap) {
            void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                s->keymap = xkb_keymap_new_from_string(s->context, static_cast<char *>(text),
                                                       XKB_KEYMAP_FORMAT_TEXT_V1,
                                                       XKB_KEYMAP_COMPILE_NO_FLAGS);
                munmap(text, size);
            }
        }
        // The descriptor belongs to the receiver of the event, so it is closed on each path, also
        // when the keymap is not used.
        close(fd);
    }
    static void enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
    static void leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}
    static void key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    }
    static void repeatInfo(void *, wl_keyboard *, int32_t, int32_t) {}

    static constexpr wl_registry_listener registryListener = {global, globalRemove};
    // The seat is bound at version 1, which has no name event, so the null second handler is not
    // called.
    static constexpr wl_seat_listener seatListener = {seatCapabilities, nullptr};
    static constexpr wl_keyboard_listener keyboardListener = {keymapEvent, enter,     leave,
                                                              key,         modifiers, repeatInfo};

    // The first key whose first level gives sym, else the first whose second (Shift)
    // level does, with shifted set; 0 when none does.
    uint32_t keyFor(xkb_keysym_t sym, bool &shifted) const {
        const xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
        const xkb_keycode_t max = xkb_keymap_max_keycode(keymap);
        // Levels are the outer loop, so an unshifted key anywhere on the keyboard wins over a
        // shifted one with a lower code. On a US layout "L" is not found at level 0, then matches
        // keycode 46 at level 1: the result is 46 - 8 = 38, with shifted set.
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            for (xkb_keycode_t code = min; code <= max; ++code) {
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
                for (int i = 0; i < n; ++i) {
                    if (syms[i] == sym) {
                        shifted = level == 1;
                        return code - kEvdevOffset;
                    }
                }
            }
        }
        return 0;
    }
};

FakeKeyboard::FakeKeyboard() : d(std::make_unique<State>()) {
    d->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    d->display = wl_display_connect(nullptr);
    if (!d->display) {
        d->error = "no Wayland display";
        return;
    }
    d->registry = wl_display_get_registry(d->display);
    wl_registry_add_listener(d->registry, &State::registryListener, d.get());
    wl_display_roundtrip(d->display);
    if (!d->input) {
        d->error = "the compositor offers no org_kde_kwin_fake_input to this program";
        return;
    }
    if (d->seat) {
        wl_seat_add_listener(d->seat, &State::seatListener, d.get());
        // Capabilities, then the keymap.
        wl_display_roundtrip(d->display);
        // The first roundtrip runs seatCapabilities, which only then asks for the keyboard, so the
        // keymap event needs a second one to arrive.
        wl_display_roundtrip(d->display);
    }
    if (!d->keymap) {
        d->error = "the compositor told no keymap";
        return;
    }
    org_kde_kwin_fake_input_authenticate(d->input, "Vesk", "Copies from the window in front");
    // A refusal as a protocol error ends the connection, and that shows only once the compositor
    // has answered.
    if (wl_display_roundtrip(d->display) < 0)
        d->error = "the compositor refused the fake input";
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares it.
FakeKeyboard::~FakeKeyboard() = default;

const std::string &FakeKeyboard::error() const {
    return d->error;
}

bool FakeKeyboard::resolve(const std::string &chord, std::vector<uint32_t> &modifiers,
                           uint32_t &key) {
    if (!d->error.empty())
        return false;
    static const std::map<std::string, uint32_t> modifierKeys = {
        {"ctrl", KEY_LEFTCTRL}, {"control", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT},
        {"alt", KEY_LEFTALT},   {"super", KEY_LEFTMETA},
    };
    modifiers.clear();
    std::string rest = chord;
    // Each pass cuts one modifier off the front: "ctrl+shift+t" leaves "shift+t", then "t". A "+"
    // in last place does not split, so a split never leaves an empty key name. Modifier names
    // match in lower case only.
    for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();
         rest = rest.substr(plus + 1)) {
        const auto modifier = modifierKeys.find(rest.substr(0, plus));
        if (modifier == modifierKeys.end()) {
            d->error = "no modifier " + rest.substr(0, plus);
            return false;
        }
        modifiers.push_back(modifier->second);
    }
    // The exact name goes first because case tells keysyms apart: "L" needs Shift and "l" does
    // not. Ignoring case is the fallback, so that "escape" still finds Escape.
    xkb_keysym_t sym = xkb_keysym_from_name(rest.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol)
        sym = xkb_keysym_from_name(rest.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    bool shifted = false;
    key = sym == XKB_KEY_NoSymbol ? 0 : d->keyFor(sym, shifted);
    if (!key) {
        d->error = "no key for " + rest;
        return false;
    }
    // "ctrl+L" becomes Ctrl, Shift and the L key, while "shift+L" already has its Shift and gets
    // no second one.
    if (shifted && std::find(modifiers.begin(), modifiers.end(), KEY_LEFTSHIFT) == modifiers.end())
        modifiers.push_back(KEY_LEFTSHIFT);
    return true;
}

bool FakeKeyboard::flush() {
    // A roundtrip, unlike a plain flush of the buffer, returns only after the compositor has
    // processed the requests sent before it.
    if (wl_display_roundtrip(d->display) < 0) {
        d->error = "the connection to the compositor ended";
        return false;
    }
    return true;
}

bool FakeKeyboard::press(const std::string &chord) {
    std::vector<uint32_t> held;
    uint32_t key = 0;
    if (!resolve(chord, held, key))
        return false;
    send(held, key);
    return flush();
}

// Only queues the events, so callers flush afterwards. It uses input unchecked: callers must have
// got past the error check first.
void FakeKeyboard::send(const std::vector<uint32_t> &held, uint32_t key) {
    // The user's own keys go into the same keyboard state: a shortcut's modifiers
    // still held would be added to the chord. Lifted first, as xdotool's
    // --clearmodifiers does; the compositor does not tell this program which are down.
    static const uint32_t modifierCodes[] = {KEY_LEFTCTRL,   KEY_RIGHTCTRL, KEY_LEFTSHIFT,
                                             KEY_RIGHTSHIFT, KEY_LEFTALT,   KEY_RIGHTALT,
                                             KEY_LEFTMETA,   KEY_RIGHTMETA};
    // These releases also lift modifiers that an earlier hold put down.
    for (uint32_t m : modifierCodes)
        org_kde_kwin_fake_input_keyboard_key(d->input, m, kReleased);
    for (uint32_t m : held)
        org_kde_kwin_fake_input_keyboard_key(d->input, m, kPressed);
    org_kde_kwin_fake_input_keyboard_key(d->input, key, kPressed);
    org_kde_kwin_fake_input_keyboard_key(d->input, key, kReleased);
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        org_kde_kwin_fake_input_keyboard_key(d->input, *m, kReleased);
}

bool FakeKeyboard::type(const std::u32string &text) {
    if (!d->error.empty())
        return false;
    // Every key is found before the first goes: half a search term typed would
    // search for something else.
    std::vector<std::pair<uint32_t, bool>> keys;
    for (const char32_t c : text) {
        // A line feed is looked up as Return, the keysym of the Enter key, instead of its own.
        const xkb_keysym_t sym = c == U'\n' ? XKB_KEY_Return : xkb_utf32_to_keysym(c);
        bool shifted = false;
        const uint32_t key = sym == XKB_KEY_NoSymbol ? 0 : d->keyFor(sym, shifted);
        if (!key) {
            char name[64] = "";
            xkb_keysym_get_name(sym, name, sizeof name);
            // For a missing é this gives "no key for U+00E9 (eacute)"; the code point is padded to
            // four digits.
            d->error = "no key for U+" + [c] {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
                return std::string(hex);
            }() + (name[0] ? std::string(" (") + name + ")" : std::string());
            return false;
        }
        keys.emplace_back(key, shifted);
    }
    for (const auto &[key, shifted] : keys) {
        send(shifted ? std::vector<uint32_t>{KEY_LEFTSHIFT} : std::vector<uint32_t>{}, key);
        // Each key is in KWin before the next goes.
        if (!flush())
            return false;
    }
    return true;
}

bool FakeKeyboard::hold(const std::string &chord, bool down) {
    std::vector<uint32_t> keys;
    uint32_t key = 0;
    if (!resolve(chord, keys, key))
        return false;
    // With the key last, "alt+Tab" goes down as Alt, Tab and, reversed, comes up as Tab, Alt.
    // Unlike send, this lifts no other modifiers first, and letting go needs the same chord that
    // was put down.
    keys.push_back(key);
    if (!down)
        std::reverse(keys.begin(), keys.end());
    for (uint32_t k : keys)
        org_kde_kwin_fake_input_keyboard_key(d->input, k, down ? kPressed : kReleased);
    return flush();
}
