#pragma once

#include "store/Bookmark.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class ArrayHandler;

// The bookmark table's rows: the list's own Bookmarks (shared, never copied),
// either in a sequence of the model's own or as the list's own sequence. An
// edit or a deletion goes to the list, which keeps its own order, and then
// emits rowsHandedToList(), after which the menu is rebuilt. Column clicks only
// reorder the rows.
class BookmarkTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, TypeColumn, CounterColumn, ColumnCount };

    explicit BookmarkTableModel(QObject *parent = nullptr);

    // The list edits are handed to; may be null (nothing is handed then).
    void setList(ArrayHandler *list) { list_ = list; }
    // Rows of the model's own, holding these same Bookmarks.
    void setOwnRows(const BookmarkList &rows);
    // The list's own sequence: reordering the rows reorders the list.
    void setListRows(BookmarkList *rows);
    BookmarkList &rows() { return *rows_; }
    bool rowsAreOwn() const { return rows_ == &ownRows_; }
    // Tells the views that every row may have changed, in order too.
    void reload();
    // The Bookmark a row shows, and the row that shows a Bookmark (-1: none), so that
    // an edit can follow its Bookmark across a reload.
    const Bookmark *bookmarkAtRow(int row) const { return at(row); }
    int rowOf(const Bookmark *bookmark) const;

    // "title", "type" or "counter": the key a column shows.
    static QString columnIdentifier(int column);
    // The counter an entered text stands for: its leading decimal number after
    // blanks and an optional sign, 0 when there is none, clamped to 32 bits.
    static qint32 counterValue(const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // "title" takes the text as entered; any other column stores the counter.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // A header click: sorts the rows by that column, in the direction its
    // click counter gives, and moves the counters on. Returns whether the sort
    // was ascending.
    bool sortByColumnClick(int column);
    // Removes the Bookmarks at these rows and hands the rest to the list.
    void deleteRows(const QList<int> &rows);

    // Odd: the next title or type click sorts ascending; even: the next
    // counter click does.
    qint32 ascTitle = 1;
    qint32 ascType = 1;
    qint32 ascCounter = 1;

    // The Bookmark a row shows; null past the end.
    Bookmark *at(int row) const;

signals:
    void rowsHandedToList();

private:
    BookmarkList ownRows_;
    // The rows as the views last got them. A menu build re-sorts the list's own
    // sequence without telling anyone, so edits and deletions go to the Bookmark
    // the user sees in a row, not to whatever is at that index now.
    BookmarkList shown_;
    BookmarkList *rows_ = &ownRows_;
    ArrayHandler *list_ = nullptr;
};
