#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class Menu;
class MenuItem;
class MenuSection;

// What a Menu shows, without the widget: its items folded into rows (an item and
// the alternates that follow it, or one separator), the item each row shows for
// the modifier keys held, the fixed rows above and below the scrolled section,
// the typed filter over that section, the scroll position and the selection.
// The view hands it the row heights and the viewport's height, in pixels.
//
// Rows follow the items as they are appended; any other change rebuilds them when
// next asked for, so a rebuild that removes from the end and appends costs no pass.
// A MenuSection among the items gives rows whose items are made only when asked for
// and forgotten again once many have been made; those items belong to these rows, not
// to a copy of them.
class MenuRows {
public:
    // A place in the view: a fixed row at the top (index: its row), a position in the
    // section's list of rows, filtered or not (index: that position), or a fixed row at
    // the bottom (index: its row).
    struct Slot {
        enum Zone { None, Head, Section, Tail } zone = None;
        int index = -1;
        bool operator==(const Slot &) const = default;
    };

    // A row in view; y counts from the top of its zone (the fixed rows above, the
    // viewport, the fixed rows below). A section row may run past the viewport's bottom.
    struct RowInView {
        Slot slot;
        int row = -1;
        int y = 0;
        int height = 0;
    };

    // The items appended one by one, in order, alternates and separators included; the
    // menu owns them.
    const QList<MenuItem *> &items() const { return m_items; }
    void append(MenuItem *item);
    // Removes the appended item at index (counted among all items) and returns it;
    // nullptr when out of range or in the section.
    MenuItem *takeAt(int index);

    // Every item, the section's included: their number, the one at index (made when
    // needed, or nullptr), and the index of one of them.
    int itemCount() const;
    MenuItem *itemAt(int index) const;
    int indexOf(const MenuItem *item) const;
    // The section goes after the items appended so far, before those appended later;
    // the items made of it get owner as their menu.
    void setSection(std::shared_ptr<MenuSection> section, Menu *owner);
    bool hasSection() const { return bool(m_section); }
    // The index of its first item and its number of items.
    int sectionBegin() const { return m_sectionAt; }
    int sectionItemCount() const;
    // Removes the section and hands back the items made of it, for the menu to delete.
    QList<MenuItem *> takeSection();
    // The items made of the section now.
    QList<MenuItem *> madeItems() const;
    // Made rows kept before older ones are forgotten.
    static constexpr int madeRowsKept = 1024;
    // An item's alternate flag changed: it folds differently.
    void invalidate();
    // The first head and the last tail items are fixed; the ones between are the section.
    void setFixedItems(int head, int tail);

    uint32_t modifiers() const { return m_modifiers; }
    // Returns whether the mask changed.
    bool setModifiers(uint32_t mask);
    // Of the row's item and its alternates, the first alternate whose mask is the one
    // held, else the item.
    MenuItem *shownItem(int row) const;
    // The row's item itself, whatever keys are held.
    MenuItem *rowItem(int row) const;
    // For an item of these rows.
    bool isShown(const MenuItem *item) const;
    int rowOf(const MenuItem *item) const;

    int rowCount() const;
    bool rowIsSeparator(int row) const;
    // A row the keyboard and the pointer may select: no separator, its shown item enabled.
    bool rowSelectable(int row) const;
    // Rows [0, headRows) are fixed at the top, [headRows, tailBegin) are the section and
    // [tailBegin, rowCount) are fixed at the bottom, with the separator closing the section.
    int headRows() const;
    int tailBegin() const;
    // The section's rows in view order: all of them, or the filter's matches.
    int sectionSize() const;
    int sectionRow(int position) const;
    int slotRow(const Slot &slot) const;
    // Where a row is now: its fixed slot, its position among the section's rows in view
    // order, or None when the filter hides it.
    Slot slotOf(int row) const;

    // Typing filters the section by title, ignoring case; a new filter scrolls to the top
    // and selects the first match, so Enter opens it.
    QString filter() const { return m_filter; }
    void setFilter(const QString &text);
    // Matches the filter anew after the rows changed.
    void refilter();
    int matchCount() const { return int(m_matches.size()); }

    void setRowHeights(int item, int separator);
    int itemHeight() const { return m_itemHeight; }
    int headHeight() const;
    int tailHeight() const;
    int sectionHeight() const;
    // Clamps the scroll position to the new height.
    void setViewportHeight(int height);

    // The section position at the top of the viewport.
    int top() const { return m_top; }
    // The highest top that still fills the viewport.
    int maxTop() const;
    // Returns whether the view moved.
    bool scrollTo(int top);
    // Rows a page moves: one less than the viewport holds, so a row stays in sight.
    int pageRows() const;

    // Calls visit(const RowInView &) for each row in view, top to bottom: the fixed rows
    // above, the section's rows from the top while they start inside the viewport, the
    // fixed rows below.
    template <typename Visit> void forEachRowInView(Visit &&visit) const;

    Slot selected() const { return m_selected; }
    // The index of the item on the selected row, or -1.
    int selectedItem() const;
    // Selects the slot and scrolls it into view.
    void select(const Slot &slot);
    // The row under the pointer, already in view: selected when selectable, else nothing
    // is. Returns whether the selection changed.
    bool hover(const Slot &slot);
    void clearSelection() { m_selected = {}; }
    // The next selectable row in menu order, wrapping around; step is 1 or -1.
    void moveSelection(int step);
    // A page down (1) or up (-1) within the section, the view moving with the selection.
    void page(int direction);
    // Home and End: the section's first or last selectable row, else the menu's.
    void selectFirst();
    void selectLast();
    // The first selectable section row from position from on, stepping by step.
    Slot firstSelectableInSection(int from, int step) const;

    // As the menu opens or closes: the alternates for mask, no filter, nothing selected,
    // at the top.
    void reset(uint32_t modifiers);

private:
    void ensureRows() const;
    bool inSection(int row) const;
    int sectionRowOf(int row) const { return row - m_rowsBefore; }
    // The index among the appended rows of a row that is not the section's.
    int appendedRow(int row) const;
    int rowsStartingBefore(int index) const;
    QString rowTitle(int row) const;
    const QList<MenuItem *> &madeRow(int sectionRow) const;
    int rowHeight(int row) const;
    int lastFullyVisible() const;
    Slot slotAfter(const Slot &from, int step) const;
    void appendToRows(MenuItem *item) const;
    int rowEnd(int row) const;
    int separatorsIn(int begin, int end) const;
    int spanHeight(int begin, int end) const;
    void ensureVisible(int position);
    void applyFilter(const QString &previous);

    QList<MenuItem *> m_items;
    // Row r holds the items [m_rowStart[r], m_rowStart[r + 1]).
    mutable QList<int> m_rowStart;
    mutable int m_separatorRows = 0;
    mutable bool m_rowsStale = false;
    mutable bool m_boundsStale = false;
    int m_head = 0;
    int m_tail = 0;
    mutable int m_headRows = 0, m_tailBegin = 0;

    std::shared_ptr<MenuSection> m_section;
    Menu *m_owner = nullptr;
    // The number of appended items before the section, and of their rows.
    int m_sectionAt = -1;
    mutable int m_rowsBefore = 0;
    mutable int m_sectionRows = 0, m_sectionItems = 0;
    mutable QHash<int, QList<MenuItem *>> m_made;

    uint32_t m_modifiers = 0;
    QString m_filter;
    QList<int> m_matches; // section rows matching the filter
    Slot m_selected;
    int m_top = 0;
    int m_itemHeight = 0, m_separatorHeight = 0, m_viewportHeight = 0;
};

template <typename Visit> void MenuRows::forEachRowInView(Visit &&visit) const {
    ensureRows();
    int y = 0;
    for (int r = 0; r < m_headRows; ++r) {
        visit(RowInView{{Slot::Head, r}, r, y, rowHeight(r)});
        y += rowHeight(r);
    }
    const int section = sectionSize();
    y = 0;
    for (int p = m_top; p < section && y < m_viewportHeight; ++p) {
        const int row = sectionRow(p);
        visit(RowInView{{Slot::Section, p}, row, y, rowHeight(row)});
        y += rowHeight(row);
    }
    y = 0;
    for (int r = m_tailBegin; r < rowCount(); ++r) {
        visit(RowInView{{Slot::Tail, r}, r, y, rowHeight(r)});
        y += rowHeight(r);
    }
}
