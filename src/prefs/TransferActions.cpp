/*
 * Brings bookmarks into the list from an import or a backup, writes them out to a file, and opens
 * the trash dialog. importFile only picks a path and hands it to importFrom, and merging a backup
 * goes through the same BookmarkImport::addTo as an import. Whatever alters the list is followed
 * by changed_, so that menu and table catch up. Cancelling a file or backup dialog returns before
 * anything is written or changed.
 */
#include "prefs/TransferActions.h"

#include "prefs/TrashDialog.h"
#include "store/ArrayHandler.h"
#include "transfer/BackupRestore.h"
#include "transfer/BookmarkExport.h"
#include "transfer/BookmarkImport.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <optional>

// The window owns this object as its QObject parent. The list is held by reference and must
// outlive it; changed may be empty, so it is tested before each call.
TransferActions::TransferActions(ArrayHandler &list, QWidget *window, std::function<void()> changed)
    : QObject(window), list_(list), window_(window), changed_(std::move(changed)) {}

// Returns only once the import has ended, though the nested loop goes on handling events
// meanwhile. The worker only reads; the list is altered after it has stopped, on the calling
// thread.
void TransferActions::importFrom(const QString &source) {
    // Read away from the main loop, so a long import shows its progress and
    // the tray stays answering.
    std::optional<QList<Bookmark>> read;
    QString error;
    QEventLoop wait;
    // The lambda writes to this function's locals by reference, so the function must not return
    // before the thread has ended.
    QThread *worker = QThread::create([&] { read = BookmarkImport::readSource(source, &error); });
    // The signal comes from the worker while the loop lives in this thread, so quit is queued: a
    // read that ends before exec() starts still ends the loop.
    connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
    // The range 0 to 0 shows a busy bar without a percentage, and the null button text leaves out
    // a cancel button.
    QProgressDialog progress(QStringLiteral("Importing bookmarks\u2026"), QString(), 0, 0, window_);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progressDelayMs);
    progress.setValue(0);
    worker->start();
    wait.exec();
    // finished is emitted just before the thread really ends, and a QThread must not be deleted
    // while it still runs.
    worker->wait();
    delete worker;
    // This also stops the delay timer, so a read shorter than progressDelayMs does not bring the
    // progress up later.
    progress.reset();

    if (!read) {
        QMessageBox::warning(window_, QStringLiteral("Import"),
                             QStringLiteral("Nothing was imported: %1.").arg(error));
        return;
    }
    const BookmarkImport::Summary summary = BookmarkImport::addTo(list_, *read);
    if (summary.added > 0 && changed_)
        changed_();
    QMessageBox::information(window_, QStringLiteral("Import"), BookmarkImport::describe(summary));
}

void TransferActions::importFile() {
    const QString file = QFileDialog::getOpenFileName(
        window_, QStringLiteral("Import Bookmarks"), QString(),
        QStringLiteral(
            "Bookmarks (*.html *.htm *.json *.plist *.sqlite Bookmarks);;All files (*)"));
    if (!file.isEmpty())
        importFrom(file);
}

void TransferActions::exportFile() {
    QString filter;
    QString file = QFileDialog::getSaveFileName(
        window_, QStringLiteral("Export Bookmarks"), QStringLiteral("bookmarks.html"),
        QStringLiteral("Bookmark HTML (*.html);;Vesk data file (*.plist)"), &filter);
    if (file.isEmpty())
        return;
    // With no suffix typed, the chosen filter decides: "links" becomes "links.plist" under the
    // data file filter, else "links.html". A name such as "links.v2" has a suffix and stays.
    if (QFileInfo(file).suffix().isEmpty())
        file += filter.contains(QLatin1String("plist")) ? QStringLiteral(".plist")
                                                        : QStringLiteral(".html");
    QString error;
    if (!BookmarkExport::writeFile(file, list_.getUpdate(), &error))
        QMessageBox::warning(window_, QStringLiteral("Export"),
                             QStringLiteral("The bookmarks were not exported: %1.").arg(error));
}

void TransferActions::showTrash() {
    TrashDialog dialog(list_, changed_, window_);
    dialog.exec();
}

void TransferActions::restoreBackup() {
    const QStringList backups = BackupRestore::backups(list_.dataHandler());
    if (backups.isEmpty()) {
        QMessageBox::information(window_, QStringLiteral("Restore a Backup"),
                                 QStringLiteral("There is no backup yet: Vesk keeps one a day "
                                                "when it saves your bookmarks."));
        return;
    }
    QStringList names;
    for (const QString &path : backups)
        names << QFileInfo(path).fileName();
    bool ok = false;
    const QString chosen = QInputDialog::getItem(window_, QStringLiteral("Restore a Backup"),
                                                 QStringLiteral("Backup:"), names, 0, false, &ok);
    if (!ok)
        return;
    // names was filled in the order of backups, so an index in one serves the other; the box is
    // not editable, so chosen is one of them.
    const QString path = backups.at(names.indexOf(chosen));
    QString error;
    // Read before the question, which needs the backup's count, so an unreadable backup is told
    // before any choice is made.
    const std::optional<BookmarkList> backup = BackupRestore::read(path, &error);
    if (!backup) {
        QMessageBox::warning(window_, QStringLiteral("Restore a Backup"),
                             QStringLiteral("Nothing was restored: %1.").arg(error));
        return;
    }
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Restore a Backup"),
                    QStringLiteral("%1 holds %2 bookmarks; the list holds %3.")
                        .arg(chosen)
                        .arg(backup->size())
                        .arg(list_.getUpdate().size()),
                    QMessageBox::Cancel, window_);
    ask.setInformativeText(QStringLiteral(
        "Merge adds those not in the list. Replace makes the list the backup's and puts "
        "the bookmarks it holds now in Recently deleted."));
    QPushButton *merge = ask.addButton(QStringLiteral("&Merge"), QMessageBox::AcceptRole);
    QPushButton *replace = ask.addButton(QStringLiteral("&Replace"), QMessageBox::DestructiveRole);
    ask.exec();
    // Cancel, or closing the box, matches neither button and leaves the list alone.
    if (ask.clickedButton() == merge) {
        QList<Bookmark> bookmarks;
        for (const BookmarkRef &b : *backup)
            bookmarks << *b;
        const BookmarkImport::Summary summary = BookmarkImport::addTo(list_, bookmarks);
        if (changed_)
            changed_();
        QMessageBox::information(window_, QStringLiteral("Restore a Backup"),
                                 BookmarkImport::describe(summary));
    } else if (ask.clickedButton() == replace) {
        BackupRestore::replace(list_, *backup);
        if (changed_)
            changed_();
    }
}
