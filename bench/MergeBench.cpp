/*
 * Times a three-way merge of Bookmark lists. A base list is generated, two differently seeded
 * edits of it stand for the two sides, and all three go into the merge on each pass. The lists are
 * built before the timed loop, so their cost stays out of the figure, and fixed seeds repeat the
 * same edits from run to run.
 */
#include "store/BookmarkMerge.h"

#include <QTimeZone>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <numeric>
#include <random>
#include <vector>

namespace {

BookmarkRef makeBookmark(int i) {
    Bookmark b;
    b.setString(BookmarkKey::type, BookmarkKind::website);
    b.setString(
        BookmarkKey::path,
        QStringLiteral("https://example.org/section-%1/page-%2?ref=bench").arg(i % 97).arg(i));
    b.setString(BookmarkKey::title, QStringLiteral("Bookmark %1 about a page of things").arg(i));
    b.setInteger(BookmarkKey::counter, i % 13);
    b.setDate(BookmarkKey::date,
              QDateTime::fromSecsSinceEpoch(1262304000 + qint64(i) * 600, QTimeZone::utc()));
    b.setInteger(BookmarkKey::id, i + 1);
    b.setString(BookmarkKey::program, QStringLiteral("chrome"));
    return std::make_shared<Bookmark>(std::move(b));
}

// One side's version of the base: of n Bookmarks, 1 % changed, a third each
// renamed, counted and deleted, and 1 % added, the new IDs shared with the other side.
BookmarkList changed(const BookmarkList &base, unsigned seed, const QString &side) {
    std::mt19937 rng(seed);
    std::vector<qsizetype> order(size_t(base.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::shuffle(order.begin(), order.end(), rng);
    BookmarkList out = base;
    // Whole division: 1000 Bookmarks give 10 changes (4 renamed, 3 counted, 3 deleted), and fewer
    // than 100 give none.
    const qsizetype changes = base.size() / 100;
    for (qsizetype k = 0; k < changes; ++k) {
        const qsizetype i = order[size_t(k)];
        // The list holds shared pointers, so an edit in place would also alter the base and the
        // other side.
        auto b = std::make_shared<Bookmark>(*out[i]);
        switch (k % 3) {
        case 0:
            b->setString(BookmarkKey::title, *b->title() + u' ' + side);
            break;
        case 1:
            b->setInteger(BookmarkKey::counter, b->counter() + 1);
            break;
        case 2:
            // Only emptied here: removing it now would shift the indices still to come from the
            // shuffled order.
            b.reset();
            break;
        }
        out[i] = b;
    }
    out.removeIf([](const BookmarkRef &b) { return !b; });
    for (qsizetype k = 0; k < changes; ++k) {
        // The seed keeps the two sides' additions apart: with 1000 Bookmarks they start at 101000
        // and 201000, so paths and titles differ while both get ID 1001.
        BookmarkRef added = makeBookmark(int(base.size() + k + seed * 100000));
        auto b = std::make_shared<Bookmark>(*added);
        b->setInteger(BookmarkKey::id, qint32(base.size() + k + 1));
        out.append(b);
    }
    return out;
}

void BM_MergeOnePercentEachSide(benchmark::State &state) {
    const int n = int(state.range(0));
    BookmarkList base;
    for (int i = 0; i < n; ++i)
        base.append(makeBookmark(i));
    const BookmarkList local = changed(base, 1, QStringLiteral("here"));
    const BookmarkList outside = changed(base, 2, QStringLiteral("there"));
    qsizetype size = 0;
    for (auto _ : state) {
        BookmarkMerge::Result r = BookmarkMerge::merge(base, local, outside);
        size = r.merged.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["merged"] = double(size);
}
BENCHMARK(BM_MergeOnePercentEachSide)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
