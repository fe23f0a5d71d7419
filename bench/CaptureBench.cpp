// A capture's own cost beyond its scripts (dispatch, building and appending the
// record, the menu rebuild) with 10k Bookmarks, next to the menu rebuild alone
// and the capture's three script runs alone, in the same run; and fifty files
// captured at 1k and at 100k. The scripts are trivial fakes, so a capture minus
// its scripts is the program's own share.
// Own executable: the menu needs a QApplication. run-capture.sh prints the ratio.
#include "app/SettingsKeys.h"
#include "app/VeskAppDelegate.h"
#include "menu/ActionHandler.h"
#include "platform/Application.h"
#include "platform/MenuItem.h"
#include "platform/ResourceFolder.h"
#include "platform/ScriptRunner.h"
#include "store/ArrayHandler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

VeskAppDelegate *theDelegate = nullptr;

BookmarkList makeBookmarks(int count) {
    static const QString kinds[] = {BookmarkKind::website, BookmarkKind::mail, BookmarkKind::vCard,
                                    BookmarkKind::iTunes};
    static const QString programs[] = {"safari", "chrome", "firefox"};
    BookmarkList list;
    list.reserve(count);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        auto b = std::make_shared<Bookmark>();
        const QString &kind = kinds[i % 4];
        b->setString(BookmarkKey::type, kind);
        b->setString(BookmarkKey::path, QStringLiteral("https://example.org/page/%1").arg(i));
        QString title = QStringLiteral("Bookmark number %1 about things").arg(i * 7919 % count);
        if (i % 5 == 0)
            title += QStringLiteral(" with a title long enough to be shortened");
        b->setString(BookmarkKey::title, title);
        b->setInteger(BookmarkKey::counter, i % 3 == 0 ? 0 : i % 17);
        b->setDate(BookmarkKey::date, start.addSecs(qint64(i) * 3600));
        b->setInteger(BookmarkKey::id, i + 1);
        if (kind == BookmarkKind::website)
            b->setString(BookmarkKey::program, programs[i % 3]);
        list.append(b);
    }
    return list;
}

void useList(int count) {
    ArrayHandler::sharedArrayHandler().replaceArray(makeBookmarks(count));
    theDelegate->reloadBookmarks();
    QCoreApplication::sendPostedEvents();
}

void dropCaptured(int count) {
    ArrayHandler::sharedArrayHandler().deleteEntryByID(count + 1);
}

// "Add Bookmark" chosen in the menu with a Chromium page in front: a new page each time.
void BM_CaptureFromMenu(benchmark::State &state) {
    const int count = int(state.range(0));
    useList(count);
    ActionHandler handler;
    MenuItem item(QStringLiteral("Add Bookmark"), "add");
    for (auto _ : state) {
        handler.add(&item);
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        if (ArrayHandler::sharedArrayHandler().getID() != count + 1)
            state.SkipWithError("the capture added nothing");
        dropCaptured(count);
        state.ResumeTiming();
    }
}

// The same three script runs the capture makes, alone.
void BM_CaptureScriptsAlone(benchmark::State &state) {
    const ScriptRunner runner;
    for (auto _ : state) {
        for (const char *name : {"as-get-program", "as-get-chrome-url", "as-get-chrome-title"})
            benchmark::DoNotOptimize(runner.run(QString::fromLatin1(name)).result);
    }
}

// What the capture asks the controller for: the menu rebuild, alone.
void BM_MenuRebuildAlone(benchmark::State &state) {
    useList(int(state.range(0)));
    for (auto _ : state) {
        theDelegate->reloadBookmarks();
        QCoreApplication::sendPostedEvents();
    }
}

QString frontProgramFile;

void setFrontProgram(const QByteArray &name) {
    QFile f(frontProgramFile);
    if (f.open(QIODevice::WriteOnly))
        f.write(name);
}

// Fifty files selected in the file manager, captured with `count` Bookmarks in the list:
// the records, the duplicate rule, the IDs and the rebuild, with the two scripts' runs.
void BM_Capture50Files(benchmark::State &state) {
    const int count = int(state.range(0));
    useList(count);
    const BookmarkList original = ArrayHandler::sharedArrayHandler().bookmarkList();
    setFrontProgram("Finder");
    ActionHandler handler;
    MenuItem item(QStringLiteral("Add Bookmark"), "add");
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    // Its indexes made, as after every reset below: the first capture is no dearer.
    list.getItemByID(1);
    for (auto _ : state) {
        handler.add(&item);
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        if (list.getItemByID(count + 50) == std::nullopt)
            state.SkipWithError("the capture did not add fifty files");
        // The list as it was, its indexes and order made again: deleted one by one, the
        // captured files would each write the trash, which grows with every iteration.
        list.replaceArray(original);
        list.getItemByID(1);
        theDelegate->reloadBookmarks();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    setFrontProgram("Google Chrome");
}

// The same two script runs, alone.
void BM_Capture50FilesScriptsAlone(benchmark::State &state) {
    setFrontProgram("Finder");
    const ScriptRunner runner;
    for (auto _ : state) {
        for (const char *name : {"as-get-program", "as-get-finder"})
            benchmark::DoNotOptimize(runner.run(QString::fromLatin1(name)).result);
    }
    setFrontProgram("Google Chrome");
}

// A fixed count: the untimed reset of 100k between iterations would otherwise run
// for as long as the timed time takes to reach a minimum.
BENCHMARK(BM_Capture50Files)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_Capture50FilesScriptsAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CaptureFromMenu)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CaptureScriptsAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MenuRebuildAlone)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool writeScript(const QString &folder, const QString &name, const QByteArray &text) {
    QFile f(folder + "/scripts/" + name + ".scpt");
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

int main(int argc, char **argv) {
    // Never the user's own data or settings, and no screen needed.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char *sub : {"config", "data", "resources/scripts"})
        QDir(home.path()).mkpath(sub);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")).constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")).constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vesk");
    QCoreApplication::setApplicationName("Vesk");
    const QString resources = home.filePath("resources");
    ResourceFolder::setPathForTesting(resources);
    // The program in front is read from a file the benchmarks write; the shell's own
    // process id makes every page and every file a new one.
    frontProgramFile = home.filePath("front-program");
    setFrontProgram("Google Chrome");
    const QByteArray fifty = "i=0; out=\n"
                             "while [ $i -lt 50 ]; do\n"
                             "    out=\"$out/tmp/captured-$$/file-$i.txt & \"; i=$((i + 1))\n"
                             "done\n"
                             "printf '%s' \"$out\"\n";
    if (!writeScript(resources, "as-get-program",
                     "cat '" + QFile::encodeName(frontProgramFile) + "'\n") ||
        !writeScript(resources, "as-get-finder", fifty) ||
        !writeScript(resources, "as-get-chrome-url", "printf 'https://example.org/new/%s' $$\n") ||
        !writeScript(resources, "as-get-chrome-title", "printf 'New page %s' $$\n"))
        return 1;

    VeskAppDelegate delegate;
    theDelegate = &delegate;
    Application::setDelegate(&delegate);
    delegate.applicationDidFinishLaunching();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Application::setDelegate(nullptr);
    return 0;
}
