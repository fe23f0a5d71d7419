#include "store/ArrayHandler.h"

#include "platform/Alert.h"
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

ArrayHandler::ArrayHandler(DataHandler dataHandler) : handleBookmarks(std::move(dataHandler)) {
    bookmarks = handleBookmarks.getPlist();
    // A binary file or Bookmarks recovered from a damaged one are written back soon.
    change = handleBookmarks.needsSave();
    // Told once the event loop runs, not in the middle of the first menu build.
    if (const std::optional<Alert::Request> &notice = handleBookmarks.startupNotice())
        QTimer::singleShot(0, &saveTimer_, [request = *notice] { Alert::run(request); });
    saveTimer_.setInterval(saveIntervalMs);
    saveTimer_.setSingleShot(false);
    QObject::connect(&saveTimer_, &QTimer::timeout, &saveTimer_, [this] { save(); });
    saveTimer_.start();
}

void ArrayHandler::replaceArray(const BookmarkList &list) {
    // Given our own sequence, this keeps the content and only marks a change.
    if (&list != &bookmarks)
        bookmarks = list;
    change = true;
}

void ArrayHandler::save() {
    if (!change)
        return;
    if (handleBookmarks.saveAsPlist(bookmarks))
        change = false;
}

qint32 ArrayHandler::getID() const {
    qint32 highest = 0;
    for (const BookmarkRef &bookmark : bookmarks)
        highest = std::max(highest, bookmark->id());
    return highest;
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
    change = true;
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
    change = true;
}

void ArrayHandler::deleteEntryByTitle(const QString &displayTitle) {
    const qsizetype i = indexOfDisplayTitle(displayTitle);
    if (i < 0)
        return;
    bookmarks.removeAt(i);
    change = true;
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
    bookmarks.removeAt(i);
    change = true;
}

BookmarkList &ArrayHandler::deleteEntry(const QList<qsizetype> &positions) {
    std::vector<bool> doomed(size_t(bookmarks.size()), false);
    for (qsizetype p : positions) {
        if (p >= 0 && p < bookmarks.size())
            doomed[size_t(p)] = true;
    }
    BookmarkList kept;
    kept.reserve(bookmarks.size());
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        if (!doomed[size_t(i)])
            kept.append(bookmarks.at(i));
    }
    bookmarks = std::move(kept);
    change = true;
    return bookmarks;
}

void ArrayHandler::deleteMissingLinks() {
    bookmarks.removeIf([](const BookmarkRef &bookmark) {
        if (!bookmark->stringEquals(BookmarkKey::type, BookmarkKind::file) &&
            !bookmark->stringEquals(BookmarkKey::type, BookmarkKind::folder))
            return false;
        const std::optional<QString> path = bookmark->path();
        return !path || !QFileInfo::exists(*path);
    });
    // Set even when nothing went, so the next save writes the file.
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
