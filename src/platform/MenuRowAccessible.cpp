/*
 * Answers an accessibility client's questions about one menu row by asking the menu's rows again
 * at each call, so scrolling, filtering and modifier keys show up without any notice to this
 * object. Questions about the row's content go through isValid first, since the menu or the row
 * may be gone by the time a client asks. A press goes the other way: it is queued to the menu and
 * turned into a slot when it runs.
 */
#include "platform/MenuRowAccessible.h"

#include "platform/Menu.h"
#include "platform/MenuItem.h"
#include "platform/MenuRows.h"

#include <QMetaObject>

MenuRowAccessible::MenuRowAccessible(Menu *menu, int row) : m_menu(menu), m_row(row) {}

// Only the upper end is tested, so the row given to the constructor must not be negative.
bool MenuRowAccessible::isValid() const {
    return m_menu && m_row < m_menu->m_rows.rowCount();
}

QWindow *MenuRowAccessible::window() const {
    return m_menu ? m_menu->windowHandle() : nullptr;
}

QAccessibleInterface *MenuRowAccessible::parent() const {
    return m_menu ? QAccessible::queryAccessibleInterface(m_menu.data()) : nullptr;
}

QAccessible::Role MenuRowAccessible::role() const {
    if (isValid() && m_menu->m_rows.rowIsSeparator(m_row))
        return QAccessible::Separator;
    return QAccessible::MenuItem;
}

QString MenuRowAccessible::text(QAccessible::Text t) const {
    if (!isValid() || m_menu->m_rows.rowIsSeparator(m_row))
        return {};
    const MenuItem *item = m_menu->m_rows.shownItem(m_row);
    switch (t) {
    case QAccessible::Name:
        return item->title();
    case QAccessible::Description:
        // The mark drawn beside the title when the item is on: "unread", "delete".
        return item->state() ? item->onStateImageName() : QString();
    default:
        return {};
    }
}

QRect MenuRowAccessible::rect() const {
    if (!isValid() || !m_menu->isVisible())
        return {};
    QRect found;
    // Rows scrolled out of the viewport or hidden by the filter are not visited, which leaves the
    // rectangle null.
    m_menu->m_rows.forEachRowInView([&](const MenuRows::RowInView &row) {
        if (row.row == m_row)
            found = m_menu->visibleRect(row);
    });
    // A null rectangle is returned as it is: mapping its corner would give it a place on the
    // screen.
    return found.isValid() ? QRect(m_menu->mapToGlobal(found.topLeft()), found.size()) : found;
}

QAccessible::State MenuRowAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const MenuRows &rows = m_menu->m_rows;
    // The menu can be open and the row still out of sight; rect is empty then, so both cases set
    // the same flags.
    if (!m_menu->isVisible() || rect().isEmpty()) {
        state.invisible = true;
        state.offscreen = true;
    }
    if (rows.rowIsSeparator(m_row))
        return state;
    const MenuItem *item = rows.shownItem(m_row);
    if (!item->isItemEnabled()) {
        state.disabled = true;
        // Leaving here keeps a disabled row from being reported as focusable or selected.
        return state;
    }
    state.focusable = true;
    state.selectable = true;
    // The selection is a slot, so it is compared through its row; with nothing selected slotRow
    // gives -1, which matches no row.
    if (rows.slotRow(rows.selected()) == m_row) {
        state.focused = true;
        state.selected = true;
        state.active = true;
    }
    // The remove-after-launch item shows its setting as this image.
    if (item->imageName() == QLatin1String("checked") && !item->isAlternate()) {
        state.checkable = true;
        state.checked = true;
    }
    return state;
}

void *MenuRowAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: the action interface is the second base, at another address than the
    // first, and a void pointer can't be adjusted afterwards.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList MenuRowAccessible::actionNames() const {
    if (!isValid() || !m_menu->m_rows.rowSelectable(m_row))
        return {};
    return {pressAction()};
}

void MenuRowAccessible::doAction(const QString &actionName) {
    if (actionName != pressAction() || !isValid())
        return;
    // Choosing closes the menu and runs a command: not inside the reader's call.
    QMetaObject::invokeMethod(
        m_menu.data(),
        [menu = m_menu, row = m_row] {
            // The menu may have closed between the request and this call. The row becomes a slot
            // only now, so a filter typed meanwhile is taken into account.
            if (menu && menu->isVisible())
                menu->choose(menu->m_rows.slotOf(row), Qt::NoModifier);
        },
        Qt::QueuedConnection);
}
