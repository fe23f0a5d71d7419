#pragma once

#include <QBasicTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

class MenuItem;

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
// The items are the model; the view paints only the rows in view and keeps one
// row index per item group, so opening, scrolling and a modifier change cost the
// same with ten items or a hundred thousand.
class Menu : public QWidget {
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

    // The first head and the last tail items stay in view; the items between scroll
    // and are what typing filters. A separator closing that section stays in view too.
    void setFixedItems(int head, int tail);

    // The modifier mask the shown items are chosen for.
    uint32_t shownModifiers() const { return m_modifiers; }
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
    QString filterText() const { return m_filter; }
    void setFilterText(const QString &text);

    // What the open menu shows: the indices of the items on the rows in view, top to
    // bottom, fixed rows included (separators too); the row of an item, in this widget's
    // coordinates (empty when not in view); the item of the selected row, or -1.
    QList<int> itemsInView() const;
    QRect itemGeometry(int index) const;
    int selectedItem() const;
    // The section row (0 = first) at the top of the scrolled area.
    int scrollPosition() const { return m_top; }

    QSize sizeHint() const override;

    // The text a row draws for a title: the title literally, on one line.
    static QString rowText(const QString &title);

signals:
    void aboutToShow();
    void aboutToHide();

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
    void takeKeyboard(int triesLeft);

    // A place in the view: a fixed row at the top, a position in the section's
    // list of rows (filtered or not), or a fixed row at the bottom.
    struct Slot {
        enum Zone { None, Head, Section, Tail } zone = None;
        int index = -1;
        bool operator==(const Slot &) const = default;
    };
    struct Geometry {
        int frame = 0, hmargin = 0, vmargin = 0;
        int itemHeight = 0, separatorHeight = 0, scrollerHeight = 0;
        int iconWidth = 0;
    };

    void itemChanged(MenuItem *item);
    void structureChanged();
    void itemsChanged();
    void ensureRows() const;
    void appendToRows(MenuItem *item) const;
    int rowCount() const { return int(m_rowStart.size()); }
    int rowEnd(int row) const;
    MenuItem *shownItemOfRow(int row) const;
    bool rowIsSeparator(int row) const;
    bool rowSelectable(int row) const;
    int rowHeight(int row) const;
    int rowWidth(int row) const;

    // The fixed rows and the section, in rows: [0, headRows) is fixed at the top, the
    // section's rows are [headRows, tailBegin), [tailBegin, rowCount) are fixed below.
    void updateBounds() const;
    int sectionSize() const;
    int sectionRow(int position) const;
    int sectionHeight() const;
    int slotRow(const Slot &slot) const;
    Slot slotAfter(const Slot &from, int step) const;
    Slot firstSelectableInSection(int from, int step) const;

    void relayout();
    void applyFilter(const QString &previous);
    int viewportHeight() const { return m_viewport.height(); }
    int maxTop() const;
    void scrollTo(int top);
    void scrollBy(int rows);
    void ensureVisible(int position);
    int pageRows() const;
    int lastFullyVisible() const;
    void select(const Slot &slot);
    void moveSelection(int step);
    void page(int direction);
    void choose(const Slot &slot);
    Slot slotAt(const QPoint &pos) const;
    int scrollerAt(const QPoint &pos) const;
    bool handleModifierKey(QKeyEvent *event);
    void calibrate();
    void logView() const;

    QList<MenuItem *> m_items;
    QList<MenuItem *> m_removed;
    // Row r holds the items [m_rowStart[r], m_rowStart[r + 1]): an item and its alternates,
    // or one separator. Kept up to date as items are appended, rebuilt after other changes.
    mutable QList<int> m_rowStart;
    mutable int m_separatorRows = 0;
    mutable bool m_rowsStale = false;
    int m_head = 0;
    int m_tail = 0;
    mutable int m_headRows = 0, m_tailBegin = 0;

    QString m_filter;
    QList<int> m_matches; // section rows matching the filter
    uint32_t m_modifiers = 0;
    Slot m_selected;
    int m_top = 0;
    bool m_pressed = false;
    bool m_relayoutQueued = false;
    int m_widest = 0;
    int m_scrollDirection = 0;
    QBasicTimer m_scrollTimer;
    Geometry m_geometry;
    bool m_calibrated = false;
    // Laid out by relayout(): the filter row, the scroll arrows, the scrolled area.
    QRect m_filterRect, m_upRect, m_downRect, m_viewport;
    int m_sectionTop = 0, m_tailTop = 0;
    bool m_scrolls = false;
    int m_openedAbove = -1; // y of the point the menu opened above, or -1
    int m_heightLimit = QWIDGETSIZE_MAX;
    mutable QString m_lastLogged;
};
