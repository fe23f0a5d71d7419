#include "store/MergeHandler.h"

#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "platform/PosixFile.h"
#include "store/ArrayHandler.h"
#include "store/BookmarkMerge.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

void logLine(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Once for each file and reason: a copy left in place is looked at again at every change.
void tellOnce(const QString &what, const Alert::Request &request) {
    static QSet<QString> told;
    if (told.contains(what))
        return;
    told.insert(what);
    QTimer::singleShot(0, QCoreApplication::instance(), [request] { Alert::run(request); });
}

// After the event that merged: a merge may run inside a save or a menu command.
void showMerged() {
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        ApplicationDelegate *delegate = Application::delegate();
        if (!delegate || Application::isTerminating())
            return;
        delegate->reloadBookmarks();
        delegate->updateTable();
    });
}

// What an outside version grew from: our last save when it holds all that save
// changed since the last version read from outside, else that version, the last
// one both machines had. A file merged elsewhere from our save then gives back
// our uses without counting them twice; a file written elsewhere at the same
// time, from the older version, neither deletes what only our save added nor
// takes back its uses, as it would measured against that save; and what the
// other side deleted of what both had is deleted. Only a count raised on both
// sides by the same amount is ambiguous: it is then taken as merged, not added.
const BookmarkList &baseFor(const BookmarkList &version, const BookmarkList &lastOurs,
                            const BookmarkList &ancestor) {
    return BookmarkMerge::holdsChanges(version, lastOurs, ancestor) ? lastOurs : ancestor;
}

// Merges one version into the list; true when the list changed.
bool take(ArrayHandler &list, const BookmarkList &base, const BookmarkList &version,
          const BookmarkList *onDisk, const QString &from) {
    const BookmarkList local = list.getUpdate();
    BookmarkMerge::Result result = BookmarkMerge::merge(base, local, version);
    if (BookmarkMerge::sameBookmarks(result.merged, local))
        return false;
    // What the other side deleted can still be restored here.
    for (const BookmarkRef &gone : std::as_const(result.deleted))
        logLine(QStringLiteral("Deleted by the merge of %1: %2")
                    .arg(from, gone->title().value_or(QStringLiteral("(no title)"))));
    list.trash().add(result.deleted);
    const bool fileHoldsIt = onDisk && BookmarkMerge::sameBookmarks(result.merged, *onDisk);
    logLine(QStringLiteral("Merged %1: %2 bookmarks").arg(from).arg(result.merged.size()));
    list.takeMerged(result.merged, fileHoldsIt);
    return true;
}

} // namespace

bool MergeHandler::mergeChangedFile(ArrayHandler &list) {
    const bool changed = mergeFile(list, std::nullopt);
    if (changed)
        showMerged();
    return changed;
}

bool MergeHandler::mergeFile(ArrayHandler &list, const std::optional<BookmarkList> &rivalOf) {
    // A write under way would make the file on disk look like another program's.
    list.finishSave();
    DataHandler &data = list.dataHandler();
    if (!data.changedOnDisk())
        return false;
    // Both are replaced by the read below.
    const BookmarkList lastOurs = data.readVersion(data.baseFile());
    const BookmarkList ancestor = data.readVersion(data.ancestorFile());
    QString error, keptAs;
    const std::optional<BookmarkList> outside = data.readChanged(&error, &keptAs);
    if (!outside) {
        logLine(QStringLiteral("Data file %1 changed on disk but cannot be read (%2); the "
                               "bookmarks in memory stay as they are")
                    .arg(data.destinationFile(), error));
        Alert::Request request;
        request.style = Alert::Style::Informational;
        request.messageText = QStringLiteral("The data file changed but cannot be read.");
        request.informativeText =
            QStringLiteral("%1 was changed by another program and cannot be read (%2). Your "
                           "bookmarks in Vesk stay as they are and are saved over it. ")
                .arg(data.destinationFile(), error) +
            (keptAs.isEmpty() ? QStringLiteral("No copy of the changed file could be kept.")
                              : QStringLiteral("The changed file is kept as %1.")
                                    .arg(QFileInfo(keptAs).fileName()));
        tellOnce(data.destinationFile() + u'\n' + error + u'\n' + keptAs, request);
        return false;
    }
    return take(list, rivalOf ? *rivalOf : baseFor(*outside, lastOurs, ancestor), *outside,
                &*outside, data.destinationFile());
}

bool MergeHandler::mergeAll(ArrayHandler &list) {
    list.finishSave();
    DataHandler &data = list.dataHandler();
    const QStringList copies = data.conflictCopies();
    std::vector<std::optional<QByteArray>> bytes;
    std::vector<int> readErrors;
    // Which copies hold our own last save.
    std::vector<bool> own;
    BookmarkList ancestor, lastOurs;
    if (!copies.isEmpty()) {
        // Taken before the file's merge below makes the file the ancestor.
        ancestor = data.readVersion(data.ancestorFile());
        lastOurs = data.readVersion(data.baseFile());
        const std::optional<QByteArray> base = PosixFile::readRegularFile(data.baseFile());
        for (const QString &copy : copies) {
            bytes.push_back(PosixFile::readRegularFile(copy));
            readErrors.push_back(errno);
            own.push_back(base && bytes.back() == base);
        }
    }
    const bool ownSaveLost = std::find(own.begin(), own.end(), true) != own.end();
    // Our own last save turned into a copy: the file then is no successor of it but a
    // rival, grown from the ancestor. Measured against our save, our additions would
    // look deleted there.
    bool changed = mergeFile(list, ownSaveLost ? std::optional(ancestor) : std::nullopt);

    QStringList merged;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const QString &copy = copies.at(i);
        QString error;
        std::optional<BookmarkList> version;
        if (!bytes[size_t(i)])
            error = PosixFile::systemError(readErrors[size_t(i)]);
        else
            version = DataHandler::parse(*bytes[size_t(i)], &error);
        if (!version) {
            logLine(QStringLiteral("Sync conflict copy %1 cannot be read (%2); it stays")
                        .arg(copy, error));
            Alert::Request request;
            request.style = Alert::Style::Informational;
            request.messageText = QStringLiteral("A sync conflict copy cannot be read.");
            request.informativeText =
                QStringLiteral("%1 cannot be read (%2). Its bookmarks are not merged; the file "
                               "stays where it is.")
                    .arg(copy, error);
            tellOnce(copy + u'\n' + error, request);
            continue;
        }
        // Our own save is in the list already; merged again, its uses would count twice.
        if (!own[size_t(i)])
            changed = take(list, baseFor(*version, lastOurs, ancestor), *version, nullptr, copy) ||
                      changed;
        merged.append(copy);
    }
    if (!merged.isEmpty() && list.save()) {
        for (const QString &copy : std::as_const(merged)) {
            if (QFile::remove(copy))
                logLine(QStringLiteral("Merged and removed %1").arg(copy));
        }
    }
    if (changed)
        showMerged();
    return changed;
}
