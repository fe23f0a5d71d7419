#pragma once

#include <QSet>
#include <QtGlobal>

class Bookmark;

// The IDs held in a list, and the ones it hands out to Bookmarks that need one:
// past the highest held, and, once that is the top of the 32-bit range, the
// lowest free positive one, so an ID never overflows.
class FreeIDs {
public:
    // Whether a Bookmark's "ID" is one as it must be stored: an integer from 1
    // to the largest 32-bit value, not one clamped into that range on reading.
    static bool isValid(const Bookmark &bookmark);

    bool holds(qint32 id) const { return used_.contains(id); }
    void hold(qint32 id);
    // A free ID, held from now on.
    qint32 take();

private:
    QSet<qint32> used_;
    qint32 highest_ = 0;
    qint32 lowestFree_ = 1;
};
