#pragma once

#include <QSortFilterProxyModel>

// The bookmark table's rows whose title or path holds the typed text, case
// ignored. Rows keep the table model's order.
class BookmarkFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setText(const QString &text);
    const QString &text() const { return text_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString text_;
};
