#pragma once

#include <QList>
#include <QSettings>
#include <QString>
#include <QVariant>

// Every key of the per-user settings store, its type and what it reads as when
// it was never stored. Readers go through boolValue()/integerValue() so the
// values for absent keys live here and nowhere else.
class SettingsKeys {
public:
    enum class Type { Integer, Boolean, Shortcut };

    struct Key {
        QString name;
        Type type;
        QVariant whenAbsent; // invalid for shortcuts: no shortcut
    };

    // What "sorting" holds: the menu's order. Stored as its number.
    enum class SortOrder { Title = 0, Date = 1, UseCount = 2 };

    static inline const QString sorting = QStringLiteral("sorting");
    static inline const QString grouped = QStringLiteral("grouped");
    static inline const QString badge = QStringLiteral("badge");
    static inline const QString growl = QStringLiteral("growl");
    static inline const QString autostart = QStringLiteral("autostart");
    static inline const QString autodeleting = QStringLiteral("autodeleting");
    static inline const QString entrydeleting = QStringLiteral("entrydeleting");
    static inline const QString veskShortcut = QStringLiteral("VeskShortcut");
    static inline const QString shortcutShowMenu = QStringLiteral("ShortcutShowMenu");
    static inline const QString shortcutShowPrefs = QStringLiteral("ShortcutShowPrefs");

    // The stored order; a number that names none reads as by title.
    static SortOrder sortOrder();

    // The whole table, in a fixed order.
    static const QList<Key> &all();
    // The entry for a key name, or nullptr for a name that is not a settings key.
    static const Key *find(const QString &name);

    // The one shared store (organisation and application "Vesk"); lives until the process ends.
    static QSettings *store();

    // A boolean key: the stored value when present, else the key's value when absent.
    static bool boolValue(const QString &name);
    // An integer key: the stored value when present and numeric, else the value when absent.
    static int integerValue(const QString &name);

    static void setBool(const QString &name, bool on);
    static void setInteger(const QString &name, int value);
};
