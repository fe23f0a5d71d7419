#pragma once

#include "store/Bookmark.h"

#include <optional>

class ArrayHandler;

// Brings versions of the data file that Vesk did not write into the list in
// memory: the file itself when something else replaced it, and the conflict
// copies a sync tool leaves beside it. Nothing on disk that is not merged is
// ever overwritten, and what cannot be read leaves the list as it is.
class MergeHandler {
public:
    // Merges the data file if it changed on disk since Vesk last read or
    // wrote it. True when the list changed; the menu and the table then follow.
    static bool mergeChangedFile(ArrayHandler &list);
    // The same, then each conflict copy, removed once the list that holds it
    // is saved; one that cannot be read stays and is named in an alert.
    static bool mergeAll(ArrayHandler &list);

private:
    // Against the base, or against the given version when the file is a rival of ours.
    static bool mergeFile(ArrayHandler &list, const std::optional<BookmarkList> &rivalOf);
};
