#include "platform/Menu.h"

#include "platform/Images.h"
#include "platform/MenuAccessible.h"
#include "platform/MenuItem.h"
#include "platform/MenuRowAccessible.h"
#include "platform/MenuSection.h"
#include "platform/Modifiers.h"

#include <QAccessible>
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

// The area to fit when there is no screen at all.
constexpr QRect fallbackScreen(0, 0, 1280, 800);

constexpr int scrollIntervalMs = 50;
constexpr int wheelRows = 3;
constexpr int wheelNotch = 120; // angleDelta() of one notch of a common wheel

constexpr int iconColumnPadding = 4;
constexpr int minScrollerHeight = 10;
// Rows when the style's own menu reports no heights.
constexpr int fallbackItemPadding = 6;
constexpr int fallbackSeparatorHeight = 5;
// The room on one side of the anchor that the menu opens into: at least this many rows.
constexpr int leastRowsBeside = 8;

// Opened by a command, the window may not take the keyboard at once: try for half a second.
constexpr int keyboardGrabTries = 10;
constexpr int keyboardGrabRetryMs = 50;

// The filter row: a field inset in the row, the caret after the text and the count at the
// right, the row wide enough for a five-digit count.
constexpr int filterFieldInset = 2;
constexpr int filterCountInset = 6;
constexpr int filterCountMargin = 16;
constexpr QChar filterCaret(0x2502);
constexpr QLatin1String filterCountSample(" 00000");

// Room in the icon column for a row's badge and image side by side.
class MenuStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        if (metric == PM_SmallIconSize)
            return MenuItem::iconWidth;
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
    // A QWidget of its own, the menu has no interface for assistive technology unless given one.
    static const bool accessible = (QAccessible::installFactory(&MenuAccessible::factory), true);
    Q_UNUSED(accessible);
}

Menu::~Menu() {
    deleteRemovedItems();
    QList<MenuItem *> items = m_rows.items() + m_rows.takeSection();
    for (MenuItem *item : std::as_const(items)) {
        item->m_menu = nullptr;
        delete item;
    }
}

// ---- the items ---------------------------------------------------------------

void Menu::addItem(MenuItem *item) {
    if (!item || item->m_menu)
        return;
    item->m_menu = this;
    m_rows.append(item);
    itemsChanged();
}

MenuItem *Menu::addItemWithTitle(const QString &title, const QByteArray &action) {
    auto *item = new MenuItem(title, action);
    addItem(item);
    return item;
}

void Menu::addSection(std::shared_ptr<MenuSection> section) {
    if (!section || m_rows.hasSection())
        return;
    m_rows.setSection(std::move(section), this);
    itemsChanged();
}

void Menu::removeItemAtIndex(int index) {
    QList<MenuItem *> removed;
    const bool inSection = m_rows.hasSection() && index >= m_rows.sectionBegin() &&
                           index < m_rows.sectionBegin() + m_rows.sectionItemCount();
    if (inSection) {
        removed = m_rows.takeSection();
    } else if (MenuItem *item = m_rows.takeAt(index)) {
        item->m_menu = nullptr;
        removed.append(item);
        // An empty section has no item to remove it by: it goes with the last one after it.
        if (m_rows.hasSection() && m_rows.sectionItemCount() == 0 &&
            m_rows.sectionBegin() == numberOfItems())
            m_rows.takeSection();
    } else {
        return;
    }
    // One deferred deletion for a whole rebuild rather than a posted event per item.
    if (m_removed.isEmpty())
        QMetaObject::invokeMethod(this, &Menu::deleteRemovedItems, Qt::QueuedConnection);
    m_removed += removed;
    itemsChanged();
}

void Menu::deleteRemovedItems() {
    const QList<MenuItem *> removed = std::exchange(m_removed, {});
    qDeleteAll(removed);
}

void Menu::setFixedItems(int head, int tail) {
    m_rows.setFixedItems(head, tail);
    itemsChanged();
}

void Menu::itemChanged(MenuItem *) {
    emit contentsChanged();
    if (isVisible())
        update();
}

void Menu::structureChanged() {
    m_rows.invalidate();
    itemsChanged();
}

void Menu::itemsChanged() {
    emit contentsChanged();
    if (m_accessible)
        m_accessible->forgetRows();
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
            m_rows.refilter();
            m_rows.clearSelection();
            relayout();
            update();
        },
        Qt::QueuedConnection);
}

bool Menu::isItemShown(const MenuItem *item) const {
    return item->m_menu != this || m_rows.isShown(item);
}

void Menu::showItemsForModifiers(uint32_t mask) {
    const bool reading = m_accessible && isVisible() && QAccessible::isActive();
    QHash<int, const MenuItem *> shownBefore;
    if (reading)
        m_rows.forEachRowInView([&](const MenuRows::RowInView &row) {
            shownBefore.insert(row.row, m_rows.shownItem(row.row));
        });
    // Only the rows in view are painted again; their widths may have changed.
    if (!m_rows.setModifiers(mask) || !isVisible())
        return;
    relayout();
    update();
    if (!reading)
        return;
    // The alternates that took the place of rows in view are read by their own titles.
    const int selected = m_rows.slotRow(m_rows.selected());
    for (auto it = shownBefore.cbegin(); it != shownBefore.cend(); ++it) {
        if (m_rows.rowIsSeparator(it.key()) || m_rows.shownItem(it.key()) == it.value())
            continue;
        QAccessibleInterface *row = m_accessible->rowInterface(it.key());
        QAccessibleEvent changed(row, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
        if (it.key() == selected) {
            QAccessibleEvent focus(row, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void Menu::announceSelection() {
    const int row = m_rows.slotRow(m_rows.selected());
    if (row == std::exchange(m_announcedRow, row) || row < 0 || !m_accessible ||
        !QAccessible::isActive())
        return;
    QAccessibleInterface *shown = m_accessible->rowInterface(row);
    QAccessibleEvent focus(shown, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
    QAccessibleEvent selection(shown, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
}

void Menu::announceFilter() {
    if (!m_accessible || !QAccessible::isActive())
        return;
    // The section's rows are the filter's matches now; the description tells the text and
    // their number.
    QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

void Menu::setFilterText(const QString &text) {
    if (text == m_rows.filter())
        return;
    m_rows.setFilter(text);
    if (isVisible()) {
        relayout();
        update();
        announceFilter();
        announceSelection();
    }
}

// ---- geometry ------------------------------------------------------------------

QRect Menu::availableGeometry() const {
    return screen() ? screen()->availableGeometry() : fallbackScreen;
}

void Menu::calibrate() {
    if (m_calibrated)
        return;
    m_calibrated = true;
    Geometry &g = m_geometry;
    QStyle *s = style();
    g.frame = s->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    g.hmargin = s->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this);
    g.vmargin = s->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
    g.scrollerHeight =
        qMax(s->pixelMetric(QStyle::PM_MenuScrollerHeight, nullptr, this), minScrollerHeight);
    g.iconWidth = s->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + iconColumnPadding;
    // Rows as tall as a QMenu in the same style makes them, so the menu looks as before.
    QMenu probe;
    probe.setStyle(s);
    probe.setFont(font());
    QPixmap pixmap(Images::iconSize, Images::iconSize);
    pixmap.fill(Qt::transparent);
    QAction *withIcon = probe.addAction(QIcon(pixmap), QStringLiteral("Xg"));
    QAction *plain = probe.addAction(QStringLiteral("Xg"));
    QAction *separator = probe.addSeparator();
    int itemHeight =
        qMax(probe.actionGeometry(withIcon).height(), probe.actionGeometry(plain).height());
    int separatorHeight = probe.actionGeometry(separator).height();
    if (itemHeight <= 0)
        itemHeight = fontMetrics().height() + fallbackItemPadding;
    if (separatorHeight <= 0)
        separatorHeight = fallbackSeparatorHeight;
    m_rows.setRowHeights(itemHeight, separatorHeight);
}

int Menu::rowWidth(int row) const {
    if (m_rows.rowIsSeparator(row))
        return 0;
    const MenuItem *item = m_rows.shownItem(row);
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
    calibrate();
    const Geometry &g = m_geometry;
    const int itemHeight = m_rows.itemHeight();
    const QRect available = availableGeometry();

    int y = g.frame + g.vmargin + m_rows.headHeight();
    m_filterRect = QRect();
    if (!m_rows.filter().isEmpty()) {
        m_filterRect = QRect(0, y, 0, itemHeight);
        y += itemHeight;
    }
    const int below = g.frame + g.vmargin + m_rows.tailHeight();
    const int content = m_rows.sectionHeight();
    const int limit = qMin(available.height(), m_heightLimit);
    m_scrolls = y + content + below > limit;
    int viewport = content;
    if (m_scrolls) {
        // Whole rows where the section has no separators, so none is cut at the bottom.
        const int room = limit - y - below - 2 * g.scrollerHeight;
        viewport = qMax(itemHeight, room / itemHeight * itemHeight);
    }
    m_upRect = m_scrolls ? QRect(0, y, 0, g.scrollerHeight) : QRect();
    if (m_scrolls)
        y += g.scrollerHeight;
    m_viewport = QRect(0, y, 0, viewport);
    m_rows.setViewportHeight(viewport);
    y += viewport;
    m_downRect = m_scrolls ? QRect(0, y, 0, g.scrollerHeight) : QRect();
    if (m_scrolls)
        y += g.scrollerHeight;
    m_tailTop = y;
    const int height = y + below;

    // As wide as the widest row seen since the menu opened: the fixed rows and the rows
    // in view, never every row of the section.
    int widest = m_widest;
    m_rows.forEachRowInView(
        [&](const MenuRows::RowInView &row) { widest = qMax(widest, rowWidth(row.row)); });
    if (!m_rows.filter().isEmpty())
        widest = qMax(widest, fontMetrics().horizontalAdvance(m_rows.filter() + filterCountSample) +
                                  g.iconWidth + filterCountMargin);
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

void Menu::moved(int topBefore) {
    if (m_rows.top() != topBefore)
        relayout();
    update();
    announceSelection();
}

void Menu::scrollBy(int rows) {
    if (m_rows.scrollTo(m_rows.top() + rows)) {
        relayout();
        update();
    }
}

QRect Menu::rowRect(const MenuRows::RowInView &row) const {
    int top = m_geometry.frame + m_geometry.vmargin;
    if (row.slot.zone == Slot::Section)
        top = m_viewport.top();
    else if (row.slot.zone == Slot::Tail)
        top = m_tailTop;
    return QRect(m_viewport.x(), top + row.y, m_viewport.width(), row.height);
}

QRect Menu::visibleRect(const MenuRows::RowInView &row) const {
    const QRect rect = rowRect(row);
    return row.slot.zone == Slot::Section ? rect.intersected(m_viewport) : rect;
}

// ---- choosing, and what is where -----------------------------------------------

void Menu::choose(const Slot &slot, Qt::KeyboardModifiers held) {
    const int row = m_rows.slotRow(slot);
    if (!m_rows.rowSelectable(row))
        return;
    QPointer<MenuItem> item = m_rows.shownItem(row);
    qCDebug(lcMenu).noquote() << "chose"
                              << QString::fromLatin1(item->actionName()) + ':' +
                                     QString::number(item->tag())
                              << item->title();
    // Closed first, as a menu does, so the command runs with the menu gone.
    hide();
    if (item)
        item->send(Modifiers::ofEvent(held));
}

int Menu::selectedItem() const {
    return m_rows.selectedItem();
}

Menu::Slot Menu::slotAt(const QPoint &pos) const {
    if (pos.x() < m_geometry.frame || pos.x() >= width() - m_geometry.frame)
        return {};
    Slot found;
    m_rows.forEachRowInView([&](const MenuRows::RowInView &row) {
        const QRect rect = visibleRect(row);
        if (pos.y() >= rect.top() && pos.y() <= rect.bottom())
            found = row.slot;
    });
    return found;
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
    m_rows.forEachRowInView([&](const MenuRows::RowInView &row) {
        items << m_rows.indexOf(m_rows.shownItem(row.row));
    });
    return items;
}

QRect Menu::itemGeometry(int index) const {
    const MenuItem *item = itemAt(index);
    if (!isVisible() || !item || !isItemShown(item))
        return {};
    const int itemRow = m_rows.rowOf(item);
    QRect found;
    m_rows.forEachRowInView([&](const MenuRows::RowInView &row) {
        if (row.row == itemRow)
            found = visibleRect(row);
    });
    return found;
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
    m_rows.reset(Modifiers::current());
    m_widest = 0;
    m_openedAbove = -1;
    if (QScreen *at = QGuiApplication::screenAt(anchor.topLeft()))
        setScreen(at);
    const QRect available = availableGeometry();
    calibrate();
    // Below the anchor, or above it when there is more room there and the menu does not
    // fit below: the anchor (the tray icon) stays uncovered. With too little room on
    // either side it may cover the anchor, within the screen.
    const int below = available.bottom() - anchor.bottom();
    const int above = anchor.top() - available.top();
    const int least = leastRowsBeside * m_rows.itemHeight();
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
    takeKeyboard(keyboardGrabTries);
}

void Menu::takeKeyboard(int triesLeft) {
    // Qt grabs the keyboard for a popup once, as it is shown; opened by a command
    // rather than a click (at start-up, say), the window may not be viewable yet and
    // the grab fails, leaving Escape and the arrows to the window in front.
    QWindow *window = windowHandle();
    if (!isVisible() || !window || window->setKeyboardGrabEnabled(true) || triesLeft <= 0)
        return;
    QTimer::singleShot(keyboardGrabRetryMs, this,
                       [this, triesLeft] { takeKeyboard(triesLeft - 1); });
}

void Menu::paintRow(QPainter &painter, int row, const QRect &rect) const {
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
    if (m_rows.rowIsSeparator(row)) {
        option.menuItemType = QStyleOptionMenuItem::Separator;
        option.state |= QStyle::State_Enabled;
    } else {
        const MenuItem *item = m_rows.shownItem(row);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.text = rowText(item->title());
        option.icon = item->icon();
        if (item->isItemEnabled()) {
            option.state |= QStyle::State_Enabled;
            if (row == m_rows.slotRow(m_rows.selected()))
                option.state |= QStyle::State_Selected;
        } else {
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        }
    }
    style()->drawControl(QStyle::CE_MenuItem, &option, &painter, this);
}

void Menu::paintFilter(QPainter &painter) const {
    // The typed text, as in a search field, with the number of matches beside it.
    const QRect field = m_filterRect.adjusted(filterFieldInset, filterFieldInset, -filterFieldInset,
                                              -filterFieldInset);
    painter.save();
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(field.adjusted(0, 0, -1, -1));
    const QRect text = field.adjusted(m_geometry.iconWidth / 2, 0, -filterCountInset, 0);
    painter.setPen(palette().color(QPalette::Text));
    const QString typed = m_rows.filter() + filterCaret;
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, typed);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
                     QString::number(m_rows.matchCount()));
    painter.restore();
}

void Menu::paintScrollers(QPainter &painter) const {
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
        const bool canScroll = direction < 0 ? m_rows.top() > 0 : m_rows.top() < m_rows.maxTop();
        if (canScroll)
            option.state |= QStyle::State_Enabled;
        else
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        if (direction > 0)
            option.state |= QStyle::State_DownArrow;
        style()->drawControl(QStyle::CE_MenuScroller, &option, &painter, this);
    }
}

void Menu::paintEvent(QPaintEvent *) {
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

    if (!m_filterRect.isNull())
        paintFilter(painter);
    if (m_scrolls)
        paintScrollers(painter);
    m_rows.forEachRowInView([&](const MenuRows::RowInView &row) {
        if (row.slot.zone != Slot::Section) {
            paintRow(painter, row.row, rowRect(row));
            return;
        }
        // The last section row may run on under the lower arrow.
        painter.save();
        painter.setClipRect(m_viewport);
        paintRow(painter, row.row, rowRect(row));
        painter.restore();
    });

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
    m_rows.forEachRowInView([&](const MenuRows::RowInView &row) {
        if (row.slot.zone != Slot::Section)
            return;
        const MenuItem *item = m_rows.shownItem(row.row);
        rows << (item->isSeparator() ? QStringLiteral("---")
                                     : QString::fromLatin1(item->actionName()) + ':' +
                                           QString::number(item->tag()));
    });
    const QString line = QStringLiteral("view filter=\"%1\" top=%2 of %3 height=%4 rows=%5")
                             .arg(m_rows.filter())
                             .arg(m_rows.top())
                             .arg(m_rows.sectionSize())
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
    // Every key is the menu's while it is open: none falls through to another window.
    event->accept();
    const int top = m_rows.top();
    const QString filter = m_rows.filter();
    switch (event->key()) {
    case Qt::Key_Up:
        m_rows.moveSelection(-1);
        moved(top);
        return;
    case Qt::Key_Down:
        m_rows.moveSelection(1);
        moved(top);
        return;
    case Qt::Key_PageUp:
        m_rows.page(-1);
        moved(top);
        return;
    case Qt::Key_PageDown:
        m_rows.page(1);
        moved(top);
        return;
    case Qt::Key_Home:
        m_rows.selectFirst();
        moved(top);
        return;
    case Qt::Key_End:
        m_rows.selectLast();
        moved(top);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_rows.selected().zone == Slot::None && !filter.isEmpty())
            choose(m_rows.firstSelectableInSection(0, 1), event->modifiers());
        else
            choose(m_rows.selected(), event->modifiers());
        return;
    case Qt::Key_Escape:
        if (!filter.isEmpty())
            setFilterText(QString());
        else
            hide();
        return;
    case Qt::Key_Backspace:
        if (!filter.isEmpty())
            setFilterText(filter.left(filter.size() - 1));
        return;
    default:
        break;
    }
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::MetaModifier;
    const QString text = event->text();
    if (isTypedText(text) && !(event->modifiers() & commands) &&
        !(text == QStringLiteral(" ") && filter.isEmpty()))
        setFilterText(filter + text);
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
    const Slot slot = slotAt(event->position().toPoint());
    if (slot.zone != Slot::None)
        choose(slot, event->modifiers());
}

void Menu::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos)) {
        m_scrollTimer.stop();
        return;
    }
    m_scrollDirection = scrollerAt(pos);
    if (m_scrollDirection) {
        if (!m_scrollTimer.isActive())
            m_scrollTimer.start(scrollIntervalMs, this);
        return;
    }
    m_scrollTimer.stop();
    if (m_rows.hover(slotAt(pos))) {
        update();
        announceSelection();
    }
}

void Menu::wheelEvent(QWheelEvent *event) {
    event->accept();
    const int delta = event->angleDelta().y();
    const int steps = delta / wheelNotch;
    const int rows = steps != 0 ? steps * wheelRows : (delta > 0 ? 1 : -1);
    if (delta != 0)
        scrollBy(-rows);
}

void Menu::leaveEvent(QEvent *) {
    m_scrollTimer.stop();
}

void Menu::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_scrollTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    const int before = m_rows.top();
    scrollBy(m_scrollDirection);
    if (m_rows.top() == before)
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
    m_rows.reset(0);
    m_announcedRow = -1;
    emit aboutToHide();
}
