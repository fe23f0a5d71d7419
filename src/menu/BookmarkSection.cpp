/*
 * Turns a sorted bookmark list into menu rows on demand, without building the items up front. The
 * constructor fixes the bookmark count and works out which rows are separators. The other methods
 * translate between rows and list positions from those two, and makeRow() builds the items for one
 * row. The list is held by reference and read live, so a change to its sequence calls for a new
 * section.
 */
#include "menu/BookmarkSection.h"

#include "platform/MenuItem.h"
#include "platform/Modifiers.h"
#include "text/StringHandler.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString safari = QStringLiteral("safari");
const QString chrome = QStringLiteral("chrome");
const QString firefox = QStringLiteral("firefox");

// A missing string equals nothing, not even another missing one.
bool sameString(const std::optional<QString> &a, const std::optional<QString> &b) {
    return a && b && *a == *b;
}

// Call this after the target is set, since a missing path clears it again on the item. The
// alternate copies the finished image and keeps its own target.
void setIcon(MenuItem *item, MenuItem *alternate, const Bookmark &bookmark) {
    const std::optional<QString> type = bookmark.type();
    const bool isFile = type == BookmarkKind::file;
    const bool isApp = type == BookmarkKind::app;
    const bool isFolder = type == BookmarkKind::folder;
    if (isFile || isApp || isFolder) {
        const QString path = bookmark.path().value_or(QString());
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            item->setIconForPath(path);
        } else {
            // Gone: shown disabled with a generic image, still deletable by its alternate.
            item->setImage(isFolder ? BookmarkKind::folder : BookmarkKind::file);
            item->setTarget(nullptr);
        }
    } else {
        const std::optional<QString> program = bookmark.string(BookmarkKey::program);
        if (program == safari || program == chrome || program == firefox)
            item->setImage(*program);
        else
            item->setImage(type.value_or(QString()));
    }
    alternate->setImageFrom(*item);
}

} // namespace

BookmarkSection::BookmarkSection(const BookmarkList &bookmarks, Options options, QObject *target)
    : list(bookmarks), count(int(list.size())), options(options), target(target) {
    if (!options.grouped)
        return;
    // Sorted by kind first, each kind is one run: its end is found by halving, not by a
    // pass. Those without a kind sort last, and each stands alone.
    int start = 0;
    while (start < count) {
        const std::optional<QString> type = list.at(start)->type();
        int end = start + 1;
        // An entry without a kind skips the search, so its run ends right after it.
        if (type) {
            int low = start + 1, high = count;
            // Entries before low share the kind and those from high on do not. With three files
            // and two folders, mid 3 is a folder, so high becomes 3; mid 2 is a file, so low
            // becomes 3, the end of the run.
            while (low < high) {
                const int mid = low + (high - low) / 2;
                if (sameString(list.at(mid)->type(), type))
                    low = mid + 1;
                else
                    high = mid;
            }
            end = low;
        }
        // Each earlier separator pushes this one down a row. Runs of 3, 2 and 1 end at 3, 5 and 6,
        // giving separator rows 3 and 6; the last run gets none.
        if (end < count)
            separatorRows.push_back(end + int(separatorRows.size()));
        start = end;
    }
}

int BookmarkSection::rowCount() const {
    return count + int(separatorRows.size());
}

bool BookmarkSection::rowIsSeparator(int row) const {
    // Relies on separatorRows being ascending, which the constructor ensures by appending run ends
    // in order.
    return std::binary_search(separatorRows.begin(), separatorRows.end(), row);
}

int BookmarkSection::separatorsIn(int begin, int end) const {
    if (end <= begin)
        return 0;
    // Counts separators from begin up to but not including end.
    return int(std::lower_bound(separatorRows.begin(), separatorRows.end(), end) -
               std::lower_bound(separatorRows.begin(), separatorRows.end(), begin));
}

qsizetype BookmarkSection::bookmarkOfRow(int row) const {
    // With separators on rows 3 and 6, row 7 has two above it and shows bookmark 5.
    return row - separatorsIn(0, row);
}

QString BookmarkSection::shownTitle(const Bookmark &bookmark) {
    const StringHandler strings;
    const QString title = bookmark.title().value_or(QString());
    return bookmark.type() == BookmarkKind::file ? strings.changeFileLength(title)
                                                 : strings.changeLength(title);
}

QString BookmarkSection::rowTitle(int row) const {
    const qsizetype i = bookmarkOfRow(row);
    return i < list.size() ? shownTitle(*list.at(i)) : QString();
}

QList<MenuItem *> BookmarkSection::makeRow(int row) const {
    if (rowIsSeparator(row))
        return {MenuItem::separatorItem()};
    const qsizetype i = bookmarkOfRow(row);
    // Past the end only if the list shrank without a rebuild: a row that does nothing.
    if (i >= list.size()) {
        auto *item = new MenuItem(QString(), "open");
        item->setTarget(nullptr);
        auto *alternate = new MenuItem(QString(), "deleteItem");
        alternate->setAlternate(true);
        alternate->setKeyEquivalentModifierMask(Modifiers::shift | Modifiers::control);
        return {item, alternate};
    }
    const Bookmark &bookmark = *list.at(i);
    const QString title = shownTitle(bookmark);
    // The commands find the bookmark by this ID, so a row stays correct even if positions shift.
    const int id = bookmark.id();

    auto *item = new MenuItem(title, "open");
    item->setTag(id);
    item->setEnabled(true);
    item->setTarget(target);
    item->setKeyEquivalentModifierMask(Modifiers::shift);
    if (options.badge && bookmark.counter() == 0) {
        item->setState(true);
        item->setOnStateImage(QStringLiteral("unread"));
    }

    auto *alternate = new MenuItem(title, "deleteItem");
    alternate->setEnabled(true);
    alternate->setTag(id);
    alternate->setTarget(target);
    alternate->setKeyEquivalentModifierMask(Modifiers::shift | Modifiers::control);
    alternate->setAlternate(true);
    alternate->setOnStateImage(QStringLiteral("delete"));
    alternate->setState(true);

    // Comes last because it may undo the target set above.
    setIcon(item, alternate, bookmark);
    return {item, alternate};
}
