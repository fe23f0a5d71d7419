#include "platform/Menu.h"

#include "platform/Images.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"

#include <QActionEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QTimer>

#include <utility>

namespace {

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

// QMenu reads "&" as a mnemonic marker and a tab as the start of a shortcut text;
// a row shows its item's title literally.
QString rowText(const QString &title) {
    QString text = title;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

Menu::Menu(QWidget *parent) : QMenu(parent) {
    setStyle(menuStyle());
    // Keys already held when the menu opens choose the alternates it opens with.
    connect(this, &QMenu::aboutToShow, this, [this] {
        chooseShownItems(Modifiers::current());
        syncRows();
    });
    connect(this, &QMenu::triggered, this, &Menu::rowTriggered);
}

Menu::~Menu() {
    deleteRemovedItems();
    for (MenuItem *item : std::as_const(m_items)) {
        item->m_menu = nullptr;
        delete item;
    }
}

void Menu::addItem(MenuItem *item) {
    if (!item || item->m_menu)
        return;
    item->m_menu = this;
    item->m_shown = !item->isAlternate();
    m_items.append(item);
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
    MenuItem *item = m_items.takeAt(index);
    item->m_menu = nullptr;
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

void Menu::itemChanged() {
    itemsChanged();
}

void Menu::itemsChanged() {
    m_rowsStale = true;
    // Closed, the rows are filled in when it opens; open, once the change is complete.
    if (!isVisible() || m_syncQueued)
        return;
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_syncQueued = false;
        if (isVisible()) {
            chooseShownItems(m_modifiers);
            syncRows();
        }
    });
}

void Menu::chooseShownItems(uint32_t mask) {
    m_modifiers = mask;
    const qsizetype count = m_items.size();
    qsizetype i = 0;
    while (i < count) {
        MenuItem *base = m_items.at(i);
        qsizetype end = i + 1;
        if (base->isSeparator() || base->isAlternate()) {
            base->m_shown = true; // nothing to fold into
            i = end;
            continue;
        }
        MenuItem *chosen = base;
        while (end < count && m_items.at(end)->isAlternate() && !m_items.at(end)->isSeparator()) {
            if (chosen == base && m_items.at(end)->modifierMask() == mask)
                chosen = m_items.at(end);
            ++end;
        }
        for (qsizetype k = i; k < end; ++k)
            m_items.at(k)->m_shown = m_items.at(k) == chosen;
        i = end;
    }
}

void Menu::showItemsForModifiers(uint32_t mask) {
    chooseShownItems(mask);
    if (!m_rowsStale)
        applyShown();
}

void Menu::applyShown() {
    QAction *active = activeAction();
    const qsizetype activeIndex = active ? m_rows.indexOf(active) : -1;
    beginBatch();
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_rows.at(i)->setVisible(m_items.at(i)->isShown());
    endBatch();
    if (activeIndex < 0 || m_items.at(activeIndex)->isShown())
        return;
    // The hovered row was swapped for its alternate (or back): keep the pointer's row lit.
    qsizetype first = activeIndex;
    while (first > 0 && m_items.at(first)->isAlternate())
        --first;
    for (qsizetype k = first; k < m_items.size(); ++k) {
        if (k > first && !m_items.at(k)->isAlternate())
            break;
        if (m_items.at(k)->isShown()) {
            setActiveAction(m_rows.at(k));
            break;
        }
    }
}

void Menu::syncRows() {
    beginBatch();
    while (m_rows.size() > m_items.size()) {
        QAction *row = m_rows.takeLast();
        removeAction(row);
        delete row;
    }
    while (m_rows.size() < m_items.size()) {
        auto *row = new QAction(this);
        m_rows.append(row);
        addAction(row);
    }
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const MenuItem *item = m_items.at(i);
        QAction *row = m_rows.at(i);
        row->setSeparator(item->isSeparator());
        row->setText(rowText(item->title()));
        const QIcon icon = item->icon();
        if (row->icon().cacheKey() != icon.cacheKey())
            row->setIcon(icon);
        row->setEnabled(item->isItemEnabled());
        row->setVisible(item->isShown());
    }
    m_rowsStale = false;
    endBatch();
}

void Menu::beginBatch() {
    m_batch = true;
    m_batchChanged = false;
}

void Menu::endBatch() {
    m_batch = false;
    if (m_batchChanged && !m_rows.isEmpty()) {
        // One change for the whole batch: QMenu lays out (and, when open, resizes) once.
        QActionEvent event(QEvent::ActionChanged, m_rows.first());
        QMenu::actionEvent(&event);
    }
    m_batchChanged = false;
}

void Menu::actionEvent(QActionEvent *event) {
    if (m_batch && event->type() == QEvent::ActionChanged) {
        m_batchChanged = true;
        return;
    }
    QMenu::actionEvent(event);
}

void Menu::rowTriggered(QAction *row) {
    if (m_rowsStale)
        return; // the rows still show the items of before a change; the click is void
    const qsizetype index = m_rows.indexOf(row);
    if (index >= 0 && index < m_items.size())
        m_items.at(index)->send();
}

bool Menu::handleModifierKey(QKeyEvent *event) {
    if (!Modifiers::isModifierKey(event->key()))
        return false;
    // The key code does not tell which modifier changed (with Shift held, the Alt key
    // gives Meta_L on common X keymaps), so ask for the keys held now.
    showItemsForModifiers(Modifiers::current());
    event->accept();
    return true;
}

void Menu::keyPressEvent(QKeyEvent *event) {
    if (!handleModifierKey(event))
        QMenu::keyPressEvent(event);
}

void Menu::keyReleaseEvent(QKeyEvent *event) {
    if (!handleModifierKey(event))
        QMenu::keyReleaseEvent(event);
}

void Menu::hideEvent(QHideEvent *event) {
    // Closed, the menu shows no alternates, whatever was held last.
    QMenu::hideEvent(event);
    showItemsForModifiers(0);
}
