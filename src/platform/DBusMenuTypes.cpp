/*
 * Teaches QtDBus to write and read the menu structures. Each type has a pair of operators that
 * must handle the same fields in the same order, since that order is the D-Bus signature.
 * registerTypes() has to run before any of them is sent or received.
 */
#include "platform/DBusMenuTypes.h"

#include <QDBusMetaType>

using namespace DBusMenuTypes;

void DBusMenuTypes::registerTypes() {
    // A static local is initialised once, even with several threads, so later calls skip the
    // registrations.
    static const bool done = [] {
        qDBusRegisterMetaType<LayoutItem>();
        qDBusRegisterMetaType<ItemProperties>();
        qDBusRegisterMetaType<QList<ItemProperties>>();
        qDBusRegisterMetaType<RemovedProperties>();
        qDBusRegisterMetaType<QList<RemovedProperties>>();
        qDBusRegisterMetaType<Event>();
        qDBusRegisterMetaType<QList<Event>>();
        return true;
    }();
    Q_UNUSED(done);
}

QDBusArgument &operator<<(QDBusArgument &arg, const LayoutItem &item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    // The element type is named up front, so an item without children still writes a valid empty
    // "av".
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    // A D-Bus signature cannot contain itself, so each child travels inside a variant; writing
    // that variant comes back to this operator for the next level.
    for (const LayoutItem &child : item.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, LayoutItem &item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    // Children are appended below, so what a reused item held before must go first.
    item.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        LayoutItem read;
        // QtDBus leaves a structure inside a variant as an unread QDBusArgument; reading it here
        // recurses until an item has no children.
        qvariant_cast<QDBusArgument>(child.variant()) >> read;
        item.children << read;
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const ItemProperties &item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, ItemProperties &item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const RemovedProperties &item) {
    arg.beginStructure();
    arg << item.id << item.names;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, RemovedProperties &item) {
    arg.beginStructure();
    arg >> item.id >> item.names;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const Event &event) {
    arg.beginStructure();
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, Event &event) {
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}
