/*
 * Presents a menu's model rows to assistive technology as one flat list of children: the head
 * rows, then the section rows the filter lets through, then the tail. Child indexes and model rows
 * are different numbers, so calls that take or return an index convert between them, while hit
 * testing and focus go from a slot straight to a row. All of them end in one cache of row
 * interfaces keyed by model row, which must be emptied whenever rows change meaning.
 */
#include "platform/MenuAccessible.h"

#include "platform/Menu.h"
#include "platform/MenuRowAccessible.h"
#include "platform/MenuRows.h"

MenuAccessible::MenuAccessible(Menu *menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {
    menu->m_accessible = this;
}

MenuAccessible::~MenuAccessible() {
    // The row interfaces are registered with QAccessible, so dropping the hash of ids alone would
    // leave them alive.
    forgetRows();
    // The menu's pointer is cleared only if it still names this object, since a later interface
    // may have replaced it.
    if (Menu *m = menu(); m && m->m_accessible == this)
        m->m_accessible = nullptr;
}

QAccessibleInterface *MenuAccessible::factory(const QString &, QObject *object) {
    if (auto *menu = qobject_cast<Menu *>(object))
        return new MenuAccessible(menu);
    return nullptr;
}

Menu *MenuAccessible::menu() const {
    return static_cast<Menu *>(widget());
}

int MenuAccessible::childCount() const {
    const MenuRows &rows = menu()->m_rows;
    return rows.headRows() + rows.sectionSize() + rows.rowCount() - rows.tailBegin();
}

// Each zone's size is subtracted in turn. With 2 head rows, 5 matches, tailBegin 102 and rowCount
// 104, child 7 becomes 7 - 2 - 5 = 0 and so row 102; child 9 would be row 104, past the end, and
// gives -1.
int MenuAccessible::rowOfChild(int index) const {
    const MenuRows &rows = menu()->m_rows;
    if (index < 0)
        return -1;
    if (index < rows.headRows())
        return index;
    index -= rows.headRows();
    if (index < rows.sectionSize())
        return rows.sectionRow(index);
    index -= rows.sectionSize();
    const int row = rows.tailBegin() + index;
    return row < rows.rowCount() ? row : -1;
}

int MenuAccessible::indexOfRow(int row) const {
    const MenuRows &rows = menu()->m_rows;
    const MenuRows::Slot slot = rows.slotOf(row);
    switch (slot.zone) {
    case MenuRows::Slot::Head:
        return row;
    case MenuRows::Slot::Section:
        return rows.headRows() + slot.index;
    case MenuRows::Slot::Tail:
        return rows.headRows() + rows.sectionSize() + row - rows.tailBegin();
    case MenuRows::Slot::None:
        break;
    }
    return -1;
}

QAccessibleInterface *MenuAccessible::child(int index) const {
    const int row = rowOfChild(index);
    return row < 0 ? nullptr : rowInterface(row);
}

int MenuAccessible::indexOfChild(const QAccessibleInterface *child) const {
    const auto *row = dynamic_cast<const MenuRowAccessible *>(child);
    // A row of another menu could have a valid row number here too, so the parent is compared
    // before the number is used.
    if (!row || !row->isValid() || row->parent() != this)
        return -1;
    return indexOfRow(row->row());
}

QAccessibleInterface *MenuAccessible::childAt(int x, int y) const {
    Menu *m = menu();
    const MenuRows::Slot slot = m->slotAt(m->mapFromGlobal(QPoint(x, y)));
    const int row = m->m_rows.slotRow(slot);
    return row < 0 ? nullptr : rowInterface(row);
}

QAccessibleInterface *MenuAccessible::focusChild() const {
    const int row = menu()->m_rows.slotRow(menu()->m_rows.selected());
    return row < 0 ? nullptr : rowInterface(row);
}

QString MenuAccessible::text(QAccessible::Text t) const {
    const MenuRows &rows = menu()->m_rows;
    if (t == QAccessible::Description && !rows.filter().isEmpty())
        return Menu::tr("Filter %1: %n matches", nullptr, rows.matchCount()).arg(rows.filter());
    return QAccessibleWidget::text(t);
}

MenuRowAccessible *MenuAccessible::rowInterface(int row) const {
    if (const auto found = m_rows.constFind(row); found != m_rows.constEnd())
        return static_cast<MenuRowAccessible *>(QAccessible::accessibleInterface(*found));
    // A reader walking a long section keeps a bounded number of rows alive.
    if (m_rows.size() >= MenuRows::madeRowsKept)
        const_cast<MenuAccessible *>(this)->forgetRows();
    auto *made = new MenuRowAccessible(menu(), row);
    m_rows.insert(row, QAccessible::registerAccessibleInterface(made));
    return made;
}

void MenuAccessible::forgetRows() {
    // The hash is emptied first, so no lookup can find an id whose interface is being deleted.
    const QHash<int, QAccessible::Id> rows = std::exchange(m_rows, {});
    for (const QAccessible::Id id : rows)
        QAccessible::deleteAccessibleInterface(id);
}
