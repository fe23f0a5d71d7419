#include "store/BookmarkMerge.h"

#include "store/FreeIDs.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr qint64 noDate = std::numeric_limits<qint64>::min();
constexpr qint32 topID = std::numeric_limits<qint32>::max();

qint64 dateOf(const Bookmark &b) {
    const PlistValue *v = b.value(BookmarkKey::date);
    return v && v->is(PlistValue::Type::Date) ? v->date().secsSinceEpoch : noDate;
}

QString stringOr(const Bookmark &b, const QString &key) {
    const PlistValue *v = b.value(key);
    // A separator no title or path holds stands for a missing or odd value.
    return v && v->is(PlistValue::Type::String) ? v->string() : QStringLiteral("\x1e");
}

// What stays the same across versions; the second Bookmark with the same
// fields (possible only in hand-edited files) is told apart by its number.
class Identities {
public:
    QString next(const Bookmark &b) {
        QString key = stringOr(b, BookmarkKey::type) + u'\x1f' + stringOr(b, BookmarkKey::path) +
                      u'\x1f' + QString::number(dateOf(b));
        const int n = seen_[key]++;
        if (n > 0)
            key += u'#' + QString::number(n);
        return key;
    }

private:
    QHash<QString, int> seen_;
};

struct Indexed {
    std::vector<QString> keys;
    QHash<QString, qsizetype> at;
};

Indexed index(const BookmarkList &list) {
    Indexed out;
    Identities ids;
    out.keys.reserve(size_t(list.size()));
    out.at.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        out.keys.push_back(ids.next(*list.at(i)));
        out.at.insert(out.keys.back(), i);
    }
    return out;
}

const Bookmark *find(const BookmarkList &list, const Indexed &indexed, const QString &key) {
    const auto it = indexed.at.constFind(key);
    return it == indexed.at.constEnd() ? nullptr : list.at(*it).get();
}

bool same(const PlistValue *a, const PlistValue *b) {
    return a == b || (a && b && *a == *b);
}

// Equal whatever the order of the keys, the "ID" left out when asked.
bool sameRecord(const Bookmark &a, const Bookmark &b, bool withID) {
    qsizetype keys = 0;
    for (const auto &[key, value] : a.entries()) {
        if (!withID && key == BookmarkKey::id)
            continue;
        const PlistValue *other = b.value(key);
        if (!other || !(*other == value))
            return false;
        ++keys;
    }
    for (const auto &entry : b.entries())
        keys -= (withID || entry.first != BookmarkKey::id) ? 1 : 0;
    return keys == 0;
}

qint32 clampCount(qint64 n) {
    return qint32(std::clamp<qint64>(n, 0, topID));
}

// Both sides have the Bookmark: each value as the side that changed it has it.
BookmarkRef mergeRecord(const Bookmark *base, const BookmarkRef &local, const Bookmark &outside) {
    if (sameRecord(*local, outside, true))
        return local;
    Bookmark out = *local;
    QList<QString> keys;
    for (const auto &entry : local->entries())
        keys.append(entry.first);
    for (const auto &entry : outside.entries()) {
        if (!local->contains(entry.first))
            keys.append(entry.first);
    }
    for (const QString &key : keys) {
        const PlistValue *l = local->value(key);
        const PlistValue *o = outside.value(key);
        if (same(l, o))
            continue;
        if (key == BookmarkKey::counter) {
            const qint64 lc = local->counter(), oc = outside.counter();
            out.setInteger(key, base ? clampCount(lc + oc - base->counter())
                                     : clampCount(std::max(lc, oc)));
            continue;
        }
        // Without a base neither side is known to be newer: the local value stays.
        if (!base || same(o, base->value(key)))
            continue;
        if (o)
            out.setValue(key, *o);
        else
            out.remove(key);
    }
    return std::make_shared<Bookmark>(std::move(out));
}

struct Merged {
    BookmarkRef bookmark;
    // In the local list before the merge.
    bool local = false;
    bool dropped = false;
};

// The same page bookmarked on two machines is one Bookmark: the earliest one,
// with the uses of all. Only groups the merge brought together are joined.
void joinDuplicates(std::vector<Merged> &merged) {
    QHash<QString, std::vector<size_t>> groups;
    for (size_t i = 0; i < merged.size(); ++i) {
        const Bookmark &b = *merged[i].bookmark;
        const std::optional<QString> title = b.title(), path = b.path();
        if (title && path)
            groups[*title + u'\x1f' + *path].push_back(i);
    }
    for (const std::vector<size_t> &group : std::as_const(groups)) {
        if (group.size() < 2 ||
            std::all_of(group.begin(), group.end(), [&](size_t i) { return merged[i].local; }))
            continue;
        // Both machines pick the same one, so their files agree afterwards.
        const size_t keeper =
            *std::min_element(group.begin(), group.end(), [&](size_t a, size_t b) {
                const Bookmark &x = *merged[a].bookmark, &y = *merged[b].bookmark;
                if (dateOf(x) != dateOf(y))
                    return dateOf(x) < dateOf(y);
                if (x.id() != y.id())
                    return x.id() < y.id();
                return a < b;
            });
        qint64 uses = 0;
        for (size_t i : group) {
            uses += merged[i].bookmark->counter();
            if (i != keeper)
                merged[i].dropped = true;
        }
        if (merged[keeper].bookmark->counter() != clampCount(uses)) {
            auto joined = std::make_shared<Bookmark>(*merged[keeper].bookmark);
            joined->setInteger(BookmarkKey::counter, clampCount(uses));
            merged[keeper].bookmark = std::move(joined);
        }
    }
}

// IDs taken on two machines at once: the later dated Bookmark, on the same
// date the local one, gets the next free ID, as a capture would.
void makeIDsDistinct(std::vector<Merged> &merged) {
    QHash<qint32, size_t> holder;
    FreeIDs ids;
    std::vector<size_t> renumber;
    for (size_t i = 0; i < merged.size(); ++i) {
        if (merged[i].dropped)
            continue;
        const Bookmark &b = *merged[i].bookmark;
        if (!FreeIDs::isValid(b)) {
            renumber.push_back(i);
            continue;
        }
        const qint32 id = b.id();
        ids.hold(id);
        const auto it = holder.find(id);
        if (it == holder.end()) {
            holder.insert(id, i);
            continue;
        }
        const Merged &held = merged[*it];
        const qint64 heldDate = dateOf(*held.bookmark), date = dateOf(b);
        const bool takesIt =
            date < heldDate || (date == heldDate && held.local && !merged[i].local);
        if (takesIt) {
            renumber.push_back(*it);
            *it = i;
        } else {
            renumber.push_back(i);
        }
    }
    // In list order, so both machines hand out the same IDs.
    std::sort(renumber.begin(), renumber.end());
    for (size_t i : renumber) {
        auto renumbered = std::make_shared<Bookmark>(*merged[i].bookmark);
        renumbered->setInteger(BookmarkKey::id, ids.take());
        merged[i].bookmark = std::move(renumbered);
    }
}

} // namespace

BookmarkMerge::Result BookmarkMerge::merge(const BookmarkList &base, const BookmarkList &local,
                                           const BookmarkList &outside) {
    const Indexed b = index(base), l = index(local), o = index(outside);
    Result result;
    std::vector<Merged> merged;
    merged.reserve(size_t(std::max(local.size(), outside.size())));

    for (qsizetype i = 0; i < local.size(); ++i) {
        const QString &key = l.keys[size_t(i)];
        const BookmarkRef &mine = local.at(i);
        const Bookmark *was = find(base, b, key);
        if (const Bookmark *theirs = find(outside, o, key)) {
            merged.push_back({mergeRecord(was, mine, *theirs), true});
        } else if (was && sameRecord(*mine, *was, false)) {
            // Deleted outside and not changed here. A renumbered ID is no change of ours.
            result.deleted.append(mine);
        } else {
            merged.push_back({mine, true});
        }
    }
    for (qsizetype i = 0; i < outside.size(); ++i) {
        const QString &key = o.keys[size_t(i)];
        if (l.at.contains(key))
            continue;
        const Bookmark *was = find(base, b, key);
        // Deleted here and not changed outside: it stays deleted.
        if (was && sameRecord(*outside.at(i), *was, false))
            continue;
        merged.push_back({outside.at(i), false});
    }

    joinDuplicates(merged);
    makeIDsDistinct(merged);
    result.merged.reserve(qsizetype(merged.size()));
    for (Merged &m : merged) {
        if (!m.dropped)
            result.merged.append(std::move(m.bookmark));
    }
    return result;
}

bool BookmarkMerge::holdsChanges(const BookmarkList &version, const BookmarkList &ours,
                                 const BookmarkList &ancestor) {
    const Indexed v = index(version), o = index(ours), a = index(ancestor);
    for (qsizetype i = 0; i < ours.size(); ++i) {
        const QString &key = o.keys[size_t(i)];
        const Bookmark &mine = *ours.at(i);
        const Bookmark *was = find(ancestor, a, key);
        if (was && sameRecord(mine, *was, false))
            continue;
        const Bookmark *theirs = find(version, v, key);
        if (!theirs || theirs->counter() < mine.counter())
            return false;
        Bookmark counted = *theirs;
        if (mine.contains(BookmarkKey::counter))
            counted.setInteger(BookmarkKey::counter, mine.counter());
        if (!sameRecord(counted, mine, false))
            return false;
    }
    for (qsizetype i = 0; i < ancestor.size(); ++i) {
        const QString &key = a.keys[size_t(i)];
        if (!o.at.contains(key) && v.at.contains(key))
            return false;
    }
    return true;
}

bool BookmarkMerge::sameBookmarks(const BookmarkList &a, const BookmarkList &b) {
    if (a.size() != b.size())
        return false;
    const Indexed ia = index(a);
    Identities ids;
    for (const BookmarkRef &bookmark : b) {
        const Bookmark *match = find(a, ia, ids.next(*bookmark));
        if (!match || !sameRecord(*match, *bookmark, true))
            return false;
    }
    return true;
}
