/*
 * A change of text makes the proxy test its rows again, each against the Bookmark the source model
 * gives for that row; an empty text passes every row without looking any up.
 */
#include "prefs/BookmarkFilterModel.h"

#include "prefs/BookmarkTableModel.h"

void BookmarkFilterModel::setText(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    invalidateFilter();
}

bool BookmarkFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    if (text_.isEmpty())
        return true;
    const auto *table = qobject_cast<const BookmarkTableModel *>(sourceModel());
    const Bookmark *b = table ? table->at(sourceRow) : nullptr;
    if (!b)
        return false;
    return b->title().value_or(QString()).contains(text_, Qt::CaseInsensitive) ||
           b->path().value_or(QString()).contains(text_, Qt::CaseInsensitive);
}
