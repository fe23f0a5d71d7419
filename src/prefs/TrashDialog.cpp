/*
 * Lists the trash's entries and puts the selected ones back into the bookmark list. A row's number
 * is also its entry's position in the trash, and that is what restoreSelected hands to
 * Trash::restore. After a restore the rows are therefore built anew by reload, before the caller's
 * callback runs.
 */
#include "prefs/TrashDialog.h"

#include "store/ArrayHandler.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TrashDialog::TrashDialog(ArrayHandler &list, std::function<void()> restored, QWidget *parent)
    : QDialog(parent), list_(list), restored_(std::move(restored)), entries_(new QListWidget(this)),
      restore_(new QPushButton(QStringLiteral("&Restore"), this)) {
    setWindowTitle(QStringLiteral("Recently Deleted"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Deleted bookmarks are kept here for %1 days.").arg(Trash::keepDays), this));
    entries_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(entries_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(restore_, QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(restore_, &QPushButton::clicked, this, &TrashDialog::restoreSelected);
    connect(entries_, &QListWidget::itemSelectionChanged, this,
            [this] { restore_->setEnabled(!entries_->selectedItems().isEmpty()); });
    // Activating one item restores the whole selection, just as the button does.
    connect(entries_, &QListWidget::itemActivated, this, &TrashDialog::restoreSelected);
    resize(520, 360);
    reload();
}

// Keeps one row for each entry in the trash's own order; sorting or filtering the rows here would
// make restoreSelected restore the wrong entries.
void TrashDialog::reload() {
    entries_->clear();
    for (const Trash::Entry &e : list_.trash().entries()) {
        const QString title = e.bookmark.title().value_or(QString());
        const QString path = e.bookmark.path().value_or(QString());
        // Both texts go into one arg call, so a title that itself contains "%2" is not taken for a
        // placeholder. Given entries_ as parent, the item adds itself to the list.
        auto *item = new QListWidgetItem(
            QStringLiteral("%1 \u2014 deleted %2")
                .arg(title.isEmpty() ? path : title,
                     QLocale().toString(e.deleted.toLocalTime(), QLocale::ShortFormat)),
            entries_);
        item->setToolTip(path);
    }
    // The newest is the one an undo is after most often.
    if (entries_->count() > 0)
        entries_->setCurrentRow(0);
    // An empty trash selects nothing and so sends no selection signal; the button is disabled here
    // instead.
    restore_->setEnabled(!entries_->selectedItems().isEmpty());
}

void TrashDialog::restoreSelected() {
    // From the bottom up, so the rows still to restore keep their positions.
    QList<int> rows;
    // Row numbers are taken before anything is restored, since reload deletes the items.
    for (const QListWidgetItem *item : entries_->selectedItems())
        rows << entries_->row(item);
    // With rows 1 and 3 selected, 3 goes first and 1 stays valid; the other way round, the entry
    // at 3 would have moved to 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    int notRestored = 0;
    for (int row : rows) {
        if (!list_.trash().restore(row, list_))
            ++notRestored;
    }
    reload();
    if (restored_)
        restored_();
    // Told last, when the dialog and the caller's views already show the result.
    if (notRestored > 0)
        QMessageBox::information(
            this, windowTitle(),
            notRestored == 1
                ? QStringLiteral("1 bookmark was not restored: one with its title and path is "
                                 "in the list.")
                : QStringLiteral("%1 bookmarks were not restored: ones with their titles and "
                                 "paths are in the list.")
                      .arg(notRestored));
}
