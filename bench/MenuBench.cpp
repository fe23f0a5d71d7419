// The tray menu over 1k to 100k Bookmarks: what the UI waits for in a rebuild after each
// kind of change, the preferences' table edits and sorts with their bare peers, openings
// to their paint (warm, and fresh in a process of their own), a modifier toggle, scrolling
// a page, resident memory; a QMenu with one QAction per item as the like-for-like peer;
// the layout a tray host that shows its own menu fetches.
// Run under Xvfb (run-menu.sh) for real windows; own executable: menus need a QApplication.
#include "app/SettingsKeys.h"
#include "menu/MenuHandler.h"
#include "platform/Menu.h"
#include "platform/MenuExport.h"
#include "platform/Modifiers.h"
#include "platform/StatusItem.h"
#include "prefs/BookmarkTableModel.h"
#include "store/ArrayHandler.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace {

QTemporaryDir *fixtureDir = nullptr;

// A realistic mix: every kind, a quarter of them files (half of those present),
// titles long enough to be shortened now and then, a third never opened.
BookmarkList makeBookmarks(int count) {
    static const QString kinds[] = {
        BookmarkKind::website, BookmarkKind::file,   BookmarkKind::mail,    BookmarkKind::vCard,
        BookmarkKind::iTunes,  BookmarkKind::folder, BookmarkKind::website, BookmarkKind::file};
    static const QString programs[] = {"safari", "chrome", "firefox", ""};
    BookmarkList list;
    list.reserve(count);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        auto b = std::make_shared<Bookmark>();
        const QString &kind = kinds[i % 8];
        b->setString(BookmarkKey::type, kind);
        QString path = QStringLiteral("https://example.org/page/%1").arg(i);
        if (kind == BookmarkKind::file)
            path = fixtureDir->filePath(i % 2 ? QStringLiteral("present-%1.txt").arg(i % 16)
                                              : QStringLiteral("gone-%1.txt").arg(i));
        else if (kind == BookmarkKind::folder)
            path = fixtureDir->path() + "/";
        b->setString(BookmarkKey::path, path);
        QString title = QStringLiteral("Bookmark number %1 about things").arg(i * 7919 % count);
        if (i % 5 == 0)
            title += QStringLiteral(" with a title long enough to be shortened");
        b->setString(BookmarkKey::title, title);
        b->setInteger(BookmarkKey::counter, i % 3 == 0 ? 0 : i % 17);
        b->setDate(BookmarkKey::date, start.addSecs(qint64(i) * 3600));
        b->setInteger(BookmarkKey::id, i + 1);
        if (kind == BookmarkKind::website && !programs[i % 4].isEmpty())
            b->setString(BookmarkKey::program, programs[i % 4]);
        list.append(b);
    }
    return list;
}

// A rebuild at the end of the event-loop pass it runs in: the items it removed are
// deleted once control is back in the loop, which the UI waits for all the same.
void rebuildNow(MenuHandler &handler) {
    handler.rebuild();
    QCoreApplication::sendPostedEvents();
}

// The periodic rebuild with nothing changed since the last one.
void BM_PeriodicRebuildUnchanged(benchmark::State &state) {
    const int count = int(state.range(0));
    ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(count));
    MenuHandler handler;
    handler.buildAtLaunch();
    for (auto _ : state)
        rebuildNow(handler);
    state.counters["items"] = handler.menu->numberOfItems();
    state.SetComplexityN(count);
}

// What a tray host that shows its own menu adds: the layout it fetches, alone and after
// each rebuild (the rebuild's signal tells it to fetch again).
void BM_HostLayout(benchmark::State &state) {
    const int count = int(state.range(0));
    ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(count));
    MenuHandler handler;
    handler.buildAtLaunch();
    MenuExport *exporter = handler.statusItem->menuExport();
    for (auto _ : state)
        benchmark::DoNotOptimize(exporter->layout(0, -1, {}));
    state.counters["rows"] = exporter->layout(0, -1, {}).children.size();
}

void BM_PeriodicRebuildWithHostLayout(benchmark::State &state) {
    const int count = int(state.range(0));
    ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(count));
    MenuHandler handler;
    handler.buildAtLaunch();
    MenuExport *exporter = handler.statusItem->menuExport();
    exporter->layout(0, -1, {});
    for (auto _ : state) {
        rebuildNow(handler);
        QCoreApplication::processEvents(); // the queued update signal
        benchmark::DoNotOptimize(exporter->layout(0, -1, {}));
    }
}

// A record as a page capture makes it, with the list's next free ID.
Bookmark capturedPage(int n) {
    Bookmark b;
    b.setString(BookmarkKey::type, BookmarkKind::website);
    b.setString(BookmarkKey::path, QStringLiteral("https://example.org/captured/%1").arg(n));
    b.setString(BookmarkKey::title, QStringLiteral("Captured page %1").arg(n));
    b.setInteger(BookmarkKey::counter, 0);
    b.setDate(BookmarkKey::date, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    b.setInteger(BookmarkKey::id, ArrayHandler::sharedArrayHandler().nextFreeID());
    b.setString(BookmarkKey::program, QStringLiteral("chrome"));
    return b;
}

// What the UI waits for after each kind of change that keeps the order settings: the
// change to the list and the rebuild it asks for, by title and grouped.
enum class Change { Capture, Use, Delete };

void BM_ChangeThenRebuild(benchmark::State &state, Change change) {
    const int count = int(state.range(0));
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    const BookmarkList original = makeBookmarks(count);
    list.replaceArray(original);
    MenuHandler handler;
    handler.buildAtLaunch();
    rebuildNow(handler);
    // The list's IDs and duplicate rule are made at its first lookup (timed apart, below).
    list.getItemByID(1);
    int n = 0;
    for (auto _ : state) {
        ++n;
        switch (change) {
        case Change::Capture:
            list.appendContent(capturedPage(n));
            break;
        case Change::Use:
            list.updateItemByID(1 + (n * 7919) % count);
            break;
        case Change::Delete:
            list.deleteEntryByID(1 + (n * 7919) % count);
            break;
        }
        rebuildNow(handler);
        if (change == Change::Delete) {
            // Put back, untimed, so every deletion finds a full list.
            state.PauseTiming();
            list.appendContent(*original.at((n * 7919) % count));
            rebuildNow(handler);
            state.ResumeTiming();
        }
    }
    state.counters["items"] = handler.menu->numberOfItems();
}
BENCHMARK_CAPTURE(BM_ChangeThenRebuild, capture, Change::Capture)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeThenRebuild, use, Change::Use)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChangeThenRebuild, delete, Change::Delete)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// The first lookup by ID after a load: the list makes its indexes of the IDs and of the
// titles and paths then.
void BM_FirstLookupAfterLoad(benchmark::State &state) {
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    const BookmarkList bookmarks = makeBookmarks(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        list.replaceArray(bookmarks);
        state.ResumeTiming();
        benchmark::DoNotOptimize(list.getItemByID(1));
    }
}
BENCHMARK(BM_FirstLookupAfterLoad)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The periodic rebuild with "remove missing files" on: the UI's share of it.
void BM_PeriodicRebuildPruningGoneFiles(benchmark::State &state) {
    const int count = int(state.range(0));
    SettingsKeys::setBool(SettingsKeys::autodeleting, true);
    ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(count));
    MenuHandler handler;
    handler.buildAtLaunch();
    auto checked = [&handler] {
        while (handler.pruning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::sendPostedEvents();
    };
    // The gone files are removed by the first check; the ones timed find none gone.
    checked();
    for (auto _ : state) {
        rebuildNow(handler);
        // The check runs on another thread meanwhile; what it hands back is applied on
        // this one when nothing is gone, so the wait is not timed.
        state.PauseTiming();
        checked();
        state.ResumeTiming();
    }
    SettingsKeys::setBool(SettingsKeys::autodeleting, false);
}

// The sort order changed in the preferences (date to title): the rebuild that follows.
void BM_SortOrderChangeRebuild(benchmark::State &state) {
    const int count = int(state.range(0));
    ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(count));
    MenuHandler handler;
    handler.buildAtLaunch();
    for (auto _ : state) {
        state.PauseTiming();
        SettingsKeys::setInteger(SettingsKeys::sorting, 1);
        rebuildNow(handler);
        SettingsKeys::setInteger(SettingsKeys::sorting, 0);
        state.ResumeTiming();
        rebuildNow(handler);
    }
}

// Its peer: the same titles, in the same (date) order, sorted ignoring case.
void BM_BareTitleSort(benchmark::State &state) {
    QStringList titles;
    for (const BookmarkRef &b : makeBookmarks(int(state.range(0))))
        titles << b->title().value_or(QString());
    for (auto _ : state) {
        QStringList sorted = titles;
        std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        benchmark::DoNotOptimize(sorted);
    }
}

// An edit in the preferences' table, and the menu rebuild the preferences ask for after it.
void BM_TableEditThenRebuild(benchmark::State &state, int column) {
    const int count = int(state.range(0));
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    list.replaceArray(makeBookmarks(count));
    MenuHandler handler;
    handler.buildAtLaunch();
    BookmarkTableModel model;
    model.setList(&list);
    list.sortBy(BookmarkKey::date, true, true);
    model.setOwnRows(list.getUpdate());
    QObject::connect(&model, &BookmarkTableModel::rowsHandedToList, &handler,
                     [&handler] { rebuildNow(handler); });
    rebuildNow(handler);
    int n = 0;
    for (auto _ : state) {
        // A row anywhere, and a new place for it anywhere in the menu's order: the same
        // row renamed again and again would move by next to nothing.
        ++n;
        const QModelIndex cell = model.index(int((qint64(n) * 7919) % count), column);
        const QString text =
            column == BookmarkTableModel::TitleColumn
                ? QStringLiteral("Bookmark number %1 renamed").arg((qint64(n) * 104729) % count)
                : QString::number(n % 50);
        model.setData(cell, text, Qt::EditRole);
    }
}
BENCHMARK_CAPTURE(BM_TableEditThenRebuild, rename, int(BookmarkTableModel::TitleColumn))
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TableEditThenRebuild, counter, int(BookmarkTableModel::CounterColumn))
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// A title header click in the preferences' table; its peer sorts the same titles with a
// bare QCollator.
void BM_TableTitleSort(benchmark::State &state) {
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    list.replaceArray(makeBookmarks(int(state.range(0))));
    list.sortBy(BookmarkKey::date, true, true);
    BookmarkTableModel model;
    model.setList(&list);
    for (auto _ : state) {
        state.PauseTiming();
        model.setOwnRows(list.getUpdate());
        model.ascTitle = 1;
        state.ResumeTiming();
        model.sortByColumnClick(BookmarkTableModel::TitleColumn);
    }
}

void BM_BareCollatorTitleSort(benchmark::State &state) {
    BookmarkList bookmarks = makeBookmarks(int(state.range(0)));
    QStringList titles;
    for (const BookmarkRef &b : bookmarks)
        titles << b->title().value_or(QString());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state) {
        QStringList sorted = titles;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const QString &a, const QString &b) {
            return collator.compare(a, b) < 0;
        });
        benchmark::DoNotOptimize(sorted);
    }
}

// Counts the paint events a widget gets: an event filter sees each one before it is
// handled, and processEvents() returns once it has been.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    // Runs the event loop until a paint after `before` is done; false after 10 s or when
    // the widget was closed first.
    bool waitForPaint(int before, const QWidget *widget) const {
        QElapsedTimer waited;
        waited.start();
        while (paints == before) {
            if (waited.elapsed() > 10000 || !widget->isVisible())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    int paints = 0;
};

// Lets the X server's answers to what came before arrive and be handled, so a closed
// menu's events do not reach the next one.
void settle() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Where the tray menu opens: under an icon at the top right of the screen.
const QPoint trayPoint(1200, 33);

// An open tray menu over `count` Bookmarks, as the launch builds it.
struct OpenMenu {
    explicit OpenMenu(int count) {
        ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(count));
        handler.buildAtLaunch();
        paints = std::make_unique<PaintCounter>(handler.menu);
    }
    Menu &menu() { return *handler.menu; }
    // Pops the menu up and waits for its paint; `opened` times the last try. Under a bare
    // Xvfb the focus change of the menu closed just before may still arrive and make Qt
    // close the new popup as the application goes inactive: then it is opened again.
    bool open() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int before = paints->paints;
            opened.start();
            menu().popup(trayPoint);
            if (paints->waitForPaint(before, &menu()))
                return true;
            ++reopened;
            settle();
        }
        return false;
    }
    bool key(int key) {
        const int before = paints->paints;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&menu(), &press);
        return paints->waitForPaint(before, &menu());
    }
    QElapsedTimer opened;
    int reopened = 0;
    MenuHandler handler;
    std::unique_ptr<PaintCounter> paints;
};

double seconds(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// From popping the menu up to its paint being done, reopened right after a rebuild: the
// process has opened the menu before, so its images and fonts are warm.
void BM_WarmReopenToPaintAfterRebuild(benchmark::State &state) {
    OpenMenu open(int(state.range(0)));
    for (auto _ : state) {
        open.handler.rebuild();
        QCoreApplication::sendPostedEvents();
        // The items the rebuild freed make glibc's next large allocation merge its free
        // lists first (tens of ms at 100k); that is the rebuild's cost, paid here before
        // the clock starts rather than by whichever allocation comes next.
        malloc_trim(0);
        settle();
        if (!open.open())
            state.SkipWithError("the menu was not painted");
        state.SetIterationTime(seconds(open.opened));
        open.menu().hide();
        settle();
    }
    state.counters["reopened"] = open.reopened;
}

// Shift+Super pressed or let go on the open menu: the alternates of the rows in view.
void BM_ModifierToggle(benchmark::State &state) {
    OpenMenu open(int(state.range(0)));
    if (!open.open())
        state.SkipWithError("the menu was not painted");
    bool held = false;
    for (auto _ : state) {
        held = !held;
        Modifiers::setCurrentForTesting(held ? Modifiers::shift | Modifiers::control
                                             : Modifiers::shift);
        QElapsedTimer timer;
        timer.start();
        if (!open.key(Qt::Key_Meta))
            state.SkipWithError("the menu was not painted");
        state.SetIterationTime(seconds(timer));
    }
    Modifiers::setCurrentForTesting(std::nullopt);
    open.menu().hide();
}

// PageDown on the open menu, to its paint; back to the top (not timed) at the end.
void BM_ScrollPage(benchmark::State &state) {
    OpenMenu open(int(state.range(0)));
    if (!open.open() || !open.key(Qt::Key_Down) || !open.key(Qt::Key_Down))
        state.SkipWithError("the menu was not painted");
    for (auto _ : state) {
        const int before = open.menu().scrollPosition();
        QElapsedTimer timer;
        timer.start();
        if (!open.key(Qt::Key_PageDown))
            state.SkipWithError("the menu was not painted");
        state.SetIterationTime(seconds(timer));
        if (open.menu().scrollPosition() == before)
            open.key(Qt::Key_Home);
    }
    open.menu().hide();
}

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The BM_Fresh benchmarks are for a process of their own (run-menu.sh starts one for each):
// what they time happens once in a run of the program, so a second iteration would time
// something else.

// The first opening of the menu in the process, built at launch just before.
void BM_FreshFirstOpenToPaint(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        OpenMenu open(int(state.range(0)));
        settle();
        state.ResumeTiming();
        if (!open.open())
            state.SkipWithError("the menu was not painted");
        state.SetIterationTime(seconds(open.opened));
        open.menu().hide();
    }
}

// The same first opening with the accessibility bridge on (run-menu.sh gives it an AT-SPI
// bus and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1): the show and the selection go out as events,
// and the menu's interface is made and asked what a reader asks first.
void BM_FreshFirstOpenToPaintAccessible(benchmark::State &state) {
    // The bridge turns on once it has found the AT-SPI bus, an answer over D-Bus away.
    QElapsedTimer waited;
    waited.start();
    while (!QAccessible::isActive() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!QAccessible::isActive()) {
        state.SkipWithError("accessibility is off: no AT-SPI bus, or the bridge not asked for");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        OpenMenu open(int(state.range(0)));
        settle();
        state.ResumeTiming();
        const int before = open.paints->paints;
        open.opened.start();
        open.menu().popup(trayPoint);
        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(&open.menu());
        benchmark::DoNotOptimize(menu->childCount());
        benchmark::DoNotOptimize(menu->child(0)->text(QAccessible::Name));
        if (!open.paints->waitForPaint(before, &open.menu()))
            state.SkipWithError("the menu was not painted");
        state.SetIterationTime(seconds(open.opened));
        open.menu().hide();
    }
}

// What the first opening adds to the resident memory, scrolled to the end and back, a
// modifier toggle and a filter typed and cleared included.
void BM_FreshFirstOpenResidentMemory(benchmark::State &state) {
    for (auto _ : state) {
        OpenMenu open(int(state.range(0)));
        settle();
        const double before = residentMiB();
        open.open();
        open.key(Qt::Key_End);
        open.key(Qt::Key_Home);
        Modifiers::setCurrentForTesting(Modifiers::shift | Modifiers::control);
        open.key(Qt::Key_Meta);
        Modifiers::setCurrentForTesting(std::nullopt);
        open.menu().setFilterText(QStringLiteral("number 7"));
        open.menu().setFilterText(QString());
        settle();
        state.counters["rss_added_MiB"] = residentMiB() - before;
        state.counters["rss_MiB"] = residentMiB();
        open.menu().hide();
    }
}

// The resident memory after the launch's build and after the first periodic rebuild.
void BM_FreshResidentAfterFirstRebuild(benchmark::State &state) {
    for (auto _ : state) {
        ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(int(state.range(0))));
        MenuHandler handler;
        handler.buildAtLaunch();
        settle();
        const double launched = residentMiB();
        rebuildNow(handler);
        settle();
        state.counters["rss_launch_MiB"] = launched;
        state.counters["rss_after_rebuild_MiB"] = residentMiB();
        state.counters["rss_added_MiB"] = residentMiB() - launched;
    }
}

// Like for like with the QMenu below: building the menu over the list and its first
// opening to its paint, in a fresh process.
void BM_FreshBuildAndFirstOpenToPaint(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(int(state.range(0))));
        MenuHandler handler;
        settle();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        handler.buildAtLaunch();
        PaintCounter paints(handler.menu);
        handler.menu->popup(trayPoint);
        if (!paints.waitForPaint(0, handler.menu))
            state.SkipWithError("the menu was not painted");
        state.SetIterationTime(seconds(timer));
        handler.menu->hide();
    }
}

// A QMenu with one QAction per item (a bookmark row, its hidden alternate), filled and
// opened to its first paint, in a fresh process.
void BM_FreshQMenuBuildAndFirstOpenToPaint(benchmark::State &state) {
    const int count = int(state.range(0));
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("Bookmark number %1 about things").arg(i);
    for (auto _ : state) {
        QMenu menu;
        menu.setStyle(QApplication::style());
        PaintCounter paints(&menu);
        settle();
        QElapsedTimer timer;
        timer.start();
        for (const QString &title : std::as_const(titles)) {
            menu.addAction(title);
            menu.addAction(title)->setVisible(false);
        }
        menu.popup(trayPoint);
        if (!paints.waitForPaint(0, &menu))
            state.SkipWithError("the menu was not painted");
        state.SetIterationTime(seconds(timer));
        menu.hide();
    }
}

BENCHMARK(BM_PeriodicRebuildUnchanged)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostLayout)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodicRebuildWithHostLayout)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodicRebuildPruningGoneFiles)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOrderChangeRebuild)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTitleSort)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableTitleSort)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCollatorTitleSort)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmReopenToPaintAfterRebuild)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModifierToggle)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshFirstOpenToPaint)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshFirstOpenToPaintAccessible)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshFirstOpenResidentMemory)->Arg(1000)->Arg(100000)->Iterations(1);
BENCHMARK(BM_FreshResidentAfterFirstRebuild)->Arg(100000)->Iterations(1);
BENCHMARK(BM_FreshBuildAndFirstOpenToPaint)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshQMenuBuildAndFirstOpenToPaint)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Never the user's own data or settings, and no screen needed.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char *sub : {"config", "data"})
        QDir(home.path()).mkpath(sub);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")).constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")).constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The accessibility runs bring a session bus of their own, with the AT-SPI bus on it.
    const bool accessible = qEnvironmentVariableIsSet("VESK_BENCH_ACCESSIBILITY_BUS");
    setenv("DBUS_SESSION_BUS_ADDRESS",
           accessible ? getenv("VESK_BENCH_ACCESSIBILITY_BUS") : "disabled:", 1);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vesk");
    QCoreApplication::setApplicationName("Vesk");
    QTemporaryDir fixture;
    fixtureDir = &fixture;
    for (int i = 0; i < 16; ++i) {
        QFile file(fixture.filePath(QStringLiteral("present-%1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
