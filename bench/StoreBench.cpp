#include "store/ArrayHandler.h"
#include "store/DataHandler.h"
#include "text/StringHandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

// Bookmarks like a capture makes them: every kind, titles of 20 to 90
// units (many past the display limit), dates over ten years.
BookmarkList makeBookmarks(int n) {
    static const QString kinds[] = {
        BookmarkKind::file,  BookmarkKind::folder, BookmarkKind::app, BookmarkKind::website,
        BookmarkKind::vCard, BookmarkKind::iTunes, BookmarkKind::mail};
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> titleLength(20, 90);
    std::uniform_int_distribution<qint64> secs(1262304000, 1577836800);
    std::uniform_int_distribution<int> counter(0, 50);
    BookmarkList list;
    list.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString &kind = kinds[i % 7];
        Bookmark b;
        b.setString(BookmarkKey::type, kind);
        b.setString(
            BookmarkKey::path,
            QStringLiteral("/home/user/Documents/project-%1/notes/file-%2.txt").arg(i % 97).arg(i));
        QString title = QStringLiteral("Bookmark %1 ").arg(i);
        while (title.size() < titleLength(rng))
            title += QStringLiteral("word ");
        b.setString(BookmarkKey::title, title);
        b.setInteger(BookmarkKey::counter, counter(rng));
        b.setDate(BookmarkKey::date, QDateTime::fromSecsSinceEpoch(secs(rng), QTimeZone::utc()));
        b.setInteger(BookmarkKey::id, i + 1);
        if (kind == BookmarkKind::website)
            b.setString(BookmarkKey::program, QStringLiteral("chrome"));
        if (kind == BookmarkKind::mail) {
            b.setString(BookmarkKey::mailbox, QStringLiteral("INBOX"));
            b.setString(BookmarkKey::mailserver, QStringLiteral("user@example.org"));
            b.setString(BookmarkKey::mailpath, QStringLiteral("/var/mail/user/INBOX"));
        }
        list.append(std::make_shared<Bookmark>(std::move(b)));
    }
    return list;
}

// The records of bench/make-plist-fixture.py when run-store.sh made its files
// (the codec's figures are on the same ones), else generated here.
BookmarkList bookmarksFor(int n) {
    if (const char *folder = std::getenv("VESK_PLIST_FIXTURES")) {
        QFile file(
            QStringLiteral("%1/bookmarks-%2.plist").arg(QString::fromLocal8Bit(folder)).arg(n));
        if (file.open(QIODevice::ReadOnly)) {
            if (std::optional<BookmarkList> list = DataHandler::parse(file.readAll(), nullptr))
                return *list;
        }
        std::fprintf(stderr, "no fixture %s, generating\n", qPrintable(file.fileName()));
    }
    return makeBookmarks(n);
}

// Keeps the "Data saved!" lines of the timed saves off the terminal.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStderr() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void BM_DataHandlerLoad(benchmark::State &state) {
    QTemporaryDir dir;
    DataHandler handler(dir.path());
    {
        QuietStderr quiet;
        handler.saveAsPlist(bookmarksFor(int(state.range(0))));
    }
    const qint64 bytes = QFileInfo(handler.destinationFile()).size();
    for (auto _ : state) {
        BookmarkList list = handler.getPlist();
        if (list.size() != state.range(0))
            state.SkipWithError("wrong number of Bookmarks read");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DataHandlerLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DataHandlerSave(benchmark::State &state) {
    QTemporaryDir dir;
    DataHandler handler(dir.path());
    const BookmarkList list = bookmarksFor(int(state.range(0)));
    QuietStderr quiet;
    for (auto _ : state) {
        if (!handler.saveAsPlist(list))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(handler.destinationFile()).size());
}
BENCHMARK(BM_DataHandlerSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A list on an empty folder, filled without touching the disk.
struct BenchList {
    QTemporaryDir dir;
    ArrayHandler list{DataHandler(dir.path())};
    BookmarkList original;
    explicit BenchList(int n) : original(bookmarksFor(n)) { list.replaceArray(original); }
};

// What a save of a changed list holds the main thread for: the whole write with save(),
// and with saveInBackground() (what the timers call) taking the list's sequence and
// starting the write, the copy of the sequence the next change makes while the write
// still shares it, and, once the write is done, taking its outcome back. The next change
// (a use) is timed with both.
void BM_SaveMainThreadBlock(benchmark::State &state, bool background) {
    const int count = int(state.range(0));
    BenchList bench(count);
    QuietStderr quiet;
    bench.list.save();
    // Every timed save has a change to write.
    bench.list.updateItemByID(1);
    int n = 0;
    for (auto _ : state) {
        const qint32 id = 1 + (++n * 7919) % count;
        QElapsedTimer timer;
        timer.start();
        if (!background) {
            bench.list.save();
            bench.list.updateItemByID(id);
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            continue;
        }
        bench.list.saveInBackground();
        bench.list.updateItemByID(id);
        qint64 blocked = timer.nsecsElapsed();
        // The outcome is taken back by an event once the write is done: only the pass
        // of the event loop that does so holds the main thread for it.
        while (bench.list.isSaving()) {
            std::this_thread::yield();
            timer.start();
            QCoreApplication::processEvents();
            if (!bench.list.isSaving())
                blocked += timer.nsecsElapsed();
        }
        state.SetIterationTime(double(blocked) / 1e9);
    }
    if (!bench.list.hasChanged())
        state.SkipWithError("the use was not counted");
}
// A fixed number of writes: timed by the main thread's share alone, a run would write
// many thousands of times.
BENCHMARK_CAPTURE(BM_SaveMainThreadBlock, save, false)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveMainThreadBlock, background, true)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SortByGrouped(benchmark::State &state, const QString &key) {
    BenchList bench(10000);
    BookmarkList shuffled = bench.original;
    std::mt19937 rng(7);
    for (auto _ : state) {
        state.PauseTiming();
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        bench.list.replaceArray(shuffled);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench.list.sortBy(key, true, true));
    }
}
BENCHMARK_CAPTURE(BM_SortByGrouped, title, BookmarkKey::title)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortByGrouped, date, BookmarkKey::date)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortByGrouped, counter, BookmarkKey::counter)->Unit(benchmark::kMillisecond);

// The last Bookmark's display title: the lookup walks the whole list.
QString lastDisplayTitle(const BookmarkList &list) {
    const Bookmark &last = *list.last();
    const StringHandler strings;
    return last.stringEquals(BookmarkKey::type, BookmarkKind::file)
               ? strings.changeFileLength(*last.title())
               : strings.changeLength(*last.title());
}

void BM_DeleteEntryByTitle(benchmark::State &state) {
    BenchList bench(10000);
    const QString shown = lastDisplayTitle(bench.original);
    for (auto _ : state) {
        state.PauseTiming();
        bench.list.replaceArray(bench.original);
        state.ResumeTiming();
        bench.list.deleteEntryByTitle(shown);
    }
    if (bench.list.getUpdate().size() != 9999)
        state.SkipWithError("nothing was deleted");
}
BENCHMARK(BM_DeleteEntryByTitle)->Unit(benchmark::kMicrosecond);

void BM_UpdateItem(benchmark::State &state) {
    BenchList bench(10000);
    const QString shown = lastDisplayTitle(bench.original);
    const qint32 before = bench.list.getUpdate().last()->counter();
    for (auto _ : state)
        bench.list.updateItem(shown);
    if (bench.list.getUpdate().last()->counter() == before)
        state.SkipWithError("nothing was counted");
}
BENCHMARK(BM_UpdateItem)->Unit(benchmark::kMicrosecond);

} // namespace
