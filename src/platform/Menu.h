#pragma once

#include <QMenu>
#include <cstdint>

class MenuItem;

// A menu of MenuItems in which alternates fold into the item above them:
// while the menu is open, of an item and the alternates that follow it the one
// whose modifier mask equals the modifier keys held is shown, else the item.
// Keys held before the menu opened count; bare modifier presses are swallowed
// (a QMenu would close on Alt or Meta).
class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget *parent = nullptr);

    // Appends the item; the menu takes ownership.
    void addItem(MenuItem *item);
    // Creates an item with that title and action, appends and returns it.
    MenuItem *addItemWithTitle(const QString &title, const QByteArray &action);
    int numberOfItems() const;
    // The item at index (alternates and separators count), or nullptr.
    MenuItem *itemAt(int index) const;
    // Removes the item at index and deletes it once control returns to the event loop,
    // so an item may remove itself while its own action runs.
    void removeItemAtIndex(int index);

    // The modifier mask the shown items were chosen for.
    uint32_t shownModifiers() const { return m_modifiers; }
    // Shows, for each item and its alternates, the one that matches mask.
    void showItemsForModifiers(uint32_t mask);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool handleModifierKey(QKeyEvent *event);

    uint32_t m_modifiers = 0;
};
