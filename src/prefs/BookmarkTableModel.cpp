#include "prefs/BookmarkTableModel.h"

#include "store/ArrayHandler.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

BookmarkTableModel::BookmarkTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void BookmarkTableModel::setOwnRows(const BookmarkList &rows) {
    beginResetModel();
    ownRows_ = rows;
    rows_ = &ownRows_;
    shown_ = *rows_;
    endResetModel();
}

void BookmarkTableModel::setListRows(BookmarkList *rows) {
    beginResetModel();
    rows_ = rows ? rows : &ownRows_;
    if (rows_ != &ownRows_)
        ownRows_.clear();
    shown_ = *rows_;
    endResetModel();
}

void BookmarkTableModel::reload() {
    beginResetModel();
    shown_ = *rows_;
    endResetModel();
}

QString BookmarkTableModel::columnIdentifier(int column) {
    switch (column) {
    case TitleColumn:
        return BookmarkKey::title;
    case TypeColumn:
        return BookmarkKey::type;
    default:
        return BookmarkKey::counter;
    }
}

qint32 BookmarkTableModel::counterValue(const QString &text) {
    return Bookmark::leadingNumber(text).value_or(0);
}

Bookmark *BookmarkTableModel::at(int row) const {
    if (row < 0 || row >= shown_.size())
        return nullptr;
    return shown_.at(row).get();
}

int BookmarkTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

int BookmarkTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BookmarkTableModel::data(const QModelIndex &index, int role) const {
    const Bookmark *bookmark = at(index.row());
    if (!bookmark || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    switch (index.column()) {
    case TitleColumn:
        return bookmark->title().value_or(QString());
    case TypeColumn:
        return bookmark->type().value_or(QString());
    default:
        // Edited as text, so that "12abc" can be typed and read as 12.
        if (role == Qt::EditRole)
            return QString::number(bookmark->counter());
        return bookmark->counter();
    }
}

QVariant BookmarkTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TitleColumn:
        return tr("Title");
    case TypeColumn:
        return tr("Kind");
    default:
        return tr("Uses");
    }
}

Qt::ItemFlags BookmarkTableModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The kind says which script opens a Bookmark: not for hand editing.
    if (index.isValid() && index.column() != TypeColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool BookmarkTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    Bookmark *shown = at(index.row());
    if (role != Qt::EditRole || !shown)
        return false;
    Bookmark &bookmark = *shown;
    const bool title = columnIdentifier(index.column()) == BookmarkKey::title;
    // Through the list, which keeps its order and its duplicate rule up to date.
    if (title && list_)
        list_->setTitle(bookmark, value.toString());
    else if (title)
        bookmark.setString(BookmarkKey::title, value.toString());
    else if (list_)
        list_->setCounter(bookmark, counterValue(value.toString()));
    else
        bookmark.setInteger(BookmarkKey::counter, counterValue(value.toString()));
    // The one row, and no reset: that would close the editor and lose the table's
    // current row and the keyboard focus while the edit ends.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    emit rowsHandedToList();
    return true;
}

bool BookmarkTableModel::sortByColumnClick(int column) {
    const QString key = columnIdentifier(column);
    bool ascending;
    if (key == BookmarkKey::title) {
        ascending = ascTitle % 2 != 0;
        ++ascTitle;
        ascType = ascCounter = 1;
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(rows_->begin(), rows_->end(),
                         [&](const BookmarkRef &a, const BookmarkRef &b) {
                             const auto ta = a->title(), tb = b->title();
                             if (!ta || !tb)
                                 return ta && !tb; // without a title: last
                             const int c = collator.compare(*ta, *tb);
                             return ascending ? c < 0 : c > 0;
                         });
    } else if (key == BookmarkKey::type) {
        ascending = ascType % 2 != 0;
        ++ascType;
        ascTitle = ascCounter = 1;
        std::stable_sort(rows_->begin(), rows_->end(),
                         [&](const BookmarkRef &a, const BookmarkRef &b) {
                             const auto ta = a->type(), tb = b->type();
                             if (!ta || !tb)
                                 return ta && !tb;
                             const int c = ta->compare(*tb, Qt::CaseSensitive);
                             return ascending ? c < 0 : c > 0;
                         });
    } else {
        ascending = ascCounter % 2 == 0;
        ++ascCounter;
        ascTitle = ascType = 1;
        std::stable_sort(rows_->begin(), rows_->end(),
                         [&](const BookmarkRef &a, const BookmarkRef &b) {
                             const qint32 ca = a->counter(), cb = b->counter();
                             return ascending ? ca < cb : ca > cb;
                         });
    }
    if (!rowsAreOwn() && list_)
        list_->orderChanged();
    reload();
    return ascending;
}

void BookmarkTableModel::deleteRows(const QList<int> &rows) {
    QSet<const Bookmark *> doomed;
    for (int row : rows) {
        if (const Bookmark *b = at(row))
            doomed.insert(b);
    }
    // The list keeps its own order; rows of the table's own lose the same Bookmarks.
    if (list_)
        list_->removeBookmarks(doomed);
    if (rowsAreOwn() || !list_)
        rows_->removeIf([&](const BookmarkRef &b) { return doomed.contains(b.get()); });
    reload();
    // Handed over even when nothing went: the list saves what the table shows.
    if (list_)
        list_->replaceArray(list_->bookmarkList());
    emit rowsHandedToList();
}
