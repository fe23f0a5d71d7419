// Holds keys down through KWin's fake input, as a user holding a shortcut does,
// for a desktop test: `vesk_key_holder CHORD` puts the chord down, prints "down",
// and lets it go when its standard input ends.
#include "FakeKeyboard.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: vesk_key_holder CHORD\n", stderr);
        return 2;
    }
    FakeKeyboard keyboard;
    if (!keyboard.hold(argv[1], true)) {
        std::fprintf(stderr, "vesk_key_holder: %s\n", keyboard.error().c_str());
        return 1;
    }
    std::puts("down");
    std::fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    return keyboard.hold(argv[1], false) ? 0 : 1;
}
