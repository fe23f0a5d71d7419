#include "platform/x11/X11WindowSystem.h"

#include <cstdlib>
#include <utility>

namespace {
std::function<void()> &lostHandler() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

WindowSystem &WindowSystem::instance() {
    static X11WindowSystem system;
    return system;
}

void X11WindowSystem::whenDisplayLost(std::function<void()> onLost) {
    // When the X server goes away, Qt's xcb plugin reports the broken connection and calls
    // exit(1) from inside the event loop; the atexit hook is the one place left to run in.
    static bool registered = false;
    lostHandler() = std::move(onLost);
    if (registered)
        return;
    registered = true;
    std::atexit([] {
        if (lostHandler())
            lostHandler()();
    });
}
