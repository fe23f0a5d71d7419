/*
 * Keeps no instance of its own: each call asks WindowSystem.
 */
#include "platform/GlobalShortcuts.h"

#include "platform/WindowSystem.h"

GlobalShortcuts &GlobalShortcuts::instance() {
    return WindowSystem::instance().globalShortcuts();
}
