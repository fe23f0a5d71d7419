#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The values of the com.canonical.dbusmenu interface that D-Bus has no plain Qt type for.
namespace DBusMenuTypes {

// (ia{sv}av): an item, its properties and, as variants, its children.
struct LayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<LayoutItem> children;
};

// (ia{sv}): an item's properties.
struct ItemProperties {
    int id = 0;
    QVariantMap properties;
};

// (ias): the names of an item's properties that went back to their defaults.
struct RemovedProperties {
    int id = 0;
    QStringList names;
};

// (isvu): one event of EventGroup.
struct Event {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

// Makes them known to QtDBus; once is enough, more do no harm.
void registerTypes();

} // namespace DBusMenuTypes

Q_DECLARE_METATYPE(DBusMenuTypes::LayoutItem)
Q_DECLARE_METATYPE(DBusMenuTypes::ItemProperties)
Q_DECLARE_METATYPE(DBusMenuTypes::RemovedProperties)
Q_DECLARE_METATYPE(DBusMenuTypes::Event)

QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuTypes::LayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuTypes::LayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuTypes::ItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuTypes::ItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuTypes::RemovedProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuTypes::RemovedProperties &item);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuTypes::Event &event);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuTypes::Event &event);
