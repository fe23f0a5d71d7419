#pragma once

#include <QList>
#include <QString>

class MenuItem;

// A run of a Menu's rows without an item object for each: the menu makes a row's items
// when it draws, measures or chooses that row, and forgets them when it likes, so a list
// of a hundred thousand costs the rows anyone sees. A row is a separator or an item
// followed by its alternates, itemsPerRow() items in all.
class MenuSection {
public:
    virtual ~MenuSection() = default;

    virtual int rowCount() const = 0;
    // Items in a row that is not a separator: the item and its alternates.
    virtual int itemsPerRow() const = 0;
    virtual bool rowIsSeparator(int row) const = 0;
    // Separator rows among [begin, end).
    virtual int separatorsIn(int begin, int end) const = 0;
    // The title of the row's first item, without making it: what typing filters.
    virtual QString rowTitle(int row) const = 0;
    // The row's items, the item first; one separator item for a separator row. The
    // caller owns them.
    virtual QList<MenuItem *> makeRow(int row) const = 0;

    int itemCount() const;
    int firstItemOfRow(int row) const;
    int rowOfItem(int item) const;
};
