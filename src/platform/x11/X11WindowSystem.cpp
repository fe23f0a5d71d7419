#include "platform/x11/X11WindowSystem.h"

#include "platform/x11/X11GlobalShortcuts.h"

GlobalShortcuts &X11WindowSystem::globalShortcuts() {
    // Never destroyed: the native event filter must outlive every use at exit.
    static X11GlobalShortcuts *shortcuts = new X11GlobalShortcuts;
    return *shortcuts;
}

QString X11WindowSystem::scriptPreludePart() {
    return QStringLiteral("x11");
}
