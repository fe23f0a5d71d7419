/*
 * Reads and writes the per-user settings through one shared QSettings object, backed by a static
 * table of what absent keys read as. A read asks the store first and falls back to the table; a
 * name found in neither reads as false or 0. Writes go straight to the store without consulting
 * the table, so a misspelt name is accepted silently.
 */
#include "app/SettingsKeys.h"

#include <QCoreApplication>

const QList<SettingsKeys::Key> &SettingsKeys::all() {
    // "grouped" and "badge" are the two that count as on until stored off.
    static const QList<Key> keys = {
        {sorting, Type::Integer, 0},
        {grouped, Type::Boolean, true},
        {badge, Type::Boolean, true},
        {growl, Type::Boolean, false},
        {autostart, Type::Boolean, false},
        {autodeleting, Type::Boolean, false},
        {entrydeleting, Type::Boolean, false},
        {veskShortcut, Type::Shortcut, QVariant()},
        {shortcutShowMenu, Type::Shortcut, QVariant()},
        {shortcutShowPrefs, Type::Shortcut, QVariant()},
    };
    return keys;
}

const SettingsKeys::Key *SettingsKeys::find(const QString &name) {
    for (const Key &key : all()) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

QSettings *SettingsKeys::store() {
    // Never destroyed: holders keep the pointer for the whole run.
    static QSettings *shared = new QSettings(QStringLiteral("Vesk"), QStringLiteral("Vesk"));
    return shared;
}

bool SettingsKeys::boolValue(const QString &name) {
    QSettings *settings = store();
    // Testing for presence keeps a stored false apart from a key never stored: "grouped" stored as
    // false reads false, while without the entry it reads true.
    if (settings->contains(name))
        return settings->value(name).toBool(); // another process's bool reads back as "false"
    const Key *key = find(name);
    return key && key->whenAbsent.toBool();
}

int SettingsKeys::integerValue(const QString &name) {
    QSettings *settings = store();
    // Text that is no number, such as "abc", fails toInt() and falls through to the table as if
    // the key were absent.
    if (settings->contains(name)) {
        bool ok = false;
        const int value = settings->value(name).toInt(&ok);
        if (ok)
            return value;
    }
    const Key *key = find(name);
    return key ? key->whenAbsent.toInt() : 0;
}

SettingsKeys::SortOrder SettingsKeys::sortOrder() {
    // A stored 2 gives UseCount, while 7 or -1 lands in the default branch.
    switch (integerValue(sorting)) {
    case int(SortOrder::Date):
        return SortOrder::Date;
    case int(SortOrder::UseCount):
        return SortOrder::UseCount;
    default:
        return SortOrder::Title;
    }
}

void SettingsKeys::setBool(const QString &name, bool on) {
    store()->setValue(name, on);
}

void SettingsKeys::setInteger(const QString &name, int value) {
    store()->setValue(name, value);
}
