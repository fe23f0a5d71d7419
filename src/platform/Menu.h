#pragma once

#include "platform/MenuRows.h"

#include <QBasicTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

class MenuAccessible;
class MenuItem;
class MenuSection;

// A popup menu of MenuItems in which alternates fold into the item above them:
// while the menu is open, of an item and the alternates that follow it the one
// whose modifier mask equals the modifier keys held is shown, else the item.
// Keys held before the menu opened count; bare modifier presses are swallowed.
//
// One column, never taller than the screen's available area: the first and last
// items given by setFixedItems() stay in view and the section between them
// scrolls (wheel, the scroll arrows, Up, Down, PageUp, PageDown, Home, End).
// Typing filters the section's rows by title; Backspace edits the filter, Escape
// clears it and a second Escape closes the menu, Enter chooses the first match.
//
// The rows, what they show and where the view stands are MenuRows; this widget lays
// them out, paints only the rows in view and turns input into moves over them, so
// opening, scrolling and a modifier change cost the same with ten items or a
// hundred thousand.
class Menu : public QWidget {
    Q_OBJECT
public:
    explicit Menu(QWidget *parent = nullptr);
    ~Menu() override;

    // Appends the item; the menu owns it from now on.
    void addItem(MenuItem *item);
    // Creates an item with that title and action, appends and returns it.
    MenuItem *addItemWithTitle(const QString &title, const QByteArray &action);
    // Appends the section's rows; its items count among the menu's, made when needed.
    // One section per menu.
    void addSection(std::shared_ptr<MenuSection> section);
    int numberOfItems() const { return m_rows.itemCount(); }
    // The item at index (alternates and separators count), or nullptr.
    MenuItem *itemAt(int index) const { return m_rows.itemAt(index); }
    // Removes the item at index and deletes it once control returns to the event loop,
    // so an item may remove itself while its own action runs. An item of the section
    // removes the whole section.
    void removeItemAtIndex(int index);
    // Deletes the removed items now (done by the event loop on its own).
    void deleteRemovedItems();

    // The first head and the last tail items stay in view; the items between scroll
    // and are what typing filters. A separator closing that section stays in view too.
    void setFixedItems(int head, int tail);

    // The modifier mask the shown items are chosen for.
    uint32_t shownModifiers() const { return m_rows.modifiers(); }
    // Shows, for each item and its alternates, the one that matches mask.
    void showItemsForModifiers(uint32_t mask);
    // Whether the menu shows this item of its row (rather than another of its alternates).
    bool isItemShown(const MenuItem *item) const;

    // Opens the menu with its top left corner at pos, moved to fit the screen.
    void popup(const QPoint &pos);
    // Opens the menu under the anchor (a tray icon), or over it when there is more room
    // there, as tall as that room allows.
    void popupBeside(const QRect &anchor);

    // The typed filter; setting it filters as typing would.
    QString filterText() const { return m_rows.filter(); }
    void setFilterText(const QString &text);

    // What the open menu shows: the indices of the items on the rows in view, top to
    // bottom, fixed rows included (separators too); the row of an item, in this widget's
    // coordinates (empty when not in view); the item of the selected row, or -1.
    QList<int> itemsInView() const;
    QRect itemGeometry(int index) const;
    int selectedItem() const;
    // The section row (0 = first) at the top of the scrolled area.
    int scrollPosition() const { return m_rows.top(); }

    QSize sizeHint() const override;

    // The text a row draws for a title: the title literally, on one line.
    static QString rowText(const QString &title);

signals:
    void aboutToShow();
    void aboutToHide();
    // Items were added, removed or changed.
    void contentsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class MenuItem;
    friend class MenuAccessible;
    friend class MenuRowAccessible;
    friend class MenuExport;
    using Slot = MenuRows::Slot;
    struct Geometry {
        int frame = 0, hmargin = 0, vmargin = 0;
        int scrollerHeight = 0;
        int iconWidth = 0;
    };

    void takeKeyboard(int triesLeft);
    void itemChanged(MenuItem *item);
    void structureChanged();
    void itemsChanged();
    QRect availableGeometry() const;
    void calibrate();
    int rowWidth(int row) const;
    void relayout();
    // After the model moved the selection or the view: laid out anew if it scrolled.
    void moved(int topBefore);
    void scrollBy(int rows);
    // A row's place in this widget; visibleRect() cuts section rows to the viewport.
    QRect rowRect(const MenuRows::RowInView &row) const;
    QRect visibleRect(const MenuRows::RowInView &row) const;
    // Chooses with the modifier keys held with the choosing event.
    void choose(const Slot &slot, Qt::KeyboardModifiers held);
    Slot slotAt(const QPoint &pos) const;
    int scrollerAt(const QPoint &pos) const;
    bool handleModifierKey(QKeyEvent *event);
    void paintRow(QPainter &painter, int row, const QRect &rect) const;
    void paintFilter(QPainter &painter) const;
    void paintScrollers(QPainter &painter) const;
    void logView() const;
    // Tells a screen reader of the selected row once it moved, and of the typed filter.
    void announceSelection();
    void announceFilter();

    MenuRows m_rows;
    QList<MenuItem *> m_removed;
    bool m_pressed = false;
    bool m_relayoutQueued = false;
    int m_widest = 0;
    int m_scrollDirection = 0;
    QBasicTimer m_scrollTimer;
    Geometry m_geometry;
    bool m_calibrated = false;
    // Laid out by relayout(): the filter row, the scroll arrows, the scrolled area.
    QRect m_filterRect, m_upRect, m_downRect, m_viewport;
    int m_tailTop = 0;
    bool m_scrolls = false;
    int m_openedAbove = -1; // y of the point the menu opened above, or -1
    int m_heightLimit = QWIDGETSIZE_MAX;
    mutable QString m_lastLogged;
    // Set while assistive technology holds the menu's interface; nullptr otherwise.
    MenuAccessible *m_accessible = nullptr;
    int m_announcedRow = -1;
};
