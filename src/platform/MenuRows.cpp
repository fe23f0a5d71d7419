/*
 * Folds a menu's items into numbered rows, splices in the rows of an optional section, and maps
 * those rows to the slots that scrolling, filtering and selection work with. Changes mostly just
 * set a flag: m_rowsStale for the folding, m_boundsStale for the section's counts and the limits
 * of the fixed rows, and ensureRows settles both when a reader needs them. Three numberings meet
 * here: menu rows, appended rows (without the section's) and positions in the scrolled list, which
 * differ from rows by the fixed head or by the filter. Section items are made through madeRow and
 * cached until too many rows are held.
 */
#include "platform/MenuRows.h"

#include "platform/MenuItem.h"
#include "platform/MenuSection.h"

#include <algorithm>
#include <utility>

// ---- the rows ------------------------------------------------------------------

void MenuRows::append(MenuItem *item) {
    // This index counts appended items only; indexOf adds the section's items.
    item->m_index = int(m_items.size());
    m_items.append(item);
    // With stale rows the last row start can't be relied on for folding, so the item waits for the
    // full pass in ensureRows.
    if (!m_rowsStale)
        appendToRows(item);
    m_boundsStale = true;
}

MenuItem *MenuRows::takeAt(int index) {
    // Turns an index among all items into one among the appended. With the section at 2 holding 5
    // items, indexes 2 to 6 are refused and 7 becomes 2.
    if (m_section && index >= m_sectionAt) {
        if (index < m_sectionAt + sectionItemCount())
            return nullptr;
        index -= sectionItemCount();
    }
    if (index < 0 || index >= m_items.size())
        return nullptr;
    MenuItem *item = m_items.at(index);
    // The last item opens its row or is an alternate folded into it. Only in the first case does
    // the row go too, with its separator count.
    if (index == m_items.size() - 1 && !m_rowsStale) {
        // From the end, as a rebuild removes: the rows follow without a full pass.
        if (m_rowStart.value(item->m_row, -1) == index) {
            if (item->isSeparator())
                --m_separatorRows;
            m_rowStart.removeLast();
        }
        m_items.removeLast();
    } else {
        m_items.removeAt(index);
        // Items behind the gap now have wrong indexes and row starts, which the full pass numbers
        // again.
        m_rowsStale = true;
    }
    // An item removed from above the section moves the section up by one.
    if (m_section && index < m_sectionAt)
        --m_sectionAt;
    m_boundsStale = true;
    item->m_index = -1;
    return item;
}

void MenuRows::setSection(std::shared_ptr<MenuSection> section, Menu *owner) {
    m_section = std::move(section);
    m_owner = owner;
    // The section stands at the current end, so the rows folded so far stay as they are. Only an
    // alternate appended right after it is affected, and appendToRows checks for that.
    m_sectionAt = m_section ? int(m_items.size()) : -1;
    m_boundsStale = true;
}

int MenuRows::sectionItemCount() const {
    ensureRows();
    return m_sectionItems;
}

// The made items are detached before they are handed over: a section row left in one would make
// indexOf and rowOf look for a section that is gone.
QList<MenuItem *> MenuRows::takeSection() {
    QList<MenuItem *> made = madeItems();
    for (MenuItem *item : std::as_const(made)) {
        item->m_menu = nullptr;
        item->m_sectionRow = -1;
    }
    m_made.clear();
    m_section.reset();
    m_sectionAt = -1;
    // The items after it now follow those before it, and may fold into them.
    m_rowsStale = true;
    m_boundsStale = true;
    return made;
}

QList<MenuItem *> MenuRows::madeItems() const {
    QList<MenuItem *> made;
    for (const QList<MenuItem *> &row : std::as_const(m_made))
        made += row;
    return made;
}

// Needs a section. The reference points into the hash, so use it before the next call, which may
// insert or erase rows.
const QList<MenuItem *> &MenuRows::madeRow(int sectionRow) const {
    auto it = m_made.constFind(sectionRow);
    if (it != m_made.cend())
        return *it;
    if (m_made.size() >= madeRowsKept) {
        // Forget all but the selected row: the rows in view are made again as they are
        // drawn. Deleted later, as something may still hold one for the event at hand.
        const int selected = slotRow(m_selected);
        // The hash is keyed by section row, not menu row, hence the conversion. With no selection
        // in the section, -1 matches no key and the whole cache is dropped.
        const int keep = selected >= 0 && inSection(selected) ? sectionRowOf(selected) : -1;
        for (auto row = m_made.begin(); row != m_made.end();) {
            if (row.key() == keep) {
                ++row;
                continue;
            }
            for (MenuItem *item : std::as_const(*row)) {
                item->m_menu = nullptr;
                item->m_sectionRow = -1;
                item->deleteLater();
            }
            row = m_made.erase(row);
        }
    }
    QList<MenuItem *> items = m_section->makeRow(sectionRow);
    for (MenuItem *item : std::as_const(items)) {
        item->m_sectionRow = sectionRow;
        item->m_menu = m_owner;
    }
    return *m_made.insert(sectionRow, std::move(items));
}

int MenuRows::itemCount() const {
    return int(m_items.size()) + (m_section ? sectionItemCount() : 0);
}

// With the section at 2, index 4 is section item 2; if that lies in a row whose first item is 1,
// the result is the row's second item. An index out of range gives nullptr.
MenuItem *MenuRows::itemAt(int index) const {
    if (m_section && index >= m_sectionAt) {
        const int local = index - m_sectionAt;
        if (local < sectionItemCount()) {
            const int row = m_section->rowOfItem(local);
            return madeRow(row).value(local - m_section->firstItemOfRow(row));
        }
        index -= sectionItemCount();
    }
    return m_items.value(index);
}

int MenuRows::indexOf(const MenuItem *item) const {
    // A made item keeps its section row until it is forgotten, so its list is still cached and the
    // search by pointer finds it.
    if (item->m_sectionRow >= 0) {
        const QList<MenuItem *> &row = madeRow(item->m_sectionRow);
        return m_sectionAt + m_section->firstItemOfRow(item->m_sectionRow) +
               int(row.indexOf(const_cast<MenuItem *>(item)));
    }
    if (m_section && item->m_index >= m_sectionAt)
        return item->m_index + sectionItemCount();
    return item->m_index;
}

void MenuRows::invalidate() {
    m_rowsStale = true;
    m_boundsStale = true;
}

void MenuRows::setFixedItems(int head, int tail) {
    // The upper limit is applied in ensureRows, because more items may be appended after this
    // call.
    m_head = qMax(0, head);
    m_tail = qMax(0, tail);
    m_boundsStale = true;
}

void MenuRows::appendToRows(MenuItem *item) const {
    // An alternate folds into the item above it, unless that is a separator or an
    // alternate itself, or the section stands between them.
    const bool afterSection = m_section && item->m_index == m_sectionAt;
    // The test looks at the first item of the last row, not at the item directly above. For an
    // item followed by two alternates, m_rowStart stays [0] and both alternates get row 0. An
    // alternate that opens a row takes no others in.
    if (item->isAlternate() && !item->isSeparator() && !m_rowStart.isEmpty() && !afterSection) {
        const MenuItem *base = m_items.at(m_rowStart.last());
        if (!base->isSeparator() && !base->isAlternate()) {
            item->m_row = int(m_rowStart.size()) - 1;
            return;
        }
    }
    m_rowStart.append(item->m_index);
    item->m_row = int(m_rowStart.size()) - 1;
    if (item->isSeparator())
        ++m_separatorRows;
}

void MenuRows::ensureRows() const {
    if (m_rowsStale) {
        m_rowsStale = false;
        m_rowStart.clear();
        m_separatorRows = 0;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            m_items.at(i)->m_index = int(i);
            appendToRows(m_items.at(i));
        }
    }
    if (!m_boundsStale)
        return;
    // Cleared before the work, because itemCount and rowIsSeparator below call back into this
    // method and would recurse without end. For the same reason the section's counts and
    // m_rowsBefore are set before those calls.
    m_boundsStale = false;
    m_sectionRows = m_section ? m_section->rowCount() : 0;
    m_sectionItems = m_section ? m_section->itemCount() : 0;
    // Row starts rise, so a binary search counts the rows above the section: starts [0, 2, 3] with
    // the section at 3 give 2.
    m_rowsBefore = m_section
                       ? int(std::lower_bound(m_rowStart.begin(), m_rowStart.end(), m_sectionAt) -
                             m_rowStart.begin())
                       : int(m_rowStart.size());
    const int n = itemCount();
    const int head = qMin(m_head, n);
    // The head is served first: of 5 items with a head of 4 and a tail of 3, the tail gets 1.
    const int tail = qMin(m_tail, n - head);
    m_headRows = rowsStartingBefore(head);
    // For six items in a row each, a head of 2 and a tail of 1 give 2 and 5; if row 4 is a
    // separator, the tail then begins at 4.
    m_tailBegin = qMax(rowsStartingBefore(n - tail), m_headRows);
    // The separator closing the section stays with the fixed rows below it.
    if (m_tailBegin > m_headRows && rowIsSeparator(m_tailBegin - 1))
        --m_tailBegin;
}

// Counts the rows whose first item lies before index, so a row folded across that limit counts as
// before it. Called from within ensureRows, it reads the fields just set there.
int MenuRows::rowsStartingBefore(int index) const {
    auto appendedBefore = [&](int appended) {
        return int(std::lower_bound(m_rowStart.begin(), m_rowStart.end(), appended) -
                   m_rowStart.begin());
    };
    if (!m_section || index <= m_sectionAt)
        return appendedBefore(index);
    const int local = index - m_sectionAt;
    // Asks for the row of the last item before the limit: with two items to a row and local 3,
    // item 2 is in row 1, so 2 rows count. Local 0 has no such item.
    if (local <= m_sectionItems)
        return m_rowsBefore + (local == 0 ? 0 : m_section->rowOfItem(local - 1) + 1);
    return appendedBefore(index - m_sectionItems) + m_sectionRows;
}

// Reads cached counts without refreshing them, so ensureRows must have run before.
bool MenuRows::inSection(int row) const {
    return m_section && row >= m_rowsBefore && row < m_rowsBefore + m_sectionRows;
}

// Not for a row of the section, which would come out as the number of some other row.
int MenuRows::appendedRow(int row) const {
    return row < m_rowsBefore ? row : row - m_sectionRows;
}

int MenuRows::rowCount() const {
    ensureRows();
    return int(m_rowStart.size()) + m_sectionRows;
}

// Takes an appended row, not a menu row; the last one ends with the items.
int MenuRows::rowEnd(int row) const {
    return row + 1 < m_rowStart.size() ? m_rowStart.at(row + 1) : int(m_items.size());
}

int MenuRows::headRows() const {
    ensureRows();
    return m_headRows;
}

int MenuRows::tailBegin() const {
    ensureRows();
    return m_tailBegin;
}

// The folding doesn't depend on the keys held, so no rows go stale; shownItem compares the mask at
// each call.
bool MenuRows::setModifiers(uint32_t mask) {
    return std::exchange(m_modifiers, mask) != mask;
}

// The masks must be equal, not just overlap: an alternate for mask 1 is not shown while 3 is held.
// The row must exist, as the lists are read without a range check.
MenuItem *MenuRows::shownItem(int row) const {
    ensureRows();
    if (inSection(row)) {
        const QList<MenuItem *> &items = madeRow(sectionRowOf(row));
        for (qsizetype k = 1; k < items.size(); ++k) {
            if (items.at(k)->modifierMask() == m_modifiers)
                return items.at(k);
        }
        return items.at(0);
    }
    const int appended = appendedRow(row);
    const int start = m_rowStart.at(appended);
    const int end = rowEnd(appended);
    for (int k = start + 1; k < end; ++k) {
        if (m_items.at(k)->modifierMask() == m_modifiers)
            return m_items.at(k);
    }
    return m_items.at(start);
}

MenuItem *MenuRows::rowItem(int row) const {
    ensureRows();
    if (inSection(row))
        return madeRow(sectionRowOf(row)).at(0);
    return m_items.at(m_rowStart.at(appendedRow(row)));
}

bool MenuRows::isShown(const MenuItem *item) const {
    return shownItem(rowOf(item)) == item;
}

int MenuRows::rowOf(const MenuItem *item) const {
    ensureRows();
    if (item->m_sectionRow >= 0)
        return m_rowsBefore + item->m_sectionRow;
    // With 3 rows before a section of 10, appended row 3 is menu row 13, while the section's own
    // row 0 is menu row 3.
    return item->m_row < m_rowsBefore ? item->m_row : item->m_row + m_sectionRows;
}

// The section answers for itself, so measuring or filtering a long one makes no items.
bool MenuRows::rowIsSeparator(int row) const {
    ensureRows();
    if (inSection(row))
        return m_section->rowIsSeparator(sectionRowOf(row));
    return m_items.at(m_rowStart.at(appendedRow(row)))->isSeparator();
}

// An appended row gives the title of its first item, whatever alternate is shown, so its match
// doesn't change with the keys held. Doesn't refresh the rows; applyFilter does that first.
QString MenuRows::rowTitle(int row) const {
    if (inSection(row))
        return m_section->rowTitle(sectionRowOf(row));
    return m_items.at(m_rowStart.at(appendedRow(row)))->title();
}

bool MenuRows::rowSelectable(int row) const {
    // The range comes first, as slotRow gives -1 for an empty slot and the later calls read lists
    // by index. A section row that gets past this line has its items made.
    if (row < 0 || row >= rowCount() || rowIsSeparator(row))
        return false;
    return shownItem(row)->isItemEnabled();
}

int MenuRows::sectionSize() const {
    ensureRows();
    // The filter's text decides, not the number of matches: a filter that matches nothing gives an
    // empty section, not the full one.
    return m_filter.isEmpty() ? m_tailBegin - m_headRows : int(m_matches.size());
}

int MenuRows::sectionRow(int position) const {
    ensureRows();
    return m_filter.isEmpty() ? m_headRows + position : m_matches.at(position);
}

// Fixed slots carry their row and are returned unchecked, so one kept from before a rebuild may
// lie past the end. Section positions are checked, since a filter can shorten the list under them.
int MenuRows::slotRow(const Slot &slot) const {
    switch (slot.zone) {
    case Slot::Head:
    case Slot::Tail:
        return slot.index;
    case Slot::Section:
        return slot.index >= 0 && slot.index < sectionSize() ? sectionRow(slot.index) : -1;
    case Slot::None:
        break;
    }
    return -1;
}

// The reverse of slotRow. With the filter's matches at rows 4, 7 and 9, row 7 is section position
// 1 and row 5 has no slot.
MenuRows::Slot MenuRows::slotOf(int row) const {
    ensureRows();
    if (row < 0 || row >= rowCount())
        return {};
    if (row < m_headRows)
        return {Slot::Head, row};
    if (row >= m_tailBegin)
        return {Slot::Tail, row};
    if (m_filter.isEmpty())
        return {Slot::Section, row - m_headRows};
    // The matches are in row order.
    const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), row);
    if (at == m_matches.end() || *at != row)
        return {};
    return {Slot::Section, int(at - m_matches.begin())};
}

// ---- the filter ----------------------------------------------------------------

void MenuRows::setFilter(const QString &text) {
    if (text == m_filter)
        return;
    // The old text goes along so that applyFilter can tell whether the new one extends it.
    const QString previous = std::exchange(m_filter, text);
    applyFilter(previous);
    m_top = 0;
    m_selected = m_filter.isEmpty() ? Slot{} : firstSelectableInSection(0, 1);
}

void MenuRows::refilter() {
    // An empty previous text forces a full scan: the row numbers in the old matches may now mean
    // other rows.
    applyFilter(QString());
}

void MenuRows::applyFilter(const QString &previous) {
    if (m_filter.isEmpty()) {
        m_matches.clear();
        return;
    }
    ensureRows();
    QList<int> candidates;
    // A longer filter only narrows the rows the shorter one matched.
    const bool narrows = !previous.isEmpty() && m_filter.startsWith(previous);
    if (narrows)
        candidates = std::move(m_matches);
    // Moving from the list leaves its content unspecified, so it is cleared in either case.
    m_matches.clear();
    // Both loops below offer rows in rising order, which the binary search in slotOf relies on.
    auto consider = [&](int row) {
        if (rowIsSeparator(row))
            return;
        if (rowTitle(row).contains(m_filter, Qt::CaseInsensitive))
            m_matches.append(row);
    };
    if (narrows) {
        for (int row : std::as_const(candidates))
            consider(row);
    } else {
        for (int row = m_headRows; row < m_tailBegin; ++row)
            consider(row);
    }
}

// ---- heights and scrolling -----------------------------------------------------

void MenuRows::setRowHeights(int item, int separator) {
    m_itemHeight = item;
    m_separatorHeight = separator;
}

int MenuRows::rowHeight(int row) const {
    return rowIsSeparator(row) ? m_separatorHeight : m_itemHeight;
}

int MenuRows::separatorsIn(int begin, int end) const {
    int separators = 0;
    for (int r = begin; r < end; ++r)
        separators += rowIsSeparator(r) ? 1 : 0;
    return separators;
}

// With heights 20 and 8, five rows of which one is a separator take 8 + 4 * 20 = 88.
int MenuRows::spanHeight(int begin, int end) const {
    const int separators = separatorsIn(begin, end);
    return separators * m_separatorHeight + (end - begin - separators) * m_itemHeight;
}

int MenuRows::headHeight() const {
    ensureRows();
    return spanHeight(0, m_headRows);
}

int MenuRows::tailHeight() const {
    ensureRows();
    return spanHeight(m_tailBegin, rowCount());
}

int MenuRows::sectionHeight() const {
    ensureRows();
    // The filter leaves separators out, so the matches share one height.
    if (!m_filter.isEmpty())
        return int(m_matches.size()) * m_itemHeight;
    // Counted from the few fixed rows, not the many in the section.
    const int all = m_separatorRows + (m_section ? m_section->separatorsIn(0, m_sectionRows) : 0);
    // Of 4 separators in the menu, one fixed above and one below leave 2; a section of 30 rows
    // with heights 20 and 9 is then 2 * 9 + 28 * 20 = 578.
    const int separators =
        all - separatorsIn(0, m_headRows) - separatorsIn(m_tailBegin, rowCount());
    const int rows = sectionSize();
    return separators * m_separatorHeight + (rows - separators) * m_itemHeight;
}

void MenuRows::setViewportHeight(int height) {
    // Stored before clamping, because maxTop measures against it.
    m_viewportHeight = height;
    m_top = qBound(0, m_top, maxTop());
}

// Fills the viewport from the last row upwards. With 10 rows of 20 and a viewport of 70, three
// rows fit and the result is 7.
int MenuRows::maxTop() const {
    int used = 0;
    int p = sectionSize();
    while (p > 0) {
        const int h = rowHeight(sectionRow(p - 1));
        if (used + h > m_viewportHeight)
            break;
        used += h;
        --p;
    }
    return p;
}

bool MenuRows::scrollTo(int top) {
    top = qBound(0, top, maxTop());
    return std::exchange(m_top, top) != top;
}

// With the top at 2, rows of 20 and a viewport of 50, rows 2 and 3 fit and the result is 3. If the
// top row itself doesn't fit, the result is one less than m_top.
int MenuRows::lastFullyVisible() const {
    const int section = sectionSize();
    int used = 0;
    int p = m_top;
    for (; p < section; ++p) {
        used += rowHeight(sectionRow(p));
        if (used > m_viewportHeight)
            break;
    }
    return p - 1;
}

void MenuRows::ensureVisible(int position) {
    if (position < m_top) {
        scrollTo(position);
        return;
    }
    // Far below the top it cannot be in view: no need to measure the rows up to it.
    const int fit = m_viewportHeight / qMax(1, m_separatorHeight) + 1;
    // The limit takes separators as the shortest rows: a viewport of 100 and separators of 10 give
    // 11, and a position further below the top goes straight to scrolling.
    if (position - m_top <= fit && position <= lastFullyVisible())
        return;
    // Scroll so the row is the last one that fits.
    int used = rowHeight(sectionRow(position));
    int top = position;
    // For position 9 with rows of 20 and a viewport of 70, rows 8 and 7 still fit above it, so the
    // top becomes 7.
    while (top > 0 && used + rowHeight(sectionRow(top - 1)) <= m_viewportHeight) {
        --top;
        used += rowHeight(sectionRow(top));
    }
    scrollTo(top);
}

int MenuRows::pageRows() const {
    // A viewport of 100 with rows of 20 gives 4. The outer minimum keeps a page moving in a tiny
    // viewport, the inner one avoids dividing by zero before heights are set.
    return qMax(1, m_viewportHeight / qMax(1, m_itemHeight) - 1);
}

// ---- the selection -------------------------------------------------------------

int MenuRows::selectedItem() const {
    const int row = slotRow(m_selected);
    // The row is checked again because slotRow passes fixed slots through unchecked. The index is
    // that of the shown item, so it changes with the keys held.
    return row >= 0 && row < rowCount() ? indexOf(shownItem(row)) : -1;
}

void MenuRows::select(const Slot &slot) {
    // Selecting the same slot again doesn't scroll back to it, even if the view has moved away.
    if (slot == m_selected)
        return;
    m_selected = slot;
    if (slot.zone == Slot::Section)
        ensureVisible(slot.index);
}

// Unlike select this doesn't scroll, so a row cut off at the viewport's edge doesn't move under
// the pointer.
bool MenuRows::hover(const Slot &slot) {
    const Slot next = rowSelectable(slotRow(slot)) ? slot : Slot{};
    return std::exchange(m_selected, next) != next;
}

void MenuRows::moveSelection(int step) {
    const Slot next = slotAfter(m_selected, step);
    // With nothing selectable the present selection stays, where select would clear it.
    if (next.zone != Slot::None)
        select(next);
}

void MenuRows::page(int direction) {
    const int section = sectionSize();
    if (section == 0)
        return;
    Slot target;
    // Without a selection in the section, paging only picks a row at the edge of the view: the top
    // one going down, the last full one going up.
    if (m_selected.zone != Slot::Section) {
        target = direction > 0 ? firstSelectableInSection(m_top, 1)
                               : firstSelectableInSection(lastFullyVisible(), -1);
    } else {
        // From position 3 with a page of 4 in a section of 6, the aim is 5, not 7. If the rows
        // from there on can't be selected, the search turns back towards the start.
        const int aim = qBound(0, m_selected.index + direction * pageRows(), section - 1);
        target = firstSelectableInSection(aim, direction);
        if (target.zone == Slot::None)
            target = firstSelectableInSection(aim, -direction);
    }
    if (target.zone == Slot::None)
        return;
    // The page moves with the selection, as far as the section goes.
    if (m_selected.zone == Slot::Section)
        scrollTo(m_top + target.index - m_selected.index);
    // Comes after the scroll, which needs the old selection to know how far to move; selecting
    // then corrects the view if the row is still out of sight.
    select(target);
}

void MenuRows::selectFirst() {
    Slot target = firstSelectableInSection(0, 1);
    // An empty or unselectable section falls back to the fixed rows, searched from the menu's
    // start. If those fail too, the empty slot clears the selection.
    if (target.zone == Slot::None)
        target = slotAfter({}, 1);
    select(target);
}

void MenuRows::selectLast() {
    Slot target = firstSelectableInSection(sectionSize() - 1, -1);
    if (target.zone == Slot::None)
        target = slotAfter({}, -1);
    select(target);
}

MenuRows::Slot MenuRows::slotAfter(const Slot &from, int step) const {
    // The slots in menu order: fixed rows above, the section, fixed rows below.
    ensureRows();
    const int section = sectionSize();
    const int below = rowCount() - m_tailBegin;
    const int count = m_headRows + section + below;
    if (count == 0)
        return {};
    // Takes a place in the joined list and hides the member of the same name, which takes a row.
    // With 2 head rows, 5 matches and the tail at row 40, place 7 is row 40.
    auto slotOf = [&](int linear) -> Slot {
        if (linear < m_headRows)
            return {Slot::Head, linear};
        if (linear < m_headRows + section)
            return {Slot::Section, linear - m_headRows};
        return {Slot::Tail, m_tailBegin + linear - m_headRows - section};
    };
    // With no selection the walk starts just outside the list, so the first step lands on its
    // first or last place.
    int linear = step > 0 ? -1 : count;
    if (from.zone == Slot::Head)
        linear = from.index;
    else if (from.zone == Slot::Section)
        linear = m_headRows + from.index;
    else if (from.zone == Slot::Tail)
        linear = m_headRows + section + from.index - m_tailBegin;
    for (int i = 0; i < count; ++i) {
        // Added twice because the remainder of a negative number is negative: from 0 back by 1 in
        // a list of 5, -1 becomes 4. After count steps the walk has come round to its start, so a
        // sole selectable row finds itself.
        linear = ((linear + step) % count + count) % count;
        const Slot slot = slotOf(linear);
        if (rowSelectable(slotRow(slot)))
            return slot;
    }
    return {};
}

MenuRows::Slot MenuRows::firstSelectableInSection(int from, int step) const {
    const int section = sectionSize();
    // A start outside the section is pulled in: 9 in a section of 6 begins at 5. The search stops
    // at the ends and doesn't wrap.
    for (int p = qBound(0, from, section - 1); p >= 0 && p < section; p += step) {
        if (rowSelectable(sectionRow(p)))
            return {Slot::Section, p};
    }
    return {};
}

// Items, folded rows and heights are kept, so opening the menu again needs no new pass over them.
void MenuRows::reset(uint32_t modifiers) {
    m_modifiers = modifiers;
    m_filter.clear();
    m_matches.clear();
    m_selected = {};
    m_top = 0;
}
