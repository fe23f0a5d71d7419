#pragma once

#include <QList>
#include <QMenu>
#include <cstdint>

class MenuItem;
class QAction;

// A menu of MenuItems in which alternates fold into the item above them:
// while the menu is open, of an item and the alternates that follow it the one
// whose modifier mask equals the modifier keys held is shown, else the item.
// Keys held before the menu opened count; bare modifier presses are swallowed
// (a QMenu would close on Alt or Meta).
//
// The items are the menu's content; the QMenu shows them through rows (QActions)
// that are kept and filled in again, so a rebuild of thousands of items does not
// pay QWidget's linear search on every added or removed action.
class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget *parent = nullptr);
    ~Menu() override;

    // Appends the item; the menu owns it from now on.
    void addItem(MenuItem *item);
    // Creates an item with that title and action, appends and returns it.
    MenuItem *addItemWithTitle(const QString &title, const QByteArray &action);
    int numberOfItems() const { return int(m_items.size()); }
    // The item at index (alternates and separators count), or nullptr.
    MenuItem *itemAt(int index) const { return m_items.value(index); }
    // Removes the item at index and deletes it once control returns to the event loop,
    // so an item may remove itself while its own action runs.
    void removeItemAtIndex(int index);
    // Deletes the removed items now (done by the event loop on its own).
    void deleteRemovedItems();

    // The modifier mask the shown items were chosen for.
    uint32_t shownModifiers() const { return m_modifiers; }
    // Shows, for each item and its alternates, the one that matches mask.
    void showItemsForModifiers(uint32_t mask);

    // Fills the rows in from the items; done when the menu opens and, while it is open,
    // after the items change.
    void syncRows();
    // The QAction showing the item at index, once synced (for tests).
    QAction *rowAt(int index) const { return m_rows.value(index); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void actionEvent(QActionEvent *event) override;

private:
    friend class MenuItem;
    void itemChanged();
    void itemsChanged();
    bool handleModifierKey(QKeyEvent *event);
    void chooseShownItems(uint32_t mask);
    void applyShown();
    void rowTriggered(QAction *row);
    void beginBatch();
    void endBatch();

    QList<MenuItem *> m_items;
    QList<MenuItem *> m_removed;
    QList<QAction *> m_rows; // m_rows[i] shows m_items[i] unless m_rowsStale
    bool m_rowsStale = true;
    bool m_syncQueued = false;
    bool m_batch = false;
    bool m_batchChanged = false;
    uint32_t m_modifiers = 0;
};
