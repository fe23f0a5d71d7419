#include "prefs/BookmarkTableModel.h"

#include "store/ArrayHandler.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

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

int BookmarkTableModel::rowOf(const Bookmark *bookmark) const {
    for (qsizetype row = 0; row < shown_.size(); ++row) {
        if (shown_.at(row).get() == bookmark)
            return int(row);
    }
    return -1;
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
        return BookmarkKind::inWords(bookmark->type().value_or(QString()));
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
    BookmarkRef copy;
    if (title && list_)
        copy = list_->setTitle(bookmark, value.toString());
    else if (title)
        bookmark.setString(BookmarkKey::title, value.toString());
    else if (list_)
        copy = list_->setCounter(bookmark, counterValue(value.toString()));
    else
        bookmark.setInteger(BookmarkKey::counter, counterValue(value.toString()));
    // Edited in a copy that took the Bookmark's place in the list: the row shows that.
    if (copy) {
        if (rowsAreOwn() && ownRows_.value(index.row()).get() == shown)
            ownRows_[index.row()] = copy;
        shown_[index.row()] = copy;
    }
    // The one row, and no reset: that would close the editor and lose the table's
    // current row and the keyboard focus while the edit ends.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    emit rowsHandedToList();
    return true;
}

namespace {

// Sorts the rows by values taken once per row: `less` compares two of them, and rows
// without a value go last.
template <typename Value, typename Less>
void sortRows(BookmarkList &rows, const std::function<std::optional<Value>(const Bookmark &)> &of,
              Less less) {
    std::vector<std::pair<std::optional<Value>, BookmarkRef>> keyed;
    keyed.reserve(size_t(rows.size()));
    for (BookmarkRef &row : rows)
        keyed.emplace_back(of(*row), std::move(row));
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
        if (!a.first || !b.first)
            return a.first && !b.first;
        return less(*a.first, *b.first);
    });
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i] = std::move(keyed[size_t(i)].second);
}

} // namespace

bool BookmarkTableModel::sortByColumnClick(int column) {
    const QString key = columnIdentifier(column);
    bool ascending;
    if (key == BookmarkKey::title) {
        ascending = ascTitle % 2 != 0;
        ++ascTitle;
        ascType = ascCounter = 1;
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        sortRows<QString>(
            *rows_, [](const Bookmark &b) { return b.title(); },
            [&](const QString &a, const QString &b) {
                const int c = collator.compare(a, b);
                return ascending ? c < 0 : c > 0;
            });
    } else if (key == BookmarkKey::type) {
        ascending = ascType % 2 != 0;
        ++ascType;
        ascTitle = ascCounter = 1;
        sortRows<QString>(
            *rows_,
            // By the words the column shows, so the order is the one the user reads.
            [](const Bookmark &b) -> std::optional<QString> {
                if (const auto kind = b.type())
                    return BookmarkKind::inWords(*kind);
                return std::nullopt;
            },
            [&](const QString &a, const QString &b) {
                const int c = a.compare(b, Qt::CaseSensitive);
                return ascending ? c < 0 : c > 0;
            });
    } else {
        ascending = ascCounter % 2 == 0;
        ++ascCounter;
        ascTitle = ascType = 1;
        // Every row has a count (0 when missing), so none goes last for want of one.
        sortRows<qint32>(
            *rows_, [](const Bookmark &b) { return std::optional<qint32>(b.counter()); },
            [&](qint32 a, qint32 b) { return ascending ? a < b : a > b; });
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
