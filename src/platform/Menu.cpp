#include "platform/Menu.h"

#include "platform/Images.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

// Off unless asked for (QT_LOGGING_RULES="vesk.menu.debug=true"): the rows in view and
// the item chosen, for the desktop tests.
Q_LOGGING_CATEGORY(lcMenu, "vesk.menu", QtWarningMsg)

namespace {

constexpr int scrollIntervalMs = 50;
constexpr int wheelRows = 3;

// Room in the icon column for a row's badge and image side by side.
class MenuStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        if (metric == PM_SmallIconSize)
            return 2 * Images::iconSize + 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle *menuStyle() {
    static QStyle *style = new MenuStyle; // shared by every menu, for the whole run
    return style;
}

bool isTypedText(const QString &text) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

QString Menu::rowText(const QString &title) {
    // The style reads "&" as a mnemonic marker and a tab as the start of a shortcut text.
    QString text = title;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

Menu::Menu(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setStyle(menuStyle());
    setAttribute(Qt::WA_X11NetWmWindowTypePopupMenu);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

Menu::~Menu() {
    deleteRemovedItems();
    for (MenuItem *item : std::as_const(m_items)) {
        item->m_menu = nullptr;
        delete item;
    }
}

// ---- the items ---------------------------------------------------------------

void Menu::addItem(MenuItem *item) {
    if (!item || item->m_menu)
        return;
    item->m_menu = this;
    item->m_index = int(m_items.size());
    m_items.append(item);
    if (!m_rowsStale)
        appendToRows(item);
    itemsChanged();
}

MenuItem *Menu::addItemWithTitle(const QString &title, const QByteArray &action) {
    auto *item = new MenuItem(title, action);
    addItem(item);
    return item;
}

void Menu::removeItemAtIndex(int index) {
    if (index < 0 || index >= m_items.size())
        return;
    MenuItem *item = m_items.at(index);
    if (index == m_items.size() - 1 && !m_rowsStale) {
        // From the end, as a rebuild removes: the rows follow without a full pass.
        const int row = item->m_row;
        if (m_rowStart.value(row, -1) == index) {
            if (item->isSeparator())
                --m_separatorRows;
            m_rowStart.removeLast();
        }
        m_items.removeLast();
    } else {
        m_items.removeAt(index);
        m_rowsStale = true;
    }
    item->m_menu = nullptr;
    item->m_index = -1;
    // One deferred deletion for a whole rebuild rather than a posted event per item.
    if (m_removed.isEmpty())
        QMetaObject::invokeMethod(this, &Menu::deleteRemovedItems, Qt::QueuedConnection);
    m_removed.append(item);
    itemsChanged();
}

void Menu::deleteRemovedItems() {
    const QList<MenuItem *> removed = std::exchange(m_removed, {});
    qDeleteAll(removed);
}

void Menu::setFixedItems(int head, int tail) {
    m_head = qMax(0, head);
    m_tail = qMax(0, tail);
    itemsChanged();
}

void Menu::appendToRows(MenuItem *item) const {
    // An alternate folds into the item above it, unless that is a separator or an
    // alternate itself.
    if (item->isAlternate() && !item->isSeparator() && !m_rowStart.isEmpty()) {
        const MenuItem *base = m_items.at(m_rowStart.last());
        if (!base->isSeparator() && !base->isAlternate()) {
            item->m_row = rowCount() - 1;
            return;
        }
    }
    m_rowStart.append(item->m_index);
    item->m_row = rowCount() - 1;
    if (item->isSeparator())
        ++m_separatorRows;
}

void Menu::ensureRows() const {
    if (!m_rowsStale)
        return;
    m_rowsStale = false;
    m_rowStart.clear();
    m_separatorRows = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        m_items.at(i)->m_index = int(i);
        appendToRows(m_items.at(i));
    }
}

void Menu::itemChanged(MenuItem *) {
    if (isVisible())
        update();
}

void Menu::structureChanged() {
    m_rowsStale = true;
    itemsChanged();
}

void Menu::itemsChanged() {
    // Closed, the view is laid out when it opens; open, once the change is complete.
    if (!isVisible() || m_relayoutQueued)
        return;
    m_relayoutQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_relayoutQueued = false;
            if (!isVisible())
                return;
            applyFilter(QString());
            m_selected = {};
            relayout();
            update();
        },
        Qt::QueuedConnection);
}

int Menu::rowEnd(int row) const {
    return row + 1 < rowCount() ? m_rowStart.at(row + 1) : int(m_items.size());
}

MenuItem *Menu::shownItemOfRow(int row) const {
    const int start = m_rowStart.at(row);
    MenuItem *base = m_items.at(start);
    const int end = rowEnd(row);
    for (int k = start + 1; k < end; ++k) {
        if (m_items.at(k)->modifierMask() == m_modifiers)
            return m_items.at(k);
    }
    return base;
}

bool Menu::isItemShown(const MenuItem *item) const {
    if (item->m_menu != this)
        return true;
    ensureRows();
    return shownItemOfRow(item->m_row) == item;
}

void Menu::showItemsForModifiers(uint32_t mask) {
    if (mask == m_modifiers)
        return;
    m_modifiers = mask;
    // Only the rows in view are painted again; their widths may have changed.
    if (isVisible()) {
        relayout();
        update();
    }
}

bool Menu::rowIsSeparator(int row) const {
    return m_items.at(m_rowStart.at(row))->isSeparator();
}

bool Menu::rowSelectable(int row) const {
    if (row < 0 || row >= rowCount() || rowIsSeparator(row))
        return false;
    return shownItemOfRow(row)->isItemEnabled();
}

// ---- fixed rows and the section ----------------------------------------------

void Menu::updateBounds() const {
    ensureRows();
    const int n = int(m_items.size());
    const int head = qMin(m_head, n);
    const int tail = qMin(m_tail, n - head);
    m_headRows =
        int(std::lower_bound(m_rowStart.begin(), m_rowStart.end(), head) - m_rowStart.begin());
    m_tailBegin =
        int(std::lower_bound(m_rowStart.begin(), m_rowStart.end(), n - tail) - m_rowStart.begin());
    m_tailBegin = qMax(m_tailBegin, m_headRows);
    // The separator closing the section stays with the fixed rows below it.
    if (m_tailBegin > m_headRows && rowIsSeparator(m_tailBegin - 1))
        --m_tailBegin;
}

int Menu::sectionSize() const {
    return m_filter.isEmpty() ? m_tailBegin - m_headRows : int(m_matches.size());
}

int Menu::sectionRow(int position) const {
    return m_filter.isEmpty() ? m_headRows + position : m_matches.at(position);
}

int Menu::sectionHeight() const {
    const Geometry &g = m_geometry;
    if (!m_filter.isEmpty())
        return int(m_matches.size()) * g.itemHeight;
    int separators = m_separatorRows;
    for (int r = 0; r < m_headRows; ++r)
        separators -= rowIsSeparator(r) ? 1 : 0;
    for (int r = m_tailBegin; r < rowCount(); ++r)
        separators -= rowIsSeparator(r) ? 1 : 0;
    const int rows = sectionSize();
    return separators * g.separatorHeight + (rows - separators) * g.itemHeight;
}

int Menu::rowHeight(int row) const {
    return rowIsSeparator(row) ? m_geometry.separatorHeight : m_geometry.itemHeight;
}

int Menu::slotRow(const Slot &slot) const {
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

Menu::Slot Menu::slotAfter(const Slot &from, int step) const {
    // The slots in menu order: fixed rows above, the section, fixed rows below.
    const int section = sectionSize();
    const int below = rowCount() - m_tailBegin;
    const int count = m_headRows + section + below;
    if (count == 0)
        return {};
    auto slotOf = [&](int linear) -> Slot {
        if (linear < m_headRows)
            return {Slot::Head, linear};
        if (linear < m_headRows + section)
            return {Slot::Section, linear - m_headRows};
        return {Slot::Tail, m_tailBegin + linear - m_headRows - section};
    };
    int linear = step > 0 ? -1 : count;
    if (from.zone == Slot::Head)
        linear = from.index;
    else if (from.zone == Slot::Section)
        linear = m_headRows + from.index;
    else if (from.zone == Slot::Tail)
        linear = m_headRows + section + from.index - m_tailBegin;
    for (int i = 0; i < count; ++i) {
        linear = ((linear + step) % count + count) % count;
        const Slot slot = slotOf(linear);
        if (rowSelectable(slotRow(slot)))
            return slot;
    }
    return {};
}

Menu::Slot Menu::firstSelectableInSection(int from, int step) const {
    const int section = sectionSize();
    for (int p = qBound(0, from, section - 1); p >= 0 && p < section; p += step) {
        if (rowSelectable(sectionRow(p)))
            return {Slot::Section, p};
    }
    return {};
}

// ---- filter --------------------------------------------------------------------

void Menu::setFilterText(const QString &text) {
    if (text == m_filter)
        return;
    const QString previous = std::exchange(m_filter, text);
    updateBounds();
    applyFilter(previous);
    m_top = 0;
    // Enter opens the first match.
    m_selected = m_filter.isEmpty() ? Slot{} : firstSelectableInSection(0, 1);
    if (isVisible()) {
        relayout();
        update();
    }
}

void Menu::applyFilter(const QString &previous) {
    if (m_filter.isEmpty()) {
        m_matches.clear();
        return;
    }
    updateBounds();
    QList<int> candidates;
    // A longer filter only narrows the rows the shorter one matched.
    const bool narrows = !previous.isEmpty() && m_filter.startsWith(previous);
    if (narrows)
        candidates = std::move(m_matches);
    m_matches.clear();
    auto consider = [&](int row) {
        if (rowIsSeparator(row))
            return;
        const MenuItem *base = m_items.at(m_rowStart.at(row));
        if (base->title().contains(m_filter, Qt::CaseInsensitive))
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

// ---- geometry ------------------------------------------------------------------

void Menu::calibrate() {
    if (m_calibrated)
        return;
    m_calibrated = true;
    Geometry &g = m_geometry;
    QStyle *s = style();
    g.frame = s->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    g.hmargin = s->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this);
    g.vmargin = s->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
    g.scrollerHeight = qMax(s->pixelMetric(QStyle::PM_MenuScrollerHeight, nullptr, this), 10);
    g.iconWidth = s->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 4;
    // Rows as tall as a QMenu in the same style makes them, so the menu looks as before.
    QMenu probe;
    probe.setStyle(s);
    probe.setFont(font());
    QPixmap pixmap(Images::iconSize, Images::iconSize);
    pixmap.fill(Qt::transparent);
    QAction *withIcon = probe.addAction(QIcon(pixmap), QStringLiteral("Xg"));
    QAction *plain = probe.addAction(QStringLiteral("Xg"));
    QAction *separator = probe.addSeparator();
    g.itemHeight =
        qMax(probe.actionGeometry(withIcon).height(), probe.actionGeometry(plain).height());
    g.separatorHeight = probe.actionGeometry(separator).height();
    if (g.itemHeight <= 0)
        g.itemHeight = fontMetrics().height() + 6;
    if (g.separatorHeight <= 0)
        g.separatorHeight = 5;
}

int Menu::rowWidth(int row) const {
    if (rowIsSeparator(row))
        return 0;
    const MenuItem *item = shownItemOfRow(row);
    QStyleOptionMenuItem option;
    option.initFrom(this);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.maxIconWidth = m_geometry.iconWidth;
    option.text = rowText(item->title());
    option.icon = item->icon();
    option.font = font();
    option.fontMetrics = fontMetrics();
    const QSize text(option.fontMetrics.horizontalAdvance(option.text),
                     qMax(option.fontMetrics.height(), Images::iconSize));
    return style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, this).width();
}

QSize Menu::sizeHint() const {
    return size();
}

void Menu::relayout() {
    updateBounds();
    calibrate();
    const Geometry &g = m_geometry;
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);

    int y = g.frame + g.vmargin;
    for (int r = 0; r < m_headRows; ++r)
        y += rowHeight(r);
    m_filterRect = QRect();
    if (!m_filter.isEmpty()) {
        m_filterRect = QRect(0, y, 0, g.itemHeight);
        y += g.itemHeight;
    }
    int below = g.frame + g.vmargin;
    for (int r = m_tailBegin; r < rowCount(); ++r)
        below += rowHeight(r);
    const int content = sectionHeight();
    const int limit = qMin(available.height(), m_heightLimit);
    m_scrolls = y + content + below > limit;
    int viewport = content;
    if (m_scrolls) {
        // Whole rows where the section has no separators, so none is cut at the bottom.
        const int room = limit - y - below - 2 * g.scrollerHeight;
        viewport = qMax(g.itemHeight, room / g.itemHeight * g.itemHeight);
    }
    m_upRect = m_scrolls ? QRect(0, y, 0, g.scrollerHeight) : QRect();
    if (m_scrolls)
        y += g.scrollerHeight;
    m_viewport = QRect(0, y, 0, viewport);
    y += viewport;
    m_downRect = m_scrolls ? QRect(0, y, 0, g.scrollerHeight) : QRect();
    if (m_scrolls)
        y += g.scrollerHeight;
    m_tailTop = y;
    const int height = y + below;
    m_top = qBound(0, m_top, maxTop());

    // As wide as the widest row seen since the menu opened: the fixed rows and the rows
    // in view, never every row of the section.
    int widest = m_widest;
    for (int r = 0; r < m_headRows; ++r)
        widest = qMax(widest, rowWidth(r));
    for (int r = m_tailBegin; r < rowCount(); ++r)
        widest = qMax(widest, rowWidth(r));
    const int section = sectionSize();
    for (int p = m_top, used = 0; p < section && used < viewport; ++p) {
        const int row = sectionRow(p);
        widest = qMax(widest, rowWidth(row));
        used += rowHeight(row);
    }
    if (!m_filter.isEmpty())
        widest = qMax(widest, fontMetrics().horizontalAdvance(m_filter + QStringLiteral(" 00000")) +
                                  m_geometry.iconWidth + 16);
    m_widest = widest;
    const int inner = 2 * (g.frame + g.hmargin);
    const int width = qMin(widest + inner, available.width());
    const int rowWidth = width - inner;
    for (QRect *rect : {&m_filterRect, &m_upRect, &m_viewport, &m_downRect}) {
        if (!rect->isNull() || rect == &m_viewport) {
            rect->setX(g.frame + g.hmargin);
            rect->setWidth(rowWidth);
        }
    }

    // Placed at the point it opened at, kept on the screen; opened above the point,
    // it keeps its bottom there when it grows or shrinks.
    QRect frame = geometry();
    frame.setSize(QSize(width, qMin(height, limit)));
    if (m_openedAbove >= 0)
        frame.moveBottom(m_openedAbove - 1);
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    if (frame != geometry())
        setGeometry(frame);
}

int Menu::maxTop() const {
    const int section = sectionSize();
    int used = 0;
    int p = section;
    while (p > 0) {
        const int h = rowHeight(sectionRow(p - 1));
        if (used + h > viewportHeight())
            break;
        used += h;
        --p;
    }
    return p;
}

void Menu::scrollTo(int top) {
    top = qBound(0, top, maxTop());
    if (top == m_top)
        return;
    m_top = top;
    relayout();
    update();
}

void Menu::scrollBy(int rows) {
    scrollTo(m_top + rows);
}

int Menu::lastFullyVisible() const {
    const int section = sectionSize();
    int used = 0;
    int p = m_top;
    for (; p < section; ++p) {
        used += rowHeight(sectionRow(p));
        if (used > viewportHeight())
            break;
    }
    return p - 1;
}

void Menu::ensureVisible(int position) {
    if (position < m_top) {
        scrollTo(position);
        return;
    }
    const int fit = viewportHeight() / qMax(1, m_geometry.separatorHeight) + 1;
    if (position - m_top <= fit && position <= lastFullyVisible())
        return;
    // Scroll so the row is the last one that fits.
    int used = rowHeight(sectionRow(position));
    int top = position;
    while (top > 0 && used + rowHeight(sectionRow(top - 1)) <= viewportHeight()) {
        --top;
        used += rowHeight(sectionRow(top));
    }
    scrollTo(top);
}

int Menu::pageRows() const {
    return qMax(1, viewportHeight() / qMax(1, m_geometry.itemHeight) - 1);
}

// ---- selection and choosing ----------------------------------------------------

void Menu::select(const Slot &slot) {
    if (slot == m_selected)
        return;
    m_selected = slot;
    if (slot.zone == Slot::Section)
        ensureVisible(slot.index);
    update();
}

void Menu::moveSelection(int step) {
    const Slot next = slotAfter(m_selected, step);
    if (next.zone != Slot::None)
        select(next);
}

void Menu::page(int direction) {
    const int section = sectionSize();
    if (section == 0)
        return;
    Slot target;
    if (m_selected.zone != Slot::Section) {
        target = direction > 0 ? firstSelectableInSection(m_top, 1)
                               : firstSelectableInSection(lastFullyVisible(), -1);
    } else {
        const int aim = qBound(0, m_selected.index + direction * pageRows(), section - 1);
        target = firstSelectableInSection(aim, direction);
        if (target.zone == Slot::None)
            target = firstSelectableInSection(aim, -direction);
    }
    if (target.zone == Slot::None)
        return;
    // The page moves with the selection, as far as the section goes.
    if (m_selected.zone == Slot::Section)
        scrollBy(target.index - m_selected.index);
    select(target);
}

void Menu::choose(const Slot &slot) {
    const int row = slotRow(slot);
    if (!rowSelectable(row))
        return;
    QPointer<MenuItem> item = shownItemOfRow(row);
    qCDebug(lcMenu).noquote() << "chose"
                              << QString::fromLatin1(item->actionName()) + ':' +
                                     QString::number(item->tag())
                              << item->title();
    // Closed first, as a menu does, so the command runs with the menu gone.
    hide();
    if (item)
        item->send();
}

int Menu::selectedItem() const {
    const int row = slotRow(m_selected);
    return row >= 0 && row < rowCount() ? shownItemOfRow(row)->m_index : -1;
}

// ---- what is where -------------------------------------------------------------

Menu::Slot Menu::slotAt(const QPoint &pos) const {
    const Geometry &g = m_geometry;
    if (pos.x() < g.frame || pos.x() >= width() - g.frame)
        return {};
    int y = g.frame + g.vmargin;
    for (int r = 0; r < m_headRows; ++r) {
        const int h = rowHeight(r);
        if (pos.y() >= y && pos.y() < y + h)
            return {Slot::Head, r};
        y += h;
    }
    if (m_viewport.contains(QPoint(m_viewport.x(), pos.y()))) {
        const int section = sectionSize();
        y = m_viewport.top();
        for (int p = m_top; p < section && y <= m_viewport.bottom(); ++p) {
            const int h = rowHeight(sectionRow(p));
            if (pos.y() >= y && pos.y() < y + h)
                return {Slot::Section, p};
            y += h;
        }
        return {};
    }
    y = m_tailTop;
    for (int r = m_tailBegin; r < rowCount(); ++r) {
        const int h = rowHeight(r);
        if (pos.y() >= y && pos.y() < y + h)
            return {Slot::Tail, r};
        y += h;
    }
    return {};
}

int Menu::scrollerAt(const QPoint &pos) const {
    if (!m_scrolls)
        return 0;
    if (pos.y() >= m_upRect.top() && pos.y() <= m_upRect.bottom())
        return -1;
    if (pos.y() >= m_downRect.top() && pos.y() <= m_downRect.bottom())
        return 1;
    return 0;
}

QList<int> Menu::itemsInView() const {
    QList<int> items;
    if (!isVisible())
        return items;
    updateBounds();
    for (int r = 0; r < m_headRows; ++r)
        items << shownItemOfRow(r)->m_index;
    const int section = sectionSize();
    for (int p = m_top, y = 0; p < section && y < viewportHeight(); ++p) {
        const int row = sectionRow(p);
        items << shownItemOfRow(row)->m_index;
        y += rowHeight(row);
    }
    for (int r = m_tailBegin; r < rowCount(); ++r)
        items << shownItemOfRow(r)->m_index;
    return items;
}

QRect Menu::itemGeometry(int index) const {
    const MenuItem *item = itemAt(index);
    if (!isVisible() || !item || !isItemShown(item))
        return {};
    updateBounds();
    const int row = item->m_row;
    const int x = m_viewport.x(), w = m_viewport.width();
    int y = m_geometry.frame + m_geometry.vmargin;
    for (int r = 0; r < m_headRows; ++r) {
        if (r == row)
            return QRect(x, y, w, rowHeight(r));
        y += rowHeight(r);
    }
    y = m_viewport.top();
    const int section = sectionSize();
    for (int p = m_top; p < section && y < m_viewport.bottom(); ++p) {
        const int r = sectionRow(p);
        if (r == row)
            return QRect(x, y, w, rowHeight(r)).intersected(m_viewport);
        y += rowHeight(r);
    }
    y = m_tailTop;
    for (int r = m_tailBegin; r < rowCount(); ++r) {
        if (r == row)
            return QRect(x, y, w, rowHeight(r));
        y += rowHeight(r);
    }
    return {};
}

// ---- opening, painting ---------------------------------------------------------

void Menu::popup(const QPoint &pos) {
    popupBeside(QRect(pos, QSize(1, 0)));
}

void Menu::popupBeside(const QRect &anchor) {
    if (isVisible())
        hide();
    emit aboutToShow();
    // Keys already held when the menu opens choose the alternates it opens with.
    m_modifiers = Modifiers::current();
    m_filter.clear();
    m_matches.clear();
    m_selected = {};
    m_top = 0;
    m_widest = 0;
    m_openedAbove = -1;
    if (QScreen *at = QGuiApplication::screenAt(anchor.topLeft()))
        setScreen(at);
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    calibrate();
    // Below the anchor, or above it when there is more room there and the menu does not
    // fit below: the anchor (the tray icon) stays uncovered. With too little room on
    // either side it may cover the anchor, within the screen.
    const int below = available.bottom() - anchor.bottom();
    const int above = anchor.top() - available.top();
    const int least = 8 * m_geometry.itemHeight;
    m_heightLimit = below >= least ? below : available.height();
    move(anchor.left(), anchor.bottom() + 1);
    relayout();
    if (m_scrolls && above > below && above >= least) {
        m_heightLimit = above;
        m_openedAbove = anchor.top();
        relayout();
    }
    show();
    // What it showed when last open may still be in the backing store: paint anew.
    update();
    takeKeyboard(10);
}

void Menu::takeKeyboard(int triesLeft) {
    // Qt grabs the keyboard for a popup once, as it is shown; opened by a command
    // rather than a click (at start-up, say), the window may not be viewable yet and
    // the grab fails, leaving Escape and the arrows to the window in front.
    QWindow *window = windowHandle();
    if (!isVisible() || !window || window->setKeyboardGrabEnabled(true) || triesLeft <= 0)
        return;
    QTimer::singleShot(50, this, [this, triesLeft] { takeKeyboard(triesLeft - 1); });
}

void Menu::paintEvent(QPaintEvent *) {
    updateBounds();
    QPainter painter(this);
    QStyle *s = style();

    QStyleOptionMenuItem menu;
    menu.initFrom(this);
    menu.state = QStyle::State_None;
    menu.checkType = QStyleOptionMenuItem::NotCheckable;
    menu.maxIconWidth = 0;
    menu.reservedShortcutWidth = 0;
    menu.rect = rect();
    menu.menuRect = rect();
    s->drawPrimitive(QStyle::PE_PanelMenu, &menu, &painter, this);

    const int selectedRow = slotRow(m_selected);
    auto drawRow = [&](int row, const QRect &rect) {
        QStyleOptionMenuItem option;
        option.initFrom(this);
        option.state = QStyle::State_None;
        if (isActiveWindow())
            option.state |= QStyle::State_Active;
        option.rect = rect;
        option.menuRect = this->rect();
        option.checkType = QStyleOptionMenuItem::NotCheckable;
        option.maxIconWidth = m_geometry.iconWidth;
        option.reservedShortcutWidth = 0;
        option.font = font();
        option.fontMetrics = fontMetrics();
        if (rowIsSeparator(row)) {
            option.menuItemType = QStyleOptionMenuItem::Separator;
            option.state |= QStyle::State_Enabled;
        } else {
            const MenuItem *item = shownItemOfRow(row);
            option.menuItemType = QStyleOptionMenuItem::Normal;
            option.text = rowText(item->title());
            option.icon = item->icon();
            if (item->isItemEnabled()) {
                option.state |= QStyle::State_Enabled;
                if (row == selectedRow)
                    option.state |= QStyle::State_Selected;
            } else {
                option.palette.setCurrentColorGroup(QPalette::Disabled);
            }
        }
        s->drawControl(QStyle::CE_MenuItem, &option, &painter, this);
    };

    const int x = m_viewport.x(), w = m_viewport.width();
    int y = m_geometry.frame + m_geometry.vmargin;
    for (int r = 0; r < m_headRows; ++r) {
        drawRow(r, QRect(x, y, w, rowHeight(r)));
        y += rowHeight(r);
    }

    if (!m_filterRect.isNull()) {
        // The typed text, as in a search field, with the number of matches beside it.
        const QRect field = m_filterRect.adjusted(2, 2, -2, -2);
        painter.save();
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRect(field.adjusted(0, 0, -1, -1));
        const QRect text = field.adjusted(m_geometry.iconWidth / 2, 0, -6, 0);
        painter.setPen(palette().color(QPalette::Text));
        const QString typed = m_filter + QChar(0x2502);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, typed);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
                         QString::number(m_matches.size()));
        painter.restore();
    }

    if (m_scrolls) {
        for (int direction : {-1, 1}) {
            QStyleOptionMenuItem option;
            option.initFrom(this);
            option.menuItemType = QStyleOptionMenuItem::Scroller;
            option.checkType = QStyleOptionMenuItem::NotCheckable;
            option.maxIconWidth = 0;
            option.reservedShortcutWidth = 0;
            option.menuRect = rect();
            option.rect = direction < 0 ? m_upRect : m_downRect;
            option.state = QStyle::State_None;
            const bool canScroll = direction < 0 ? m_top > 0 : m_top < maxTop();
            if (canScroll)
                option.state |= QStyle::State_Enabled;
            else
                option.palette.setCurrentColorGroup(QPalette::Disabled);
            if (direction > 0)
                option.state |= QStyle::State_DownArrow;
            s->drawControl(QStyle::CE_MenuScroller, &option, &painter, this);
        }
    }

    painter.save();
    painter.setClipRect(m_viewport);
    const int section = sectionSize();
    y = m_viewport.top();
    for (int p = m_top; p < section && y <= m_viewport.bottom(); ++p) {
        const int row = sectionRow(p);
        drawRow(row, QRect(x, y, w, rowHeight(row)));
        y += rowHeight(row);
    }
    painter.restore();

    y = m_tailTop;
    for (int r = m_tailBegin; r < rowCount(); ++r) {
        drawRow(r, QRect(x, y, w, rowHeight(r)));
        y += rowHeight(r);
    }

    QStyleOptionFrame frame;
    frame.rect = rect();
    frame.palette = palette();
    frame.state = QStyle::State_None;
    frame.lineWidth = m_geometry.frame;
    frame.midLineWidth = 0;
    s->drawPrimitive(QStyle::PE_FrameMenu, &frame, &painter, this);

    logView();
}

void Menu::logView() const {
    if (!lcMenu().isDebugEnabled())
        return;
    QStringList rows;
    const int section = sectionSize();
    for (int p = m_top, y = 0; p < section && y < viewportHeight(); ++p) {
        const int row = sectionRow(p);
        const MenuItem *item = shownItemOfRow(row);
        rows << (item->isSeparator() ? QStringLiteral("---")
                                     : QString::fromLatin1(item->actionName()) + ':' +
                                           QString::number(item->tag()));
        y += rowHeight(row);
    }
    const QString line = QStringLiteral("view filter=\"%1\" top=%2 of %3 height=%4 rows=%5")
                             .arg(m_filter)
                             .arg(m_top)
                             .arg(section)
                             .arg(height())
                             .arg(rows.join(QLatin1Char(',')));
    if (line == m_lastLogged)
        return;
    m_lastLogged = line;
    qCDebug(lcMenu).noquote() << line;
}

// ---- input ---------------------------------------------------------------------

bool Menu::handleModifierKey(QKeyEvent *event) {
    if (!Modifiers::isModifierKey(event->key()))
        return false;
    // The key code does not tell which modifier changed (with Shift held, the Alt key
    // gives Meta_L on common X keymaps), so ask for the keys held now. Swallowed: a bare
    // Alt or Meta press must not close the menu.
    showItemsForModifiers(Modifiers::current());
    event->accept();
    return true;
}

void Menu::keyPressEvent(QKeyEvent *event) {
    if (handleModifierKey(event))
        return;
    updateBounds();
    // Every key is the menu's while it is open: none falls through to another window.
    event->accept();
    switch (event->key()) {
    case Qt::Key_Up:
        moveSelection(-1);
        return;
    case Qt::Key_Down:
        moveSelection(1);
        return;
    case Qt::Key_PageUp:
        page(-1);
        return;
    case Qt::Key_PageDown:
        page(1);
        return;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = event->key() == Qt::Key_Home;
        Slot target =
            home ? firstSelectableInSection(0, 1) : firstSelectableInSection(sectionSize() - 1, -1);
        if (target.zone == Slot::None)
            target = slotAfter({}, home ? 1 : -1);
        select(target);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_selected.zone == Slot::None && !m_filter.isEmpty())
            choose(firstSelectableInSection(0, 1));
        else
            choose(m_selected);
        return;
    case Qt::Key_Escape:
        if (!m_filter.isEmpty())
            setFilterText(QString());
        else
            hide();
        return;
    case Qt::Key_Backspace:
        if (!m_filter.isEmpty())
            setFilterText(m_filter.left(m_filter.size() - 1));
        return;
    default:
        break;
    }
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::MetaModifier;
    const QString text = event->text();
    if (isTypedText(text) && !(event->modifiers() & commands) &&
        !(text == QStringLiteral(" ") && m_filter.isEmpty()))
        setFilterText(m_filter + text);
}

void Menu::keyReleaseEvent(QKeyEvent *event) {
    if (!handleModifierKey(event))
        event->accept();
}

void Menu::mousePressEvent(QMouseEvent *event) {
    if (!rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event); // a press outside closes the popup
        return;
    }
    m_pressed = true;
    if (const int direction = scrollerAt(event->position().toPoint()))
        scrollBy(direction);
}

void Menu::mouseReleaseEvent(QMouseEvent *event) {
    // Only a click that began in the menu chooses: the release of the click that opened
    // it does not.
    if (!std::exchange(m_pressed, false) || !rect().contains(event->position().toPoint()))
        return;
    updateBounds();
    const Slot slot = slotAt(event->position().toPoint());
    if (slot.zone != Slot::None)
        choose(slot);
}

void Menu::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos)) {
        m_scrollTimer.stop();
        return;
    }
    updateBounds();
    m_scrollDirection = scrollerAt(pos);
    if (m_scrollDirection) {
        if (!m_scrollTimer.isActive())
            m_scrollTimer.start(scrollIntervalMs, this);
        return;
    }
    m_scrollTimer.stop();
    const Slot slot = slotAt(pos);
    if (rowSelectable(slotRow(slot))) {
        if (slot != m_selected) {
            m_selected = slot; // under the pointer, so in view already
            update();
        }
    } else if (m_selected.zone != Slot::None) {
        m_selected = {};
        update();
    }
}

void Menu::wheelEvent(QWheelEvent *event) {
    event->accept();
    const int steps = event->angleDelta().y() / 120;
    const int rows = steps != 0 ? steps * wheelRows : (event->angleDelta().y() > 0 ? 1 : -1);
    if (event->angleDelta().y() != 0) {
        updateBounds();
        scrollBy(-rows);
    }
}

void Menu::leaveEvent(QEvent *) {
    m_scrollTimer.stop();
}

void Menu::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_scrollTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    const int before = m_top;
    updateBounds();
    scrollBy(m_scrollDirection);
    if (m_top == before)
        m_scrollTimer.stop();
}

void Menu::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_calibrated = false;
    QWidget::changeEvent(event);
}

void Menu::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_scrollTimer.stop();
    m_pressed = false;
    // Closed, the menu shows no alternates, whatever was held last, and forgets the filter.
    m_modifiers = 0;
    m_filter.clear();
    m_matches.clear();
    m_selected = {};
    m_top = 0;
    emit aboutToHide();
}
