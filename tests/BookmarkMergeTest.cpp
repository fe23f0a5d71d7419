/*
 * Checks a three-way merge of bookmark lists: a base, the local list and one from outside go in;
 * the merged list and the bookmarks the merge takes away from the local side come out. Small
 * helpers build the bookmarks and reduce the results to sorted "title:counter" strings, so a case
 * fits in one table row. The first test goes through pairs of changes to one bookmark; later ones
 * cover clashing IDs, the same page on both sides and an empty base. The last two cover comparing
 * lists and asking whether a version already holds a set of changes.
 */
#include "store/BookmarkMerge.h"

#include "support/QStringPrinting.h"

#include <QSet>
#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr qint64 t0 = 1300000000;

// The path comes from the title unless one is given, so two marks with different titles are
// different pages, and a test that wants a rename must keep the old path.
BookmarkRef mark(const QString &title, qint32 id, qint32 counter = 0, qint64 date = t0,
                 const QString &path = {}) {
    Bookmark b;
    b.setString(BookmarkKey::type, BookmarkKind::website);
    b.setString(BookmarkKey::path, path.isEmpty() ? "https://example.org/" + title : path);
    b.setString(BookmarkKey::title, title);
    b.setInteger(BookmarkKey::counter, counter);
    b.setDate(BookmarkKey::date, QDateTime::fromSecsSinceEpoch(date, QTimeZone::utc()));
    b.setInteger(BookmarkKey::id, id);
    return std::make_shared<Bookmark>(std::move(b));
}

// Changes a copy, because the base and both sides share the same Bookmark through its pointer;
// changing it in place would change the base too and hide the difference.
BookmarkRef with(const BookmarkRef &b, const QString &key, PlistValue value) {
    auto copy = std::make_shared<Bookmark>(*b);
    copy->setValue(key, std::move(value));
    return copy;
}

// "title:counter" of each, sorted, so lists compare whatever their order.
QStringList summary(const BookmarkList &list) {
    QStringList out;
    for (const BookmarkRef &b : list)
        out << QStringLiteral("%1:%2").arg(b->title().value_or("-")).arg(b->counter());
    out.sort();
    return out;
}

// A Bookmark without an ID reads as 0, so the test for 0 or less also catches one the merge left
// without an ID.
bool idsDistinctAndPositive(const BookmarkList &list) {
    QSet<qint32> ids;
    for (const BookmarkRef &b : list) {
        if (b->id() <= 0 || ids.contains(b->id()))
            return false;
        ids.insert(b->id());
    }
    return true;
}

qint32 idOf(const BookmarkList &list, const QString &title) {
    for (const BookmarkRef &b : list) {
        if (b->title() == title)
            return b->id();
    }
    return -1;
}

enum class Op { Untouched, Added, Deleted, Renamed, Counted };

// One side's version of a base holding P (counter 5): the change made to P,
// or a new Bookmark beside an untouched P. The sides rename and count differently.
BookmarkList apply(Op op, const BookmarkRef &p, const QString &side, qint32 uses) {
    switch (op) {
    case Op::Untouched:
        return {p};
    case Op::Added:
        // Both sides give their addition ID 2 and the same date, but the side in the title gives
        // each its own path. Added on both sides therefore means two bookmarks with clashing IDs,
        // which the ID check after the merge covers.
        return {p, mark("N-" + side, 2, 0, t0 + 60)};
    case Op::Deleted:
        return {};
    case Op::Renamed:
        return {with(p, BookmarkKey::title, PlistValue::fromString("P-" + side))};
    case Op::Counted:
        // With 1 use here and 2 outside, P goes from 5 to 6 and 7. Counted on both sides must give
        // 5 + 1 + 2 = 8, not the higher 7.
        return {with(p, BookmarkKey::counter, PlistValue::fromInteger(5 + uses))};
    }
    return {};
}

} // namespace

TEST(BookmarkMergeTest, EveryPairOfChangesOnTheTwoSides) {
    using enum Op;
    struct Case {
        Op local, outside;
        QStringList merged;
        // True where P is untouched locally and gone outside. If the local side deleted P itself,
        // the merge has nothing to take away and reports nothing.
        bool mergeDeletesP;
    };
    const Case cases[] = {
        {Untouched, Untouched, {"P:5"}, false},
        {Untouched, Added, {"N-out:0", "P:5"}, false},
        {Untouched, Deleted, {}, true},
        {Untouched, Renamed, {"P-out:5"}, false},
        {Untouched, Counted, {"P:7"}, false},
        {Added, Untouched, {"N-here:0", "P:5"}, false},
        {Added, Added, {"N-here:0", "N-out:0", "P:5"}, false},
        {Added, Deleted, {"N-here:0"}, true},
        {Added, Renamed, {"N-here:0", "P-out:5"}, false},
        {Added, Counted, {"N-here:0", "P:7"}, false},
        {Deleted, Untouched, {}, false},
        {Deleted, Added, {"N-out:0"}, false},
        {Deleted, Deleted, {}, false},
        // Deleted on one side and changed on the other: kept, with the change.
        {Deleted, Renamed, {"P-out:5"}, false},
        {Deleted, Counted, {"P:7"}, false},
        {Renamed, Untouched, {"P-here:5"}, false},
        {Renamed, Added, {"N-out:0", "P-here:5"}, false},
        {Renamed, Deleted, {"P-here:5"}, false},
        // Renamed on both: the outside title; the uses of both sides add up.
        {Renamed, Renamed, {"P-out:5"}, false},
        {Renamed, Counted, {"P-here:7"}, false},
        {Counted, Untouched, {"P:6"}, false},
        {Counted, Added, {"N-out:0", "P:6"}, false},
        {Counted, Deleted, {"P:6"}, false},
        {Counted, Renamed, {"P-out:6"}, false},
        {Counted, Counted, {"P:8"}, false},
    };
    const BookmarkRef p = mark("P", 1, 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "local " << int(c.local) << ", outside " << int(c.outside));
        const BookmarkList local = apply(c.local, p, "here", 1);
        const BookmarkList outside = apply(c.outside, p, "out", 2);
        const BookmarkMerge::Result r = BookmarkMerge::merge({p}, local, outside);
        EXPECT_EQ(summary(r.merged), c.merged);
        EXPECT_EQ(summary(r.deleted), c.mergeDeletesP ? QStringList{"P:5"} : QStringList{});
        EXPECT_TRUE(idsDistinctAndPositive(r.merged));
    }
}

TEST(BookmarkMergeTest, SharedIdsEndDistinctTheLaterOrOnATieTheLocalOneRenumbered) {
    struct Case {
        const char *what;
        qint64 localDate, outsideDate;
        qint32 localId, outsideId;
    };
    const qint32 top = std::numeric_limits<qint32>::max();
    const Case cases[] = {
        {"local later", t0 + 9, t0 + 5, 3, 2},
        {"outside later", t0 + 5, t0 + 9, 2, 3},
        {"same second", t0 + 5, t0 + 5, 3, 2},
    };
    const BookmarkList base = {mark("old", 1)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BookmarkList local = {base[0], mark("mine", 2, 0, c.localDate)};
        const BookmarkList outside = {base[0], mark("theirs", 2, 0, c.outsideDate)};
        const BookmarkList merged = BookmarkMerge::merge(base, local, outside).merged;
        EXPECT_EQ(idOf(merged, "old"), 1);
        EXPECT_EQ(idOf(merged, "mine"), c.localId);
        EXPECT_EQ(idOf(merged, "theirs"), c.outsideId);
    }

    // At the top of the range the lowest free ID is taken; a missing one is given one.
    const BookmarkList local = {mark("top", top), mark("one", 1), mark("mine", 3, 0, t0 + 1)};
    BookmarkRef noId = mark("theirs", 0, 0, t0 + 2);
    auto bare = std::make_shared<Bookmark>(*noId);
    // mark writes an ID even when it is 0, so the key has to be removed to get a bookmark that
    // lacks one.
    bare->remove(BookmarkKey::id);
    const BookmarkList outside = {local[0], local[1], mark("later", 3, 0, t0 + 5), bare};
    const BookmarkList merged = BookmarkMerge::merge({local[0], local[1]}, local, outside).merged;
    EXPECT_EQ(idOf(merged, "mine"), 3);
    // "later" loses ID 3 to the earlier "mine". Counting on from the highest ID would overflow, so
    // it gets the lowest free one: 1 and 3 are taken, which leaves 2. "theirs" then finds 1 to 3
    // taken and gets 4.
    EXPECT_EQ(idOf(merged, "later"), 2);
    EXPECT_EQ(idOf(merged, "theirs"), 4);
    EXPECT_TRUE(idsDistinctAndPositive(merged));
}

TEST(BookmarkMergeTest, AnIdRenumberedElsewhereIsTheSameBookmark) {
    const BookmarkRef p = mark("P", 4, 5);
    const BookmarkRef renumbered = with(p, BookmarkKey::id, PlistValue::fromInteger(qint64(9)));
    // Counted here, renumbered there: one Bookmark with both.
    const BookmarkRef counted = with(p, BookmarkKey::counter, PlistValue::fromInteger(6));
    BookmarkMerge::Result r = BookmarkMerge::merge({p}, {counted}, {renumbered});
    ASSERT_EQ(r.merged.size(), 1);
    EXPECT_EQ(r.merged[0]->id(), 9);
    EXPECT_EQ(r.merged[0]->counter(), 6);
    // Deleted here, only renumbered there: a new ID is no change, so it stays deleted.
    r = BookmarkMerge::merge({p}, {}, {renumbered});
    EXPECT_TRUE(r.merged.isEmpty());
    // And the other way round the merge deletes it.
    r = BookmarkMerge::merge({p}, {renumbered}, {});
    EXPECT_TRUE(r.merged.isEmpty());
    EXPECT_EQ(summary(r.deleted), QStringList{"P:5"});
}

TEST(BookmarkMergeTest, TheSamePageBookmarkedOnBothSidesIsOneBookmark) {
    const BookmarkRef kept = mark("old", 1);
    // Same title and path but different IDs, and neither is in the base. The counts 1 and 2 add up
    // to 3, and ID 3 shows that the capture at t0 + 10 was kept, whichever side it came from.
    const BookmarkRef here = mark("Page", 2, 1, t0 + 20, "https://page");
    const BookmarkRef there = mark("Page", 3, 2, t0 + 10, "https://page");
    // Both machines keep the earlier capture, with the uses of both.
    for (const auto &[local, outside] : {std::pair(here, there), std::pair(there, here)}) {
        const BookmarkList merged =
            BookmarkMerge::merge({kept}, {kept, local}, {kept, outside}).merged;
        EXPECT_EQ(summary(merged), (QStringList{"Page:3", "old:0"}));
        EXPECT_EQ(idOf(merged, "Page"), 3);
    }
    // Twins already in the local list are the user's to keep.
    const BookmarkRef twin = mark("Page", 4, 0, t0 + 30, "https://page");
    EXPECT_EQ(BookmarkMerge::merge({}, {here, twin}, {}).merged.size(), 2);
}

TEST(BookmarkMergeTest, WithoutABaseNothingIsDeletedAndTheHigherCountStays) {
    const BookmarkRef p = mark("P", 1, 5);
    const BookmarkRef renamed = with(p, BookmarkKey::title, PlistValue::fromString("P-out"));
    const BookmarkRef counted = with(renamed, BookmarkKey::counter, PlistValue::fromInteger(3));
    const BookmarkRef q = mark("Q", 2);
    const BookmarkList merged = BookmarkMerge::merge({}, {p, q}, {counted}).merged;
    // Without a base the added uses are unknown, so the counts 5 and 3 give 5 and not 8, and the
    // local title stays. Q is missing outside, but nothing tells whether it was deleted there or
    // added here, so it is kept.
    EXPECT_EQ(summary(merged), (QStringList{"P:5", "Q:0"}));
}

TEST(BookmarkMergeTest, SameBookmarksIgnoresTheOrderOfListsAndKeys) {
    const BookmarkRef a = mark("A", 1), b = mark("B", 2);
    // Setting the entries last to first gives an equal bookmark with its keys in reverse order, as
    // a new key goes to the end.
    Bookmark reordered;
    for (auto it = a->entries().rbegin(); it != a->entries().rend(); ++it)
        reordered.setValue(it->first, it->second);
    const BookmarkList same = {b, std::make_shared<Bookmark>(reordered)};
    EXPECT_TRUE(BookmarkMerge::sameBookmarks({a, b}, same));
    EXPECT_FALSE(BookmarkMerge::sameBookmarks({a, b}, {a}));
    EXPECT_FALSE(BookmarkMerge::sameBookmarks(
        {a, b}, {a, with(b, BookmarkKey::counter, PlistValue::fromInteger(1))}));
}

TEST(BookmarkMergeTest, AVersionHoldsOurChangesOnlyWhenItHasEachOfThem) {
    const BookmarkList ancestor{mark("P", 1, 2), mark("Q", 2), mark("R", 3)};
    // Since the ancestor: P counted, Q renamed, R deleted, S added.
    const BookmarkList ours{mark("P", 1, 3), mark("Q2", 2, 0, t0, "https://example.org/Q"),
                            mark("S", 4)};
    // Its explicit path is the one mark gives "Q", so it counts as Q renamed and not as Q deleted
    // and Q2 added.
    const BookmarkRef q2 = ours[1];
    struct Case {
        const char *what;
        BookmarkList version;
        bool holds;
    } cases[] = {
        {"all of them", {mark("P", 1, 3), q2, mark("S", 4)}, true},
        {"and more: counted again, renumbered, one added",
         {mark("P", 7, 5), with(q2, BookmarkKey::id, PlistValue::fromInteger(qint64(9))),
          mark("S", 4), mark("T", 5)},
         true},
        {"the ancestor itself", ancestor, false},
        {"the addition missing", {mark("P", 1, 3), q2}, false},
        {"a lower count", {mark("P", 1, 2), q2, mark("S", 4)}, false},
        {"the old title", {mark("P", 1, 3), mark("Q", 2), mark("S", 4)}, false},
        {"the deleted one back", {mark("P", 1, 3), q2, mark("R", 3), mark("S", 4)}, false},
    };
    // Further changes in a version do no harm: a count of 5 covers our 3, a new ID is ignored and
    // the additional T is allowed.
    for (const Case &c : cases)
        EXPECT_EQ(BookmarkMerge::holdsChanges(c.version, ours, ancestor), c.holds) << c.what;
    // Ours equals the ancestor, so there is nothing to look for and even an empty version passes.
    EXPECT_TRUE(BookmarkMerge::holdsChanges({}, ancestor, ancestor)) << "nothing changed";
}
