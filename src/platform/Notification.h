#pragma once

#include <QString>

// Vesk's own notices and the icon they carry; the shipped notification script
// shows the same icon through $VESK_ICON.
class Notification {
public:
    // Vesk's icon as installed (share/icons beside the resource folder, the same
    // in a build tree); the icon's theme name when that file is missing.
    static QString iconPath();
    // Puts iconPath() in $VESK_ICON, where the scripts Vesk runs find it.
    static void exportIconForScripts();
    // Titled "Vesk", the body plain text; never waits for the server.
    static void show(const QString &body);
};
