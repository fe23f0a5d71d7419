#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Start at login as the desktop's autostart entries: .desktop files in
// $XDG_CONFIG_HOME/autostart, which shadow the system-wide ones of the same
// name in $XDG_CONFIG_DIRS/autostart (/etc/xdg/autostart when unset).
class LoginItems {
public:
    // The absolute path of the running executable.
    static QString applicationPath();
    // The user's autostart folder, and the system-wide ones, most important first.
    static QString userFolder();
    static QStringList systemFolders();

    // The file name of this path's entry: the same for one path, another for
    // every other path, so copies installed elsewhere keep their own entries.
    static QString entryFileName(const QString &path);
    // The name an older Vesk gave the same entry.
    static QString olderEntryFileName(const QString &path);
    // The Exec value that runs exactly this program, quoted and escaped as the
    // Desktop Entry format wants it; nullopt for a path it cannot hold.
    static std::optional<QString> execValue(const QString &path);
    // The program an Exec value runs: its first argument, unquoted and
    // unescaped; nullopt when the value is malformed or empty.
    static std::optional<QString> execProgram(const QString &exec);
    // The whole entry that starts the program at this path.
    static std::optional<QByteArray> entryText(const QString &path);

    // Writes this path's entry at the end of the list; false when it could not.
    // A system-wide entry for the same path is masked, so the program starts once.
    static bool add(const QString &path);
    // Removes every user entry whose program is exactly this path (letter case
    // counts) or a bare name that PATH finds at it, and masks system-wide ones
    // that start it with Hidden=true.
    static void remove(const QString &path);

private:
    struct Entry {
        std::optional<QString> program;
        bool hidden = false;
    };
    static QString pathHash(const QString &path);
    static std::optional<Entry> readEntry(const QString &file);
    // Whether the entry runs the program at this path.
    static bool starts(const Entry &entry, const QString &path);
    static void maskSystemEntries(const QString &path);
};
