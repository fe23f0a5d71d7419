#pragma once

#include <QString>

// A desktop notification from Vesk, shown by notify-send with Vesk's icon; the
// shipped notification script shows the same icon through $VESK_ICON.
class Notification {
public:
    // Vesk's icon as installed (share/icons beside the resource folder, the same
    // in a build tree); the icon's theme name when that file is missing.
    static QString iconPath();
    // Puts iconPath() in $VESK_ICON, where the scripts Vesk runs find it.
    static void exportIconForScripts();
    // Titled "Vesk"; the body is plain text. False when notify-send could not start.
    static bool show(const QString &body);
    // The body as notify-send reads it: markup and backslash escapes kept as text.
    static QString escapedBody(const QString &body);
};
