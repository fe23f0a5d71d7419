/*
 * Keeps deleted Bookmarks in memory, each stamped with its time of deletion, and mirrors them to a
 * plist file. The file is read once, on first use. Each change goes to disk through write(), which
 * gives a snapshot to a worker thread, one at a time; takeBackWrite() collects the result, from a
 * queued call or earlier from flush(). Positions in stored_ run from the oldest, those of
 * entries() from the newest.
 */
#include "store/Trash.h"

#include "platform/Clock.h"
#include "platform/PosixFile.h"
#include "store/ArrayHandler.h"
#include "store/DataHandler.h"

#include <cstdio>
#include <utility>

namespace {

// Without the stamp the copy can compare equal to the Bookmark as it was before the delete, which
// restore() by Bookmark relies on.
Bookmark withoutStamp(const Bookmark &stored) {
    Bookmark b = stored;
    b.remove(Trash::deletedKey);
    return b;
}

} // namespace

Trash::Trash(const QString &folder) : folder_(folder) {
    if (!folder_.isEmpty())
        file_ = folder_ + QStringLiteral("trash.plist");
}

void Trash::load() {
    if (loaded_)
        return;
    loaded_ = true;
    if (file_.isEmpty())
        return;
    const std::optional<QByteArray> bytes = PosixFile::readRegularFile(file_);
    if (!bytes)
        return;
    QString error;
    if (std::optional<BookmarkList> list = DataHandler::parse(*bytes, &error)) {
        stored_ = std::move(*list);
    } else {
        // Kept as it is: the next write would replace it, so it is moved out of the way.
        const QString aside = PosixFile::freeName(file_ + QStringLiteral(".unreadable"));
        if (!aside.isEmpty())
            std::rename(PosixFile::native(file_).constData(), PosixFile::native(aside).constData());
        std::fprintf(stderr, "Trash %s cannot be read (%s); kept as %s\n",
                     file_.toLocal8Bit().constData(), error.toLocal8Bit().constData(),
                     aside.toLocal8Bit().constData());
    }
    if (expire())
        write();
}

bool Trash::expire() {
    // With keepDays at 30, an entry stamped exactly 30 days ago stays and one a second older goes.
    const QDateTime limit = Clock::now().addDays(-keepDays);
    // An entry without a readable stamp cannot age, so it goes with the next expiry.
    return stored_.removeIf([&](const BookmarkRef &b) {
        const std::optional<QDateTime> when = b->date(deletedKey);
        return !when || *when < limit;
    }) > 0;
}

Trash::~Trash() {
    // The worker posts to context_ and must be joined before the members go; destroying a joinable
    // std::thread would end the program.
    flush();
}

void Trash::write() {
    if (file_.isEmpty()) {
        lastError_ = QStringLiteral("there is no data folder for this user");
        return;
    }
    // One flag stands for however many changes arrive during a write, because the write that
    // follows takes stored_ as it is by then.
    if (writing_) {
        writeAgain_ = true;
        return;
    }
    // Shared with the write: kept Bookmarks are never changed, and the next change to
    // the sequence copies it.
    const BookmarkList kept = stored_;
    writing_ = std::make_unique<Write>();
    std::promise<QString> promise;
    writing_->error = promise.get_future();
    Write *started = writing_.get();
    writing_->thread = std::thread([this, started, kept, folder = folder_, file = file_,
                                    promise = std::move(promise)]() mutable {
        QString error;
        if (PosixFile::makePath(folder, &error))
            PosixFile::writeAtomically(file, DataHandler::serialize(kept), &error);
        promise.set_value(error);
        QMetaObject::invokeMethod(
            &context_,
            [this, started] {
                // flush() may have taken this write back before the queued call runs; writing_ is
                // then null or belongs to a later write.
                if (writing_.get() == started)
                    takeBackWrite();
            },
            Qt::QueuedConnection);
    });
}

void Trash::takeBackWrite() {
    if (!writing_)
        return;
    // Moved out first, so that writing_ is null and the write() below starts a thread instead of
    // only setting the flag again.
    const std::unique_ptr<Write> done = std::move(writing_);
    lastError_ = done->error.get();
    done->thread.join();
    if (!lastError_.isEmpty())
        std::fprintf(stderr, "Trash not saved to %s: %s\n", file_.toLocal8Bit().constData(),
                     lastError_.toLocal8Bit().constData());
    if (std::exchange(writeAgain_, false))
        write();
}

void Trash::flush() {
    // Taking one write back can start the next, so this repeats until none is left.
    while (writing_)
        takeBackWrite();
}

void Trash::add(const BookmarkList &gone) {
    if (gone.isEmpty())
        return;
    load();
    const QDateTime now = Clock::now();
    for (const BookmarkRef &b : gone) {
        // The stamp goes on a copy, since the caller's Bookmarks are shared.
        auto kept = std::make_shared<Bookmark>(*b);
        kept->setDate(deletedKey, now);
        stored_.append(std::move(kept));
    }
    expire();
    write();
}

QList<Trash::Entry> Trash::entries() {
    load();
    if (expire())
        write();
    QList<Entry> result;
    result.reserve(stored_.size());
    // expire() has just removed the entries without a readable stamp, so each date can be
    // dereferenced here.
    for (qsizetype i = stored_.size() - 1; i >= 0; --i)
        result.append({withoutStamp(*stored_.at(i)), *stored_.at(i)->date(deletedKey)});
    return result;
}

bool Trash::restoreAt(qsizetype stored, ArrayHandler &list) {
    Bookmark b = withoutStamp(*stored_.at(stored));
    const qint32 id = b.id();
    if (id <= 0 || list.getItemByID(id))
        b.setInteger(BookmarkKey::id, list.nextFreeID());
    // An unchanged size tells that the list did not take the Bookmark; its entry then stays in the
    // trash.
    const qsizetype before = list.bookmarkList().size();
    list.appendContent(b);
    if (list.bookmarkList().size() == before)
        return false;
    stored_.removeAt(stored);
    write();
    return true;
}

bool Trash::restore(qsizetype index, ArrayHandler &list) {
    load();
    expire();
    // Checked after expire(), which may have shortened stored_ since the caller asked for
    // entries(). With 3 stored, index 0 becomes position 2.
    if (index < 0 || index >= stored_.size())
        return false;
    // entries() counts from the newest.
    return restoreAt(stored_.size() - 1 - index, list);
}

bool Trash::restore(const Bookmark &bookmark, ArrayHandler &list) {
    load();
    for (qsizetype i = stored_.size() - 1; i >= 0; --i) {
        if (withoutStamp(*stored_.at(i)) == bookmark)
            return restoreAt(i, list);
    }
    return false;
}
