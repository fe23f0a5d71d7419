#pragma once

#include "platform/MenuSection.h"
#include "store/Bookmark.h"

#include <QObject>
#include <QPointer>

#include <vector>

// The menu's bookmark section over the list in its sorted order: a row per Bookmark
// (the row that opens it and its delete alternate), with a separator between kinds when
// grouped. Rows are made when the menu needs them, from the list as it is then; every
// change to the list's sequence is followed by a rebuild that replaces the section.
class BookmarkSection : public MenuSection {
public:
    struct Options {
        bool grouped = false;
        bool badge = false;
    };

    // target receives the rows' actions.
    BookmarkSection(const BookmarkList &bookmarks, Options options, QObject *target);

    int rowCount() const override;
    int itemsPerRow() const override { return 2; }
    bool rowIsSeparator(int row) const override;
    int separatorsIn(int begin, int end) const override;
    QString rowTitle(int row) const override;
    QList<MenuItem *> makeRow(int row) const override;

    const BookmarkList &bookmarks() const { return list; }
    int bookmarkCount() const { return count; }
    // The position in the list of the Bookmark on a row that is not a separator.
    qsizetype bookmarkOfRow(int row) const;

    // The title a row shows for a Bookmark: files keep the end of theirs.
    static QString shownTitle(const Bookmark &bookmark);

private:
    const BookmarkList &list;
    int count = 0;
    Options options;
    QPointer<QObject> target;
    // The rows of the separators, in order: each before the first Bookmark of a kind.
    std::vector<int> separatorRows;
};
