/*
 * Turns row numbers into flat item numbers and back by counting separators, without making any
 * item.
 */
#include "platform/MenuSection.h"

int MenuSection::itemCount() const {
    return firstItemOfRow(rowCount());
}

int MenuSection::firstItemOfRow(int row) const {
    const int separators = separatorsIn(0, row);
    // With 3 items per row and one separator before row 4, row 4 starts at 3 * 3 + 1 = 10.
    return (row - separators) * itemsPerRow() + separators;
}

int MenuSection::rowOfItem(int item) const {
    // The last row that starts at or before the item.
    int low = 0, high = rowCount() - 1;
    while (low < high) {
        // Rounding up keeps mid above low; rounding down would loop for ever once high is low + 1.
        const int mid = low + (high - low + 1) / 2;
        if (firstItemOfRow(mid) <= item)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}
