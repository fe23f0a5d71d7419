#pragma once

#include "store/Bookmark.h"

// The three-way merge of two versions of the bookmark list that came from one
// base: the list in memory (local) and another version of the data file
// (outside), written by another machine, an editor or a restored backup.
//
// A Bookmark is the same one in every version when its kind, path and date
// are: a capture sets them and nothing changes them later, while the title and
// the use count are edited and the ID may be renumbered by a merge elsewhere.
class BookmarkMerge {
public:
    struct Result {
        BookmarkList merged;
        // Local Bookmarks deleted outside and not changed here. This is where
        // they would go to a trash, once there is one.
        BookmarkList deleted;
    };

    // Added on either side: kept. Deleted on one side and unchanged on the
    // other: deleted; changed on the other: kept. A value changed on both
    // sides takes the outside one, except "counter", which adds the increases
    // of both. An empty base (none kept yet) deletes nothing, and where the
    // two differ keeps the higher count and the local values. Bookmarks with the same "title" and
    // "path", one of them new from outside, become one. IDs end distinct: of two with one ID, the
    // one with the later date is renumbered, and on the same date the local one.
    static Result merge(const BookmarkList &base, const BookmarkList &local,
                        const BookmarkList &outside);

    // Whether version holds every change ours made since ancestor: what ours added
    // and deleted, its values, its counts or higher. Then version grew from ours.
    static bool holdsChanges(const BookmarkList &version, const BookmarkList &ours,
                             const BookmarkList &ancestor);

    // The same Bookmarks in both, whatever the order of the lists or of the keys.
    static bool sameBookmarks(const BookmarkList &a, const BookmarkList &b);
};
