#include "platform/WindowSystem.h"

#include "platform/wayland/WaylandWindowSystem.h"
#include "platform/x11/X11WindowSystem.h"

#include <QtGlobal>

#include <cstdlib>
#include <utility>

namespace {
std::function<void()> &lostHandler() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

WindowSystem &WindowSystem::instance() {
    // Never destroyed: what it holds (native event filters) must outlive every use at exit.
    static WindowSystem *system = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                      ? static_cast<WindowSystem *>(new X11WindowSystem)
                                      : new WaylandWindowSystem;
    return *system;
}

void WindowSystem::whenDisplayLost(std::function<void()> onLost) {
    // When the display goes away, Qt's xcb and Wayland plugins both report the broken
    // connection and call exit(1) from inside the event loop; the atexit hook is the one
    // place left to run in.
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
