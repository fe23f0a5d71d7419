#include "store/ArrayHandler.h"

#include "platform/Alert.h"
#include "store/MergeHandler.h"
#include "text/StringHandler.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <mutex>
#include <numeric>
#include <vector>

ArrayHandler &ArrayHandler::sharedArrayHandler() {
    static std::mutex lock;
    static ArrayHandler *instance = nullptr;
    // lock_guard releases the lock also when the constructor throws.
    std::lock_guard<std::mutex> guard(lock);
    if (!instance)
        instance = new ArrayHandler();
    return *instance;
}

ArrayHandler::ArrayHandler() : ArrayHandler(DataHandler()) {}

ArrayHandler::ArrayHandler(DataHandler dataHandler)
    : handleBookmarks(std::move(dataHandler)), trash_(handleBookmarks.destinationPath()) {
    bookmarks = handleBookmarks.getPlist();
    // A binary file or Bookmarks recovered from a damaged one are written back soon.
    change = handleBookmarks.needsSave();
    // Rows and openings find a Bookmark by its ID, so shared or missing ones would
    // act on the wrong Bookmark; the file gets the new ones at the next save.
    if (makeIDsDistinct())
        change = true;
    // Told once the event loop runs, not in the middle of the first menu build.
    if (const std::optional<Alert::Request> &notice = handleBookmarks.startupNotice())
        QTimer::singleShot(0, &saveTimer_, [request = *notice] { Alert::run(request); });
    saveTimer_.setInterval(saveIntervalMs);
    saveTimer_.setSingleShot(false);
    QObject::connect(&saveTimer_, &QTimer::timeout, &saveTimer_, [this] { save(); });
    saveTimer_.start();
    soonSaveTimer_.setInterval(soonSaveDelayMs);
    soonSaveTimer_.setSingleShot(true);
    QObject::connect(&soonSaveTimer_, &QTimer::timeout, &soonSaveTimer_, [this] { save(); });
    if (change)
        soonSaveTimer_.start();
}

void ArrayHandler::markChanged() {
    change = true;
    // Not restarted by later changes: a steady stream of them still saves.
    if (!soonSaveTimer_.isActive())
        soonSaveTimer_.start();
}

void ArrayHandler::replaceArray(const BookmarkList &list) {
    // Given our own sequence, this keeps the content and only marks a change.
    if (&list != &bookmarks)
        bookmarks = list;
    markChanged();
}

void ArrayHandler::takeMerged(const BookmarkList &merged, bool fileHoldsIt) {
    replaceArray(merged);
    // Written again, the same list would only travel back and forth between machines.
    if (fileHoldsIt)
        change = false;
}

namespace {

Alert::Request saveFailure(const QString &error, bool quitting) {
    Alert::Request request;
    request.style = Alert::Style::Critical;
    request.messageText = quitting
                              ? QStringLiteral("The latest changes to your bookmarks could not "
                                               "be saved and are lost when Vesk quits.")
                              : QStringLiteral("Your bookmarks could not be saved.");
    request.informativeText =
        quitting ? QStringLiteral("%1.").arg(error)
                 : QStringLiteral("%1. The file is as it was; Vesk keeps the changes and tries "
                                  "again at the next save.")
                       .arg(error);
    return request;
}

} // namespace

bool ArrayHandler::save() {
    if (!change)
        return true;
    // What another program put on disk is merged before it is written over.
    MergeHandler::mergeChangedFile(*this);
    if (!change)
        return true;
    if (handleBookmarks.saveAsPlist(bookmarks)) {
        change = false;
        return true;
    }
    const QString error = handleBookmarks.lastSaveError();
    if (!toldFailures.contains(error)) {
        toldFailures.insert(error);
        QTimer::singleShot(0, &saveTimer_,
                           [request = saveFailure(error, false)] { Alert::run(request); });
    }
    return false;
}

bool ArrayHandler::saveAtQuit() {
    if (change)
        MergeHandler::mergeChangedFile(*this);
    if (!change || handleBookmarks.saveAsPlist(bookmarks)) {
        change = false;
        return true;
    }
    Alert::run(saveFailure(handleBookmarks.lastSaveError(), true));
    return false;
}

qint32 ArrayHandler::getID() const {
    qint32 highest = 0;
    for (const BookmarkRef &bookmark : bookmarks)
        highest = std::max(highest, bookmark->id());
    return highest;
}

qint32 ArrayHandler::nextFreeID() const {
    const qint32 highest = getID();
    if (highest < std::numeric_limits<qint32>::max())
        return highest + 1;
    // Every ID up to the top may be in use only with 2^31 Bookmarks, so one is free.
    QSet<qint32> used;
    used.reserve(bookmarks.size());
    for (const BookmarkRef &bookmark : bookmarks)
        used.insert(bookmark->id());
    qint32 id = 1;
    while (used.contains(id))
        ++id;
    return id;
}

namespace {

// An ID as it must be stored: an integer from 1 to the largest 32-bit value,
// not one that was clamped into that range on reading.
bool isValidID(const PlistValue *value) {
    if (!value || !value->is(PlistValue::Type::Integer))
        return false;
    const PlistValue::Integer n = value->integer();
    return !n.negative && n.magnitude >= 1 &&
           n.magnitude <= quint64(std::numeric_limits<qint32>::max());
}

} // namespace

bool ArrayHandler::makeIDsDistinct() {
    QSet<qint32> used;
    used.reserve(bookmarks.size());
    std::vector<qsizetype> renumber;
    qint32 highest = 0;
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        const Bookmark &bookmark = *bookmarks.at(i);
        const qint32 id = bookmark.id();
        if (isValidID(bookmark.value(BookmarkKey::id)) && !used.contains(id)) {
            used.insert(id);
            highest = std::max(highest, id);
        } else {
            renumber.push_back(i);
        }
    }
    qint32 lowestFree = 1;
    for (qsizetype i : renumber) {
        qint32 id;
        if (highest < std::numeric_limits<qint32>::max()) {
            id = ++highest;
        } else {
            while (used.contains(lowestFree))
                ++lowestFree;
            id = lowestFree;
        }
        used.insert(id);
        auto renumbered = std::make_shared<Bookmark>(*bookmarks.at(i));
        renumbered->setInteger(BookmarkKey::id, id);
        bookmarks[i] = std::move(renumbered);
    }
    return !renumber.empty();
}

BookmarkList &ArrayHandler::appendContent(const Bookmark &bookmark) {
    const std::optional<QString> title = bookmark.title();
    const std::optional<QString> path = bookmark.path();
    // A missing title or path equals nothing, so such a Bookmark is never a duplicate.
    if (title && path) {
        for (const BookmarkRef &existing : bookmarks) {
            if (existing->stringEquals(BookmarkKey::title, *title) &&
                existing->stringEquals(BookmarkKey::path, *path))
                return bookmarks;
        }
    }
    bookmarks.append(std::make_shared<Bookmark>(bookmark));
    markChanged();
    return bookmarks;
}

std::optional<Bookmark> ArrayHandler::getItemByID(qint32 id) const {
    for (const BookmarkRef &bookmark : bookmarks) {
        if (bookmark->id() == id)
            return *bookmark;
    }
    return std::nullopt;
}

qsizetype ArrayHandler::indexOfDisplayTitle(const QString &displayTitle) const {
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        const PlistValue *title = bookmarks.at(i)->value(BookmarkKey::title);
        if (!title || !title->is(PlistValue::Type::String))
            continue;
        // Both shortened forms, whatever the kind: only the shown text reaches us.
        if (StringHandler::changeLengthEquals(title->string(), displayTitle) ||
            StringHandler::changeFileLengthEquals(title->string(), displayTitle))
            return i;
    }
    return -1;
}

std::optional<Bookmark> ArrayHandler::getItemByTitle(const QString &displayTitle) const {
    const qsizetype i = indexOfDisplayTitle(displayTitle);
    if (i < 0)
        return std::nullopt;
    return *bookmarks.at(i);
}

void ArrayHandler::updateItem(const QString &displayTitle) {
    const qsizetype i = indexOfDisplayTitle(displayTitle);
    if (i >= 0)
        countUseAt(i);
}

void ArrayHandler::countUseAt(qsizetype i) {
    auto counted = std::make_shared<Bookmark>(*bookmarks.at(i));
    const qint32 counter = counted->counter();
    // Saturate rather than wrap to a negative count.
    counted->setInteger(BookmarkKey::counter,
                        counter == std::numeric_limits<qint32>::max() ? counter : counter + 1);
    bookmarks[i] = std::move(counted);
    markChanged();
}

void ArrayHandler::deleteEntryByTitle(const QString &displayTitle) {
    const qsizetype i = indexOfDisplayTitle(displayTitle);
    if (i < 0)
        return;
    trash_.add({bookmarks.at(i)});
    bookmarks.removeAt(i);
    markChanged();
}

qsizetype ArrayHandler::indexOfID(qint32 id) const {
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        if (bookmarks.at(i)->id() == id)
            return i;
    }
    return -1;
}

void ArrayHandler::updateItemByID(qint32 id) {
    const qsizetype i = indexOfID(id);
    if (i >= 0)
        countUseAt(i);
}

void ArrayHandler::deleteEntryByID(qint32 id) {
    const qsizetype i = indexOfID(id);
    if (i < 0)
        return;
    trash_.add({bookmarks.at(i)});
    bookmarks.removeAt(i);
    markChanged();
}

BookmarkList &ArrayHandler::deleteEntry(const QList<qsizetype> &positions) {
    std::vector<bool> doomed(size_t(bookmarks.size()), false);
    for (qsizetype p : positions) {
        if (p >= 0 && p < bookmarks.size())
            doomed[size_t(p)] = true;
    }
    BookmarkList kept;
    BookmarkList gone;
    kept.reserve(bookmarks.size());
    for (qsizetype i = 0; i < bookmarks.size(); ++i)
        (doomed[size_t(i)] ? gone : kept).append(bookmarks.at(i));
    trash_.add(gone);
    bookmarks = std::move(kept);
    markChanged();
    return bookmarks;
}

void ArrayHandler::deleteMissingLinks() {
    BookmarkList gone;
    const qsizetype removed = bookmarks.removeIf([&gone](const BookmarkRef &bookmark) {
        if (!bookmark->stringEquals(BookmarkKey::type, BookmarkKind::file) &&
            !bookmark->stringEquals(BookmarkKey::type, BookmarkKind::folder))
            return false;
        const std::optional<QString> path = bookmark->path();
        if (path && QFileInfo::exists(*path))
            return false;
        gone.append(bookmark);
        return true;
    });
    // A file on a drive that is not mounted just now comes back from the trash.
    trash_.add(gone);
    // Set even when nothing went, so the next save writes the file; but only a
    // real removal is saved soon, since this runs before every menu build.
    if (removed > 0)
        markChanged();
    else
        change = true;
}

namespace {

// One Bookmark's value under one criterion, taken once before sorting.
struct SortValue {
    bool present = false;
    qint64 number = 0;
    // Case-folded once: folding per code point and then comparing units
    // orders exactly as QString::compare(..., Qt::CaseInsensitive) does.
    QString folded;
};

SortValue sortValue(const Bookmark &bookmark, const ArrayHandler::SortCriterion &criterion) {
    using Kind = ArrayHandler::SortCriterion::Kind;
    SortValue v;
    switch (criterion.kind) {
    case Kind::String: {
        const PlistValue *p = bookmark.value(criterion.key);
        if (p && p->is(PlistValue::Type::String)) {
            v.present = true;
            v.folded = p->string().toCaseFolded();
        }
        break;
    }
    case Kind::Date: {
        const PlistValue *p = bookmark.value(criterion.key);
        if (p && p->is(PlistValue::Type::Date)) {
            v.present = true;
            v.number = p->date().secsSinceEpoch;
        }
        break;
    }
    case Kind::Counter:
        if (const std::optional<qint32> n = bookmark.integer(criterion.key)) {
            v.present = true;
            v.number = *n;
        }
        break;
    }
    return v;
}

// <0 when a goes first. Missing values go last in either direction.
int compareValues(const SortValue &a, const SortValue &b,
                  const ArrayHandler::SortCriterion &criterion) {
    if (a.present != b.present)
        return a.present ? -1 : 1;
    if (!a.present)
        return 0;
    int r;
    if (criterion.kind == ArrayHandler::SortCriterion::Kind::String)
        r = QStringView(a.folded).compare(QStringView(b.folded));
    else
        r = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    return criterion.ascending ? r : -r;
}

} // namespace

BookmarkList &ArrayHandler::sortBy(const QString &key, bool grouped, bool asc) {
    using Kind = SortCriterion::Kind;
    if (key == BookmarkKey::date)
        descriptorType = {key, Kind::Date, false};
    else if (key == BookmarkKey::counter)
        descriptorType = {key, Kind::Counter, false};
    else
        descriptorType = {key, Kind::String, asc};
    if (grouped)
        descriptorGroup = SortCriterion{BookmarkKey::type, Kind::String, true};
    else
        descriptorGroup.reset();
    sortArray.clear();
    if (descriptorGroup)
        sortArray.append(*descriptorGroup);
    sortArray.append(descriptorType);

    // Take every Bookmark's values once, so the comparisons look up no keys.
    const qsizetype n = bookmarks.size();
    const qsizetype width = sortArray.size();
    std::vector<SortValue> values(size_t(n * width));
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype c = 0; c < width; ++c)
            values[size_t(i * width + c)] = sortValue(*bookmarks.at(i), sortArray.at(c));
    }
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype c = 0; c < width; ++c) {
            const int r = compareValues(values[size_t(a * width + c)],
                                        values[size_t(b * width + c)], sortArray.at(c));
            if (r != 0)
                return r < 0;
        }
        return false;
    });

    // Move the references: copying them would touch every Bookmark's count again.
    BookmarkList sorted;
    sorted.reserve(n);
    for (qsizetype i : order)
        sorted.append(std::move(bookmarks[i]));
    bookmarks = std::move(sorted);
    return bookmarks;
}
