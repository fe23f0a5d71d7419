#include "prefs/BookmarkTableModel.h"

#include "store/ArrayHandler.h"

#include <QCollator>

#include <algorithm>
#include <limits>

BookmarkTableModel::BookmarkTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void BookmarkTableModel::setOwnRows(const BookmarkList &rows) {
    beginResetModel();
    ownRows_ = rows;
    rows_ = &ownRows_;
    endResetModel();
}

void BookmarkTableModel::setListRows(BookmarkList *rows) {
    beginResetModel();
    rows_ = rows ? rows : &ownRows_;
    if (rows_ != &ownRows_)
        ownRows_.clear();
    endResetModel();
}

void BookmarkTableModel::reload() {
    beginResetModel();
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
    constexpr qint64 lowest = std::numeric_limits<qint32>::min();
    constexpr qint64 highest = std::numeric_limits<qint32>::max();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 magnitude = 0;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        // Stop growing once past the range; the clamp gives the limit.
        if (magnitude <= highest + 1)
            magnitude = magnitude * 10 + (text.at(i).unicode() - u'0');
    }
    return qint32(std::clamp(negative ? -magnitude : magnitude, lowest, highest));
}

const Bookmark *BookmarkTableModel::at(int row) const {
    // The list's own sequence can change under the model between reloads.
    if (row < 0 || row >= rows_->size() || !rows_->at(row))
        return nullptr;
    return rows_->at(row).get();
}

int BookmarkTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_->size());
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
    if (role != Qt::EditRole || !at(index.row()))
        return false;
    Bookmark &bookmark = *rows_->at(index.row());
    if (columnIdentifier(index.column()) == BookmarkKey::title)
        bookmark.setString(BookmarkKey::title, value.toString());
    else
        bookmark.setInteger(BookmarkKey::counter, counterValue(value.toString()));
    reload();
    handToList();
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
    reload();
    return ascending;
}

void BookmarkTableModel::deleteRows(const QList<int> &rows) {
    QList<int> doomed = rows;
    std::sort(doomed.begin(), doomed.end(), std::greater<>());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (int row : doomed) {
        if (row >= 0 && row < rows_->size())
            rows_->removeAt(row);
    }
    reload();
    handToList();
}

void BookmarkTableModel::handToList() {
    if (list_)
        list_->replaceArray(*rows_);
    emit rowsHandedToList();
}
