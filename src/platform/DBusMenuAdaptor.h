/*
 * Declares the D-Bus face of an exported menu: an adaptor that QtDBus finds as a child of the
 * MenuExport and whose slots, properties and signals it offers on the bus. The interface is
 * written twice, once as introspection XML for callers that ask and once as C++ declarations that
 * QtDBus matches by name and argument types. The two must be changed together, or callers are told
 * of a signature that no slot answers. The structures in the signatures come from DBusMenuTypes
 * and travel only once they are registered, which the constructor sees to.
 */
#pragma once

#include "platform/DBusMenuTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QStringList>

// A forward declaration is enough for the pointer kept here; the .cpp file needs the full type to
// call it.
class MenuExport;

// com.canonical.dbusmenu on a MenuExport, which answers every call.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"com.canonical.dbusmenu\">\n"
                "    <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
                "    <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
                "    <method name=\"GetLayout\">\n"
                "      <arg type=\"i\" name=\"parentId\" direction=\"in\"/>\n"
                "      <arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>\n"
                "      <arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>\n"
                "      <arg type=\"u\" name=\"revision\" direction=\"out\"/>\n"
                "      <arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetGroupProperties\">\n"
                "      <arg type=\"ai\" name=\"ids\" direction=\"in\"/>\n"
                "      <arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>\n"
                "      <arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetProperty\">\n"
                "      <arg type=\"i\" name=\"id\" direction=\"in\"/>\n"
                "      <arg type=\"s\" name=\"name\" direction=\"in\"/>\n"
                "      <arg type=\"v\" name=\"value\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Event\">\n"
                "      <arg type=\"i\" name=\"id\" direction=\"in\"/>\n"
                "      <arg type=\"s\" name=\"eventId\" direction=\"in\"/>\n"
                "      <arg type=\"v\" name=\"data\" direction=\"in\"/>\n"
                "      <arg type=\"u\" name=\"timestamp\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"EventGroup\">\n"
                "      <arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>\n"
                "      <arg type=\"ai\" name=\"idErrors\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"AboutToShow\">\n"
                "      <arg type=\"i\" name=\"id\" direction=\"in\"/>\n"
                "      <arg type=\"b\" name=\"needUpdate\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"AboutToShowGroup\">\n"
                "      <arg type=\"ai\" name=\"ids\" direction=\"in\"/>\n"
                "      <arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>\n"
                "      <arg type=\"ai\" name=\"idErrors\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <signal name=\"ItemsPropertiesUpdated\">\n"
                "      <arg type=\"a(ia{sv})\" name=\"updatedProps\" direction=\"out\"/>\n"
                "      <arg type=\"a(ias)\" name=\"removedProps\" direction=\"out\"/>\n"
                "    </signal>\n"
                "    <signal name=\"LayoutUpdated\">\n"
                "      <arg type=\"u\" name=\"revision\" direction=\"out\"/>\n"
                "      <arg type=\"i\" name=\"parent\" direction=\"out\"/>\n"
                "    </signal>\n"
                "    <signal name=\"ItemActivationRequested\">\n"
                "      <arg type=\"i\" name=\"id\" direction=\"out\"/>\n"
                "      <arg type=\"u\" name=\"timestamp\" direction=\"out\"/>\n"
                "    </signal>\n"
                "  </interface>\n")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    // The menu becomes the QObject parent and so deletes the adaptor with itself. It must not be
    // null, since the slots use it unchecked.
    explicit DBusMenuAdaptor(MenuExport *menu);

    // The type has to stay uint to match the "u" of the introspection data.
    uint version() const { return 3; }
    QString textDirection() const;
    // A constant: the menu never asks the host for special attention.
    QString status() const { return QStringLiteral("normal"); }
    // Empty, so the host gets no extra folders in which to look for icon names.
    QStringList iconThemePath() const { return {}; }

public slots:
    // QtDBus sends the return value as the first output and non-const reference parameters as the
    // next ones, so the revision goes out before the layout, as the XML says. Swapping the two
    // would change the reply's signature.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   DBusMenuTypes::LayoutItem &layout);
    // The element type of the returned list gives the "a(ia{sv})" of the reply.
    QList<DBusMenuTypes::ItemProperties> GetGroupProperties(const QList<int> &ids,
                                                            const QStringList &propertyNames);
    // Wrapped in QDBusVariant because the reply is declared as "v", whatever type the property
    // has.
    QDBusVariant GetProperty(int id, const QString &name);
    // The data and the timestamp are not used by the implementation, but the slot must take them
    // to match a call with the signature "isvu".
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    // Returns the ids of the events the menu did not accept; an empty list means that all were
    // handled.
    QList<int> EventGroup(const QList<DBusMenuTypes::Event> &events);
    bool AboutToShow(int id);
    // Two outputs again: the returned list is updatesNeeded, the reference parameter idErrors.
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
    void ItemsPropertiesUpdated(const QList<DBusMenuTypes::ItemProperties> &updatedProps,
                                const QList<DBusMenuTypes::RemovedProperties> &removedProps);
    // Has the same arguments as MenuExport::layoutUpdated, to which the constructor connects it
    // directly; a change to one needs the same change to the other.
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Not owned: this is also the parent, so it outlives the adaptor's slots calls.
    MenuExport *m_menu;
};
