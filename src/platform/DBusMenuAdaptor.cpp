/*
 * Passes menu calls that arrive over D-Bus to the MenuExport and hands its answers back. Layouts,
 * properties and events go straight through, while the two AboutToShow calls are answered here
 * without asking the menu. In the other direction, the menu's layoutUpdated leaves as the
 * adaptor's own signal.
 */
#include "platform/DBusMenuAdaptor.h"

#include "platform/MenuExport.h"

#include <QGuiApplication>

DBusMenuAdaptor::DBusMenuAdaptor(MenuExport *menu) : QDBusAbstractAdaptor(menu), m_menu(menu) {
    // The structures must be known to QtDBus before the first call or signal carries one.
    DBusMenuTypes::registerTypes();
    connect(menu, &MenuExport::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

QString DBusMenuAdaptor::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                DBusMenuTypes::LayoutItem &layout) {
    layout = m_menu->layout(parentId, recursionDepth, propertyNames);
    return m_menu->revision();
}

QList<DBusMenuTypes::ItemProperties>
DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames) {
    return m_menu->properties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name) {
    return QDBusVariant(m_menu->itemProperty(id, name));
}

// The result of handleEvent is dropped here; only EventGroup reports ids that failed.
void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &, uint) {
    m_menu->handleEvent(id, eventId);
}

QList<int> DBusMenuAdaptor::EventGroup(const QList<DBusMenuTypes::Event> &events) {
    QList<int> errors;
    for (const DBusMenuTypes::Event &event : events) {
        // A failing event does not stop the rest: for ids 3, 9 and 4 with 9 refused, all three are
        // tried and the answer is [9].
        if (!m_menu->handleEvent(event.id, event.eventId))
            errors << event.id;
    }
    return errors;
}

bool DBusMenuAdaptor::AboutToShow(int) {
    // Every layout is built when asked for: nothing to bring up to date first.
    return false;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int> &, QList<int> &idErrors) {
    idErrors.clear();
    return {};
}
