#include "store/ArrayHandler.h"

#include "store/FreeIDs.h"

#include "platform/Alert.h"
#include "store/MergeHandler.h"
#include "text/StringHandler.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Moves the Bookmark at from to to, those between one place over: one block move of
// what lies between, as bytes (BookmarkRef is relocatable), rather than one of the rest
// of the list for its removal and another for its insertion.
void moveWithin(BookmarkList &list, qsizetype from, qsizetype to) {
    if (from == to)
        return;
    BookmarkRef *data = list.data();
    alignas(BookmarkRef) unsigned char held[sizeof(BookmarkRef)];
    std::memcpy(held, static_cast<void *>(data + from), sizeof(BookmarkRef));
    if (from < to)
        std::memmove(static_cast<void *>(data + from), static_cast<void *>(data + from + 1),
                     size_t(to - from) * sizeof(BookmarkRef));
    else
        std::memmove(static_cast<void *>(data + to + 1), static_cast<void *>(data + to),
                     size_t(from - to) * sizeof(BookmarkRef));
    std::memcpy(static_cast<void *>(data + to), held, sizeof(BookmarkRef));
}

// Removes at i, moving the shorter side: the front, then the list starts one later.
void eraseAt(BookmarkList &list, qsizetype i) {
    if (i < list.size() / 2) {
        moveWithin(list, i, 0);
        list.removeFirst();
    } else {
        list.removeAt(i);
    }
}

} // namespace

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
    QObject::connect(&saveTimer_, &QTimer::timeout, &saveTimer_, [this] { saveInBackground(); });
    saveTimer_.start();
    soonSaveTimer_.setInterval(soonSaveDelayMs);
    soonSaveTimer_.setSingleShot(true);
    QObject::connect(&soonSaveTimer_, &QTimer::timeout, &soonSaveTimer_,
                     [this] { saveInBackground(); });
    if (change)
        soonSaveTimer_.start();
}

ArrayHandler::~ArrayHandler() {
    if (writing)
        writing->thread.join();
}

void ArrayHandler::setChanged() {
    change = true;
    ++changes;
}

void ArrayHandler::markChanged() {
    setChanged();
    // Not restarted by later changes: a steady stream of them still saves.
    if (!soonSaveTimer_.isActive())
        soonSaveTimer_.start();
}

void ArrayHandler::replaceArray(const BookmarkList &list) {
    // Given our own sequence, this keeps the content and only marks a change.
    if (&list != &bookmarks) {
        bookmarks = list;
        dropIndexes();
        orderKnown = false;
    }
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

bool ArrayHandler::settleSave(bool saved, quint64 changesAt, const QString &error) {
    if (saved) {
        // A change made while the copy was written is still to be saved.
        if (changes == changesAt)
            change = false;
        return true;
    }
    if (!toldFailures.contains(error)) {
        toldFailures.insert(error);
        QTimer::singleShot(0, &saveTimer_,
                           [request = saveFailure(error, false)] { Alert::run(request); });
    }
    return false;
}

bool ArrayHandler::save() {
    finishSave();
    if (!change)
        return true;
    // What another program put on disk is merged before it is written over.
    MergeHandler::mergeChangedFile(*this);
    if (!change)
        return true;
    const quint64 changesAt = changes;
    const bool saved = handleBookmarks.saveAsPlist(bookmarks);
    return settleSave(saved, changesAt, handleBookmarks.lastSaveError());
}

void ArrayHandler::saveInBackground() {
    if (writing) {
        saveAfterWrite = true;
        return;
    }
    if (!change)
        return;
    MergeHandler::mergeChangedFile(*this);
    if (!change)
        return;
    auto job = std::make_shared<DataHandler::SaveJob>(handleBookmarks.prepareSave(bookmarks));
    writing = std::make_unique<Write>();
    writing->changesAt = changes;
    std::promise<DataHandler::SaveOutcome> promise;
    writing->outcome = promise.get_future();
    const DataHandler *data = &handleBookmarks;
    Write *started = writing.get();
    writing->thread =
        std::thread([this, data, job, started, promise = std::move(promise)]() mutable {
            promise.set_value(data->write(*job));
            // The copy goes here, not on the main thread.
            job.reset();
            QMetaObject::invokeMethod(
                &saveTimer_,
                [this, started] {
                    // Taken back already, by a wait.
                    if (writing.get() != started)
                        return;
                    finishSave();
                },
                Qt::QueuedConnection);
        });
}

void ArrayHandler::finishSave() {
    if (!writing)
        return;
    const std::unique_ptr<Write> done = std::move(writing);
    const DataHandler::SaveOutcome outcome = done->outcome.get();
    done->thread.join();
    const bool saved = handleBookmarks.finishSave(outcome);
    settleSave(saved, done->changesAt, handleBookmarks.lastSaveError());
    if (std::exchange(saveAfterWrite, false) && change && !soonSaveTimer_.isActive())
        soonSaveTimer_.start();
}

bool ArrayHandler::saveAtQuit() {
    finishSave();
    trash_.flush();
    if (change)
        MergeHandler::mergeChangedFile(*this);
    if (!change || handleBookmarks.saveAsPlist(bookmarks)) {
        change = false;
        return true;
    }
    Alert::run(saveFailure(handleBookmarks.lastSaveError(), true));
    return false;
}

BookmarkList &ArrayHandler::getUpdate() {
    dropIndexes();
    orderKnown = false;
    return bookmarks;
}

void ArrayHandler::orderChanged() {
    orderKnown = false;
}

// ---- the indexes -----------------------------------------------------------

namespace {

size_t titleAndPathHash(const QString &title, const QString &path) {
    return qHashMulti(0, title, path);
}

bool isLink(const Bookmark &bookmark) {
    return bookmark.stringEquals(BookmarkKey::type, BookmarkKind::file) ||
           bookmark.stringEquals(BookmarkKey::type, BookmarkKind::folder);
}

} // namespace

void ArrayHandler::dropIndexes() {
    indexed = false;
    ids.clear();
    titlesAndPaths.clear();
    links.clear();
}

void ArrayHandler::ensureIndexed() const {
    if (indexed)
        return;
    indexed = true;
    ids.clear();
    titlesAndPaths.clear();
    titlesAndPaths.reserve(bookmarks.size());
    links.clear();
    for (const BookmarkRef &bookmark : bookmarks)
        indexAdd(*bookmark);
}

void ArrayHandler::indexAdd(const Bookmark &bookmark) const {
    if (!indexed)
        return;
    IDUse &use = ids[bookmark.id()];
    use.only = ++use.count == 1 ? &bookmark : nullptr;
    const std::optional<QString> title = bookmark.title();
    const std::optional<QString> path = bookmark.path();
    if (title && path)
        titlesAndPaths.insert(titleAndPathHash(*title, *path), &bookmark);
    if (isLink(bookmark))
        links.insert(&bookmark, path.value_or(QString()));
}

void ArrayHandler::indexRemove(const Bookmark &bookmark) const {
    if (!indexed)
        return;
    const auto it = ids.find(bookmark.id());
    if (it != ids.end()) {
        // The one left is found by a pass when next asked for.
        it->second.only = nullptr;
        if (--it->second.count <= 0)
            ids.erase(it);
    }
    const std::optional<QString> title = bookmark.title();
    const std::optional<QString> path = bookmark.path();
    if (title && path)
        titlesAndPaths.remove(titleAndPathHash(*title, *path), &bookmark);
    links.remove(&bookmark);
}

const Bookmark *ArrayHandler::bookmarkWithID(qint32 id) const {
    ensureIndexed();
    const auto it = ids.find(id);
    if (it == ids.end())
        return nullptr;
    if (it->second.only)
        return it->second.only;
    // Shared, or left alone by a removal: the first in the list's order.
    for (const BookmarkRef &bookmark : bookmarks) {
        if (bookmark->id() == id) {
            if (it->second.count == 1)
                it->second.only = bookmark.get();
            return bookmark.get();
        }
    }
    return nullptr;
}

qint32 ArrayHandler::getID() const {
    ensureIndexed();
    return ids.empty() ? 0 : std::max(0, ids.rbegin()->first);
}

qint32 ArrayHandler::nextFreeID() const {
    const qint32 highest = getID();
    if (highest < std::numeric_limits<qint32>::max())
        return highest + 1;
    // Every ID up to the top may be in use only with 2^31 Bookmarks, so one is free.
    qint32 id = 1;
    for (auto it = ids.lower_bound(1); it != ids.end() && it->first == id; ++it)
        ++id;
    return id;
}

qsizetype ArrayHandler::positionOf(const Bookmark *bookmark) const {
    if (orderKnown) {
        // In the sorted part, among those that sort equal to it; one changed since the
        // sort may not be found so, nor may a search that met one: then a pass finds it.
        const auto begin = bookmarks.begin(), end = bookmarks.begin() + sortedCount;
        auto it =
            std::lower_bound(begin, end, bookmark, [&](const BookmarkRef &a, const Bookmark *b) {
                return compareKeys(*a, *b) < 0;
            });
        for (; it != end && compareKeys(**it, *bookmark) == 0; ++it) {
            if (it->get() == bookmark)
                return it - bookmarks.begin();
        }
        for (qsizetype i : stalePositions) {
            if (bookmarks.at(i).get() == bookmark)
                return i;
        }
        for (qsizetype i = sortedCount; i < bookmarks.size(); ++i) {
            if (bookmarks.at(i).get() == bookmark)
                return i;
        }
    }
    // Changed under its key since the sort, or no order known: a pass.
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        if (bookmarks.at(i).get() == bookmark)
            return i;
    }
    return -1;
}

void ArrayHandler::removeAtPosition(qsizetype i) {
    // Every removal is a delete: what goes can be restored from the trash.
    trash_.add({bookmarks.at(i)});
    indexRemove(*bookmarks.at(i));
    eraseAt(bookmarks, i);
    if (!orderKnown)
        return;
    if (i < sortedCount)
        --sortedCount;
    std::erase(stalePositions, i);
    for (qsizetype &p : stalePositions) {
        if (p > i)
            --p;
    }
}

qsizetype ArrayHandler::removeWhere(const std::vector<bool> &doomed) {
    std::vector<qsizetype> newPosition(size_t(bookmarks.size()), -1);
    BookmarkList kept;
    kept.reserve(bookmarks.size());
    BookmarkList gone;
    qsizetype keptSorted = 0;
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        if (doomed[size_t(i)]) {
            indexRemove(*bookmarks.at(i));
            gone.append(bookmarks.at(i));
            continue;
        }
        newPosition[size_t(i)] = kept.size();
        if (i < sortedCount)
            ++keptSorted;
        kept.append(std::move(bookmarks[i]));
    }
    const qsizetype removed = bookmarks.size() - kept.size();
    bookmarks = std::move(kept);
    trash_.add(gone);
    if (orderKnown) {
        sortedCount = keptSorted;
        std::vector<qsizetype> stale;
        for (qsizetype p : stalePositions) {
            if (newPosition[size_t(p)] >= 0)
                stale.push_back(newPosition[size_t(p)]);
        }
        stalePositions = std::move(stale);
    }
    return removed;
}

void ArrayHandler::changedAt(qsizetype i, const QString &key) {
    if (!orderKnown || i >= sortedCount)
        return;
    const bool sortsByKey = std::any_of(sortArray.begin(), sortArray.end(),
                                        [&](const SortCriterion &c) { return c.key == key; });
    if (sortsByKey &&
        std::find(stalePositions.begin(), stalePositions.end(), i) == stalePositions.end())
        stalePositions.push_back(i);
}

namespace {

// Whether every Bookmark's "ID" is a valid one of its own, as in any file Vesk wrote: told
// by marks in a bitmap when the IDs are dense, else by sorting a copy, not by a set.
bool idsAreDistinct(const BookmarkList &bookmarks) {
    std::vector<qint32> ids;
    ids.reserve(size_t(bookmarks.size()));
    qint32 highest = 0;
    for (const BookmarkRef &bookmark : bookmarks) {
        if (!FreeIDs::isValid(*bookmark))
            return false;
        ids.push_back(bookmark->id());
        highest = std::max(highest, ids.back());
    }
    if (quint64(highest) <= 4 * quint64(ids.size()) + 64) {
        std::vector<bool> held(size_t(highest) + 1, false);
        for (qint32 id : ids) {
            if (held[size_t(id)])
                return false;
            held[size_t(id)] = true;
        }
        return true;
    }
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

} // namespace

bool ArrayHandler::makeIDsDistinct() {
    if (idsAreDistinct(bookmarks))
        return false;
    FreeIDs ids;
    std::vector<qsizetype> renumber;
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        const Bookmark &bookmark = *bookmarks.at(i);
        if (FreeIDs::isValid(bookmark) && !ids.holds(bookmark.id()))
            ids.hold(bookmark.id());
        else
            renumber.push_back(i);
    }
    for (qsizetype i : renumber) {
        auto renumbered = std::make_shared<Bookmark>(*bookmarks.at(i));
        renumbered->setInteger(BookmarkKey::id, ids.take());
        bookmarks[i] = std::move(renumbered);
    }
    return !renumber.empty();
}

BookmarkList &ArrayHandler::appendContent(const Bookmark &bookmark) {
    const std::optional<QString> title = bookmark.title();
    const std::optional<QString> path = bookmark.path();
    // A missing title or path equals nothing, so such a Bookmark is never a duplicate.
    if (title && path) {
        ensureIndexed();
        const size_t hash = titleAndPathHash(*title, *path);
        for (auto it = titlesAndPaths.constFind(hash);
             it != titlesAndPaths.cend() && it.key() == hash; ++it) {
            if ((*it)->stringEquals(BookmarkKey::title, *title) &&
                (*it)->stringEquals(BookmarkKey::path, *path))
                return bookmarks;
        }
    }
    bookmarks.append(std::make_shared<Bookmark>(bookmark));
    indexAdd(*bookmarks.last());
    markChanged();
    return bookmarks;
}

std::optional<Bookmark> ArrayHandler::getItemByID(qint32 id) const {
    if (const Bookmark *bookmark = bookmarkWithID(id))
        return *bookmark;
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
    // A new object: whoever holds the old one (a table row) keeps what it showed.
    auto counted = std::make_shared<Bookmark>(*bookmarks.at(i));
    const qint32 counter = counted->counter();
    // Saturate rather than wrap to a negative count.
    counted->setInteger(BookmarkKey::counter,
                        counter == std::numeric_limits<qint32>::max() ? counter : counter + 1);
    indexRemove(*bookmarks.at(i));
    bookmarks[i] = std::move(counted);
    indexAdd(*bookmarks.at(i));
    changedAt(i, BookmarkKey::counter);
    markChanged();
}

void ArrayHandler::deleteEntryByTitle(const QString &displayTitle) {
    const qsizetype i = indexOfDisplayTitle(displayTitle);
    if (i < 0)
        return;
    removeAtPosition(i);
    markChanged();
}

qsizetype ArrayHandler::indexOfID(qint32 id) const {
    const Bookmark *bookmark = bookmarkWithID(id);
    return bookmark ? positionOf(bookmark) : -1;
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
    removeAtPosition(i);
    markChanged();
}

BookmarkList &ArrayHandler::deleteEntry(const QList<qsizetype> &positions) {
    std::vector<bool> doomed(size_t(bookmarks.size()), false);
    for (qsizetype p : positions) {
        if (p >= 0 && p < bookmarks.size())
            doomed[size_t(p)] = true;
    }
    removeWhere(doomed);
    markChanged();
    return bookmarks;
}

void ArrayHandler::removeBookmarks(const QSet<const Bookmark *> &doomed) {
    if (doomed.isEmpty())
        return;
    std::vector<bool> marked(size_t(bookmarks.size()), false);
    for (qsizetype i = 0; i < bookmarks.size(); ++i)
        marked[size_t(i)] = doomed.contains(bookmarks.at(i).get());
    if (removeWhere(marked) > 0)
        markChanged();
}

BookmarkRef ArrayHandler::editable(Bookmark *&bookmark, qsizetype i) {
    // The write under way reads the list's objects: an edit then goes to a copy.
    if (!writing)
        return nullptr;
    auto copy = std::make_shared<Bookmark>(bookmark->entries());
    if (i >= 0) {
        indexRemove(*bookmark);
        bookmarks[i] = copy;
        indexAdd(*copy);
    }
    bookmark = copy.get();
    return copy;
}

BookmarkRef ArrayHandler::setTitle(Bookmark &edited, const QString &title) {
    Bookmark *bookmark = &edited;
    const qsizetype i = positionOf(bookmark);
    BookmarkRef copy = editable(bookmark, i);
    if (i >= 0)
        indexRemove(*bookmark);
    bookmark->setString(BookmarkKey::title, title);
    if (i >= 0) {
        indexAdd(*bookmark);
        changedAt(i, BookmarkKey::title);
    }
    markChanged();
    return copy;
}

BookmarkRef ArrayHandler::setCounter(Bookmark &edited, qint32 counter) {
    Bookmark *bookmark = &edited;
    const qsizetype i = positionOf(bookmark);
    BookmarkRef copy = editable(bookmark, i);
    bookmark->setInteger(BookmarkKey::counter, counter);
    if (i >= 0)
        changedAt(i, BookmarkKey::counter);
    markChanged();
    return copy;
}

void ArrayHandler::deleteMissingLinks() {
    // A file on a drive that is not mounted just now comes back from the trash.
    removeGoneLinks(goneLinks(linksToCheck()));
}

ArrayHandler::Links ArrayHandler::linksToCheck() const {
    ensureIndexed();
    return links;
}

ArrayHandler::Links ArrayHandler::goneLinks(const Links &links) {
    Links gone;
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        if (it.value().isEmpty() || !QFileInfo::exists(it.value()))
            gone.insert(it.key(), it.value());
    }
    return gone;
}

qsizetype ArrayHandler::removeGoneLinks(const Links &gone) {
    qsizetype removed = 0;
    // Only those still in the list, still a link and still at the path found gone; one
    // made since at the same address and path is gone as well.
    std::vector<qsizetype> doomed;
    if (!gone.isEmpty()) {
        ensureIndexed();
        for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
            const auto held = links.constFind(it.key());
            if (held != links.cend() && *held == it.value()) {
                const qsizetype i = positionOf(it.key());
                if (i >= 0)
                    doomed.push_back(i);
            }
        }
    }
    if (doomed.size() == 1) {
        removeAtPosition(doomed.front());
        removed = 1;
    } else if (!doomed.empty()) {
        std::vector<bool> marked(size_t(bookmarks.size()), false);
        for (qsizetype i : doomed)
            marked[size_t(i)] = true;
        removed = removeWhere(marked);
    }
    // Set even when nothing went, so the next save writes the file; but only a
    // real removal is saved soon, since this runs before every menu build.
    if (removed > 0)
        markChanged();
    else
        setChanged();
    return removed;
}

// ---- the order -------------------------------------------------------------

namespace {

SortValue sortValue(const Bookmark &bookmark, const ArrayHandler::SortCriterion &criterion) {
    using Kind = ArrayHandler::SortCriterion::Kind;
    SortValue v;
    switch (criterion.kind) {
    case Kind::String: {
        const PlistValue *p = bookmark.value(criterion.key);
        if (p && p->is(PlistValue::Type::String)) {
            v.present = true;
            v.folded = StringHandler::caseFolded(p->string());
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

// Every list's criteria get a number of their own, so a Bookmark's kept values are
// never taken for another sort's.
quint32 newSortGeneration() {
    static std::atomic<quint32> last{0};
    quint32 generation = ++last;
    if (generation == 0)
        generation = ++last;
    return generation;
}

// Up to this many are put in place one by one; more are merged in one pass.
constexpr qsizetype mendOneByOne = 8;
// From this many on a sort is shared out between threads.
constexpr qsizetype parallelSortFrom = 16384;

} // namespace

const Bookmark::SortKeys &ArrayHandler::keysOf(const Bookmark &bookmark) const {
    Bookmark::SortKeys &keys = bookmark.sortKeys();
    if (keys.generation != sortGeneration) {
        for (qsizetype c = 0; c < sortArray.size(); ++c)
            keys.values[size_t(c)] = sortValue(bookmark, sortArray.at(c));
        keys.generation = sortGeneration;
    }
    return keys;
}

int ArrayHandler::compareKeys(const Bookmark &a, const Bookmark &b) const {
    const Bookmark::SortKeys &ka = keysOf(a);
    const Bookmark::SortKeys &kb = keysOf(b);
    for (qsizetype c = 0; c < sortArray.size(); ++c) {
        const int r = compareValues(ka.values[size_t(c)], kb.values[size_t(c)], sortArray.at(c));
        if (r != 0)
            return r;
    }
    return 0;
}

bool ArrayHandler::isSorted() const {
    return orderKnown && sortedCount == bookmarks.size() && stalePositions.empty();
}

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
    QList<SortCriterion> criteria;
    if (descriptorGroup)
        criteria.append(*descriptorGroup);
    criteria.append(descriptorType);

    if (orderKnown && criteria == sortArray) {
        mendOrder();
        return bookmarks;
    }
    // A Bookmark's kept values hold while it is unchanged, so the same criteria reuse them.
    if (criteria != sortArray || sortGeneration == 0) {
        sortArray = std::move(criteria);
        sortGeneration = newSortGeneration();
    }
    sortAll();
    return bookmarks;
}

void ArrayHandler::sortAll() {
    const qsizetype n = bookmarks.size();
    // Long lists are shared out between threads: each takes its own Bookmarks' values
    // and sorts its own run, and the runs are merged, each pair on a thread of its own.
    const int threads =
        n < parallelSortFrom ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    BookmarkRef *data = bookmarks.data();
    std::vector<qsizetype> runs;
    for (int t = 0; t <= threads; ++t)
        runs.push_back(n * t / threads);
    auto onEachRun = [&](const std::function<void(qsizetype, qsizetype)> &work) {
        std::vector<std::thread> workers;
        for (std::size_t r = 1; r + 1 < runs.size(); ++r)
            workers.emplace_back(work, runs[r], runs[r + 1]);
        work(runs[0], runs[1]);
        for (std::thread &w : workers)
            w.join();
    };
    // Each Bookmark's values are taken once, here, and kept with it.
    onEachRun([&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            keysOf(*data[i]);
    });
    const auto before = [this](const BookmarkRef &a, const BookmarkRef &b) {
        return compareKeys(*a, *b) < 0;
    };
    // The file keeps the order of the last sort, so at launch it often holds already.
    if (!std::is_sorted(data, data + n, before)) {
        onEachRun([&](qsizetype begin, qsizetype end) {
            std::stable_sort(data + begin, data + end, before);
        });
        while (runs.size() > 2) {
            std::vector<qsizetype> merged{0};
            std::vector<std::thread> workers;
            for (std::size_t r = 0; r + 2 < runs.size(); r += 2) {
                workers.emplace_back([&, r] {
                    std::inplace_merge(data + runs[r], data + runs[r + 1], data + runs[r + 2],
                                       before);
                });
                merged.push_back(runs[r + 2]);
            }
            if (runs.size() % 2 == 0)
                merged.push_back(runs.back());
            for (std::thread &w : workers)
                w.join();
            runs = std::move(merged);
        }
    }
    orderKnown = true;
    sortedCount = n;
    stalePositions.clear();
}

void ArrayHandler::mendOrder() {
    if (isSorted())
        return;
    const auto before = [this](const BookmarkRef &a, const BookmarkRef &b) {
        return compareKeys(*a, *b) < 0;
    };
    if (stalePositions.size() == 1 && sortedCount == bookmarks.size()) {
        // One changed (a rename, a count): its place among the others, found by halving
        // with it left out, and only those between the old place and the new one move.
        const qsizetype from = stalePositions.front();
        const BookmarkRef &moved = bookmarks.at(from);
        qsizetype low = 0, high = bookmarks.size() - 1;
        while (low < high) {
            const qsizetype mid = low + (high - low) / 2;
            if (before(moved, bookmarks.at(mid < from ? mid : mid + 1)))
                high = mid;
            else
                low = mid + 1;
        }
        moveWithin(bookmarks, from, low);
        stalePositions.clear();
        return;
    }
    // Out of the sorted part: the changed ones in their order, then the appended ones.
    BookmarkList loose;
    loose.reserve(bookmarks.size() - sortedCount + qsizetype(stalePositions.size()));
    std::sort(stalePositions.begin(), stalePositions.end());
    for (qsizetype p : stalePositions)
        loose.append(bookmarks.at(p));
    for (qsizetype i = sortedCount; i < bookmarks.size(); ++i)
        loose.append(std::move(bookmarks[i]));
    bookmarks.resize(sortedCount);
    if (stalePositions.size() == 1) {
        bookmarks.removeAt(stalePositions.front());
    } else if (!stalePositions.empty()) {
        // One pass from the first of them closes every gap.
        qsizetype write = stalePositions.front();
        auto next = stalePositions.begin();
        for (qsizetype read = write; read < bookmarks.size(); ++read) {
            if (next != stalePositions.end() && *next == read) {
                ++next;
                continue;
            }
            bookmarks[write++] = std::move(bookmarks[read]);
        }
        bookmarks.resize(write);
    }
    std::stable_sort(loose.begin(), loose.end(), before);

    if (loose.size() <= mendOneByOne) {
        // A block move of the rest for each.
        for (qsizetype j = 0; j < loose.size(); ++j) {
            const auto at =
                std::upper_bound(bookmarks.cbegin(), bookmarks.cend(), loose.at(j), before);
            bookmarks.insert(at - bookmarks.cbegin(), std::move(loose[j]));
        }
    } else {
        // Merged from the back into room made at the end: only the Bookmarks after the
        // first place taken move, each once.
        qsizetype read = bookmarks.size();
        qsizetype write = read + loose.size();
        bookmarks.resize(write);
        const auto begin = bookmarks.begin();
        for (qsizetype j = loose.size() - 1; j >= 0; --j) {
            const qsizetype at = std::upper_bound(begin, begin + read, loose.at(j), before) - begin;
            std::move_backward(begin + at, begin + read, begin + write);
            write -= read - at;
            read = at;
            bookmarks[--write] = std::move(loose[j]);
        }
    }
    sortedCount = bookmarks.size();
    stalePositions.clear();
}
