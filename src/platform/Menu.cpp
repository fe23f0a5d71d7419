#include "platform/Menu.h"

#include "platform/Images.h"
#include "platform/MenuItem.h"
#include "platform/Modifiers.h"

#include <QKeyEvent>
#include <QProxyStyle>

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

} // namespace

Menu::Menu(QWidget *parent) : QMenu(parent) {
    setStyle(menuStyle());
    // Keys already held when the menu opens choose the alternates it opens with.
    connect(this, &QMenu::aboutToShow, this,
            [this] { showItemsForModifiers(Modifiers::current()); });
}

void Menu::addItem(MenuItem *item) {
    item->setParent(this);
    if (item->isAlternate())
        item->setVisible(false);
    addAction(item);
    if (item->isAlternate() && isVisible())
        showItemsForModifiers(m_modifiers);
}

MenuItem *Menu::addItemWithTitle(const QString &title, const QByteArray &action) {
    auto *item = new MenuItem(title, action, this);
    addItem(item);
    return item;
}

int Menu::numberOfItems() const {
    return actions().size();
}

MenuItem *Menu::itemAt(int index) const {
    const QList<QAction *> list = actions();
    if (index < 0 || index >= list.size())
        return nullptr;
    return qobject_cast<MenuItem *>(list.at(index));
}

void Menu::removeItemAtIndex(int index) {
    const QList<QAction *> list = actions();
    if (index < 0 || index >= list.size())
        return;
    QAction *action = list.at(index);
    removeAction(action);
    action->deleteLater();
}

void Menu::showItemsForModifiers(uint32_t mask) {
    m_modifiers = mask;
    QAction *active = activeAction();
    QAction *activeReplacement = nullptr;

    const QList<QAction *> list = actions();
    const qsizetype count = list.size();
    qsizetype i = 0;
    while (i < count) {
        auto *base = qobject_cast<MenuItem *>(list.at(i));
        qsizetype end = i + 1;
        if (!base || base->isSeparator() || base->isAlternate()) {
            // Nothing to fold into: shown as it is.
            list.at(i)->setVisible(true);
            i = end;
            continue;
        }
        MenuItem *chosen = base;
        bool groupHasActive = base == active;
        while (end < count) {
            auto *alternate = qobject_cast<MenuItem *>(list.at(end));
            if (!alternate || alternate->isSeparator() || !alternate->isAlternate())
                break;
            if (chosen == base && alternate->modifierMask() == mask)
                chosen = alternate;
            groupHasActive = groupHasActive || alternate == active;
            ++end;
        }
        for (qsizetype k = i; k < end; ++k)
            list.at(k)->setVisible(list.at(k) == chosen);
        if (groupHasActive)
            activeReplacement = chosen;
        i = end;
    }
    if (activeReplacement && activeReplacement != active)
        setActiveAction(activeReplacement);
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
