/*
 * Finds an unused positive 32-bit ID for a Bookmark, given that the IDs already in use were passed
 * to hold() first.
 */
#include "store/FreeIDs.h"

#include "store/Bookmark.h"

#include <algorithm>
#include <limits>

bool FreeIDs::isValid(const Bookmark &bookmark) {
    const PlistValue *value = bookmark.value(BookmarkKey::id);
    if (!value || !value->is(PlistValue::Type::Integer))
        return false;
    const PlistValue::Integer n = value->integer();
    return !n.negative && n.magnitude >= 1 &&
           n.magnitude <= quint64(std::numeric_limits<qint32>::max());
}

void FreeIDs::hold(qint32 id) {
    used_.insert(id);
    highest_ = std::max(highest_, id);
}

qint32 FreeIDs::take() {
    qint32 id;
    if (highest_ < std::numeric_limits<qint32>::max()) {
        id = highest_ + 1;
    } else {
        // IDs are never released, so lowestFree_ only moves up; with 1, 2 and the maximum held, 3
        // is next.
        while (used_.contains(lowestFree_))
            ++lowestFree_;
        id = lowestFree_;
    }
    hold(id);
    return id;
}
