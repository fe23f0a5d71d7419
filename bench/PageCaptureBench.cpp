// A page capture end to end with the shipped scripts (Add Bookmark with 10k Bookmarks,
// a real browser in front under Xvfb), beside its floor: the same key and clipboard
// steps as bare xdotool and xclip calls, no shell, in the same run against the same
// window. run-page-capture.sh starts the X server, the window manager and the
// browser, and gives the window, the page's address and its title in the environment.
#include "app/VeskAppDelegate.h"
#include "menu/ActionHandler.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/MenuItem.h"
#include "store/ArrayHandler.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

namespace {

VeskAppDelegate *theDelegate = nullptr;
int alertsShown = 0;

std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// Runs a tool to its end: its standard output, with `input` on its standard input.
// A tool that stays behind (xclip -i serving its selection) gets no pipe of ours to
// hold open, so `keepsServing` sends its output nowhere.
std::string run(const std::vector<std::string> &args, const std::string &input = {},
                bool keepsServing = false) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (keepsServing)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (int fd : {out[0], out[1], in[0], in[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    if (!failed)
        (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    if (!failed)
        waitpid(pid, nullptr, 0);
    return text;
}

std::string clipboard(const char *selection = "clipboard") {
    return run({"xclip", "-o", "-selection", selection});
}

void putClipboard(const std::string &text, const char *selection = "clipboard") {
    run({"xclip", "-i", "-selection", selection}, text, true);
}

// Until the clipboard holds `wanted` (or stops holding it), reading it as fast as xclip
// goes; false after two seconds.
bool readUntil(const std::string &text, bool holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((clipboard() == text) != holds) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

// One key as its own xdotool run, then the window's last input time read until it
// moves: the key taken. Bare tools cannot tell one key's time from another's, so
// every key waits so, none left to move the time later.
bool keyTaken(const std::string &window, const std::string &key) {
    const std::vector<std::string> userTime = {"xprop", "-id", window, "-notype",
                                               "_NET_WM_USER_TIME"};
    const std::string before = run(userTime);
    run({"xdotool", "key", "--delay", "0", key});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (run(userTime) == before) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

// One copy from the address bar: a marker first, so that the copy is told from it.
std::string copyFromBar(const std::string &window, const std::string &marker) {
    putClipboard(marker);
    if (!readUntil(marker, true) || !keyTaken(window, "ctrl+l") || !keyTaken(window, "ctrl+c"))
        return {};
    return readUntil(marker, false) ? clipboard() : std::string();
}

BookmarkList makeBookmarks(int count) {
    BookmarkList list;
    list.reserve(count);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        auto b = std::make_shared<Bookmark>();
        b->setString(BookmarkKey::type, BookmarkKind::website);
        b->setString(BookmarkKey::path, QStringLiteral("https://example.org/page/%1").arg(i));
        b->setString(BookmarkKey::title,
                     QStringLiteral("Bookmark number %1").arg(i * 7919 % count));
        b->setString(BookmarkKey::program, QStringLiteral("chrome"));
        b->setDate(BookmarkKey::date, start.addSecs(qint64(i) * 3600));
        b->setInteger(BookmarkKey::id, i + 1);
        list.append(b);
    }
    return list;
}

// "Add Bookmark" with the browser in front: the three shipped scripts (program,
// address, title), the record and the menu rebuild.
void BM_PageCaptureShippedScripts(benchmark::State &state) {
    const int count = int(state.range(0));
    ArrayHandler &list = ArrayHandler::sharedArrayHandler();
    list.replaceArray(makeBookmarks(count));
    theDelegate->reloadBookmarks();
    QCoreApplication::sendPostedEvents();
    const QString url = QString::fromStdString(env("VESK_BENCH_PAGE_URL"));
    ActionHandler handler;
    MenuItem item(QStringLiteral("Add Bookmark"), "add");
    for (auto _ : state) {
        handler.add(&item);
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        const std::optional<Bookmark> added = list.getItemByID(count + 1);
        if (!added || added->string(BookmarkKey::path) != url || alertsShown) {
            state.SkipWithError("the capture did not add the page");
            break;
        }
        list.deleteEntryByID(count + 1);
        state.ResumeTiming();
    }
    if (clipboard() != "the user's text")
        state.SkipWithError("the clipboard was not put back");
}

// The floor: the front window and its class, both selections kept as text, the bar
// copied twice (the second after the keys that revert it), left, both selections put
// back, the window's name; every step one bare tool run, every key waited for.
void BM_PageCaptureFloorBareXdotoolXclip(benchmark::State &state) {
    const std::string url = env("VESK_BENCH_PAGE_URL");
    const std::string title = env("VESK_BENCH_PAGE_TITLE");
    int round = 0;
    for (auto _ : state) {
        const std::string root = run({"xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW"});
        const size_t hash = root.find("# 0x");
        const std::string id =
            hash == std::string::npos
                ? std::string()
                : root.substr(hash + 2,
                              root.find_first_not_of("0123456789abcdefx", hash + 4) - hash - 2);
        benchmark::DoNotOptimize(run({"xprop", "-id", id, "-notype", "WM_CLASS"}));
        const std::string savedClipboard = clipboard();
        const std::string savedPrimary = clipboard("primary");
        const std::string marker = "floor-" + std::to_string(++round);
        const std::string shown = copyFromBar(id, marker + "a");
        for (const char *key : {"Escape", "ctrl+l", "Escape"})
            keyTaken(id, key);
        const std::string copied = copyFromBar(id, marker + "b");
        keyTaken(id, "Escape");
        putClipboard(savedClipboard);
        putClipboard(savedPrimary, "primary");
        const std::string name = run({"xdotool", "getwindowname", id});
        state.PauseTiming();
        if (shown != url || copied != url || name.find(title) != 0) {
            state.SkipWithError("the floor's steps did not copy the page");
            break;
        }
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv) {
    if (env("VESK_BENCH_PAGE_URL").empty() || env("DISPLAY").empty()) {
        std::fprintf(stderr, "run it through run-page-capture.sh: it needs a browser under X\n");
        return 2;
    }
    // Never the user's own data or settings.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char *sub : {"config", "data"})
        QDir(home.path()).mkpath(sub);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")).constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")).constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vesk");
    QCoreApplication::setApplicationName("Vesk");
    Alert::setAnswererForTesting([](const Alert::Request &) {
        ++alertsShown;
        return 0;
    });
    putClipboard("the user's text");

    VeskAppDelegate delegate;
    theDelegate = &delegate;
    Application::setDelegate(&delegate);
    delegate.applicationDidFinishLaunching();

    // Real time: nearly all of it is spent waiting on other processes. One capture
    // alone, for counting the processes it starts, with VESK_BENCH_ONE_CAPTURE set.
    const bool once = !env("VESK_BENCH_ONE_CAPTURE").empty();
    benchmark::internal::Benchmark *capture =
        benchmark::RegisterBenchmark("BM_PageCaptureShippedScripts", BM_PageCaptureShippedScripts)
            ->Arg(10000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    if (once)
        capture->Iterations(1);
    else
        capture->MinTime(3.0);
    if (!once)
        benchmark::RegisterBenchmark("BM_PageCaptureFloorBareXdotoolXclip",
                                     BM_PageCaptureFloorBareXdotoolXclip)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3.0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Application::setDelegate(nullptr);
    return 0;
}
