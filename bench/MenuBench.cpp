// Menu rebuild (deleteItems, bookmarkItems and the fixed items) against a bare
// QMenu filled with plain QActions, in the same run. Own executable: menus need
// a QApplication.
#include "app/SettingsKeys.h"
#include "menu/MenuHandler.h"
#include "platform/Menu.h"
#include "store/ArrayHandler.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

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

void BM_MenuRebuild(benchmark::State &state) {
    const int count = int(state.range(0));
    ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(count));
    MenuHandler handler;
    handler.buildAtLaunch();
    handler.menu->syncRows();
    for (auto _ : state) {
        handler.rebuild();
        // What opening the menu adds: the QMenu's rows filled in from the items.
        handler.menu->syncRows();
        // The removed items are deleted once control is back in the event loop.
        QCoreApplication::sendPostedEvents();
    }
    state.counters["items"] = handler.menu->numberOfItems();
    state.SetComplexityN(count);
}

// The first opening after launch: the QMenu gets one row per item. Adding a QAction
// to a widget is linear in the actions it has, so this one fill is quadratic, as for
// any QMenu; later rebuilds reuse the rows.
void BM_MenuFirstFill(benchmark::State &state) {
    const int count = int(state.range(0));
    ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(count));
    for (auto _ : state) {
        MenuHandler handler;
        handler.buildAtLaunch();
        handler.menu->syncRows();
    }
}

// The same work for Qt alone: empty a QMenu and fill it with `actions` plain QActions.
void bareRebuild(benchmark::State &state, int actions) {
    QMenu menu;
    const QStringList titles = [&] {
        QStringList list;
        for (int i = 0; i < actions; ++i)
            list << QStringLiteral("Bookmark number %1 about things").arg(i);
        return list;
    }();
    for (auto _ : state) {
        menu.clear();
        for (const QString &title : titles)
            menu.addAction(title);
    }
    state.counters["items"] = menu.actions().size();
    state.SetComplexityN(state.range(0));
}

// As many QActions as the rebuilt menu holds (rows, alternates, separators, fixed items).
void BM_BareQMenuSameItems(benchmark::State &state) {
    const int count = int(state.range(0));
    const int groups = 6; // kinds in the mix, so group separators
    bareRebuild(state, 2 * count + (groups - 1) + 1 + 4);
}

// One plain QAction per Bookmark.
void BM_BareQMenuOnePerBookmark(benchmark::State &state) {
    bareRebuild(state, int(state.range(0)));
}

BENCHMARK(BM_MenuRebuild)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_MenuFirstFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQMenuSameItems)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_BareQMenuOnePerBookmark)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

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
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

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
