// vesk-clipboard: keeps the clipboard and the primary selection across a capture
// script, whose keys and copies change them, with every target they offered.
//
//   vesk-clipboard [--wayland] save DIR     what both hold now, into DIR
//   vesk-clipboard [--wayland] restore DIR  offers again what DIR holds, from a
//                                           process of its own that ends once
//                                           other programs own both
//   vesk-clipboard await SELECTION MS WINDOW COMMAND...
//       takes SELECTION (clipboard or primary), runs COMMAND (the key that copies)
//       if WINDOW is the active window, and waits up to MS milliseconds from the
//       start for a program to take the selection from it; WINDOW empty: any window
//   vesk-clipboard copy SELECTION MS WINDOW COMMAND...
//       the same, then prints the selection's text
//   vesk-clipboard input MS WINDOW COMMAND...
//       runs COMMAND (a key) if WINDOW is the active window, and waits up to MS
//       milliseconds for the window to take it: its last input time moves
//
// The last three are on the X server only. They end 0 when the selection (the key)
// was taken, 3 when another window was active (COMMAND not run), 4 when COMMAND
// failed, 5 when nothing was taken in time (a held selection is then empty), 1
// without an X server (the caller does without). Holding the selection meanwhile
// tells a copy made now from what was there before, even the same text from the
// same program.
//
// On the X server by default, the Wayland compositor's with --wayland. xclip and
// wl-copy hold one target at a time, so text copied from a page (HTML, several
// text forms, the page's address) would come back as plain text only.
#include "SelectionSnapshot.h"
#include "WlSelections.h"
#include "XSelections.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

const char *const kSelections[] = {"CLIPBOARD", "PRIMARY"};

std::string fileFor(const std::string &dir, const std::string &selection) {
    return dir + "/" + selection;
}

template <class Selections> int save(const std::string &dir) {
    Selections x;
    if (!x.connected())
        return 1;
    for (const char *selection : kSelections) {
        if (!x.read(selection).writeTo(fileFor(dir, selection)))
            return 1;
    }
    return 0;
}

// The child that serves: out of the script's session, with none of its files open, so
// the script and whoever waits for its output do not wait for this.
template <class Selections>
[[noreturn]] void serveDetached(const std::map<std::string, SelectionSnapshot> &wanted, int ready) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        dup2(null, fd);
    if (null > 2)
        close(null);
    // A reader that goes before it has read all must not end the server.
    signal(SIGPIPE, SIG_IGN);
    Selections x;
    const bool owned = x.own(wanted);
    const char answer = owned ? 1 : 0;
    (void)!write(ready, &answer, 1);
    close(ready);
    if (owned)
        x.serve();
    _exit(0);
}

template <class Selections> int restore(const std::string &dir) {
    std::map<std::string, SelectionSnapshot> wanted;
    {
        Selections x;
        if (!x.connected())
            return 1;
        for (const char *selection : kSelections) {
            const std::optional<SelectionSnapshot> saved =
                SelectionSnapshot::readFrom(fileFor(dir, selection));
            if (!saved)
                return 1;
            // A selection that holds what it held is left to its owner, which then keeps
            // showing it as selected.
            if (x.read(selection) == *saved)
                continue;
            if (saved->owned)
                wanted[selection] = *saved;
            else
                x.clear(selection);
        }
    }
    if (wanted.empty())
        return 0;

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 1;
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(pipeFds[0]);
        serveDetached<Selections>(wanted, pipeFds[1]);
    }
    close(pipeFds[1]);
    // Returns once the selections are offered again: a copy the script makes next
    // must find them in place.
    pollfd fd{pipeFds[0], POLLIN, 0};
    char answer = 0;
    const bool owned = poll(&fd, 1, 5000) == 1 && read(pipeFds[0], &answer, 1) == 1 && answer;
    close(pipeFds[0]);
    return owned ? 0 : 1;
}

// Runs the command to its end with its output away from ours, which may carry the text.
bool runCommand(char **argv) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int awaitCopy(const char *selectionName, const char *limit, const char *window, char **command,
              bool printText) {
    const auto start = std::chrono::steady_clock::now();
    const std::string selection = std::strcmp(selectionName, "primary") == 0     ? "PRIMARY"
                                  : std::strcmp(selectionName, "clipboard") == 0 ? "CLIPBOARD"
                                                                                 : std::string();
    char *end = nullptr;
    const long ms = std::strtol(limit, &end, 10);
    if (selection.empty() || end == limit || *end || ms < 0)
        return 2;
    XSelections x;
    if (!x.hold(selection))
        return 1;
    if (*window) {
        const unsigned long wanted = std::strtoul(window, &end, 0);
        if (*end || x.activeWindow() != wanted)
            return 3;
    }
    if (!runCommand(command))
        return 4;
    if (!x.takenBy(start + std::chrono::milliseconds(ms)))
        return 5;
    if (printText) {
        const std::optional<std::string> text = x.text(selection);
        if (text)
            std::fwrite(text->data(), 1, text->size(), stdout);
    }
    return 0;
}

// A window shows it has handled a key by its last input time, set as it takes the key:
// what it does with the key is done before it reads the next.
int awaitInput(const char *limit, const char *window, char **command) {
    const auto start = std::chrono::steady_clock::now();
    char *end = nullptr;
    const long ms = std::strtol(limit, &end, 10);
    if (end == limit || *end || ms < 0)
        return 2;
    const unsigned long wanted = std::strtoul(window, &end, 0);
    if (end == window || *end || !wanted)
        return 2;
    XSelections x;
    if (!x.connected())
        return 1;
    if (!x.watchInput(xcb_window_t(wanted)) || x.activeWindow() != wanted)
        return 3;
    if (!runCommand(command))
        return 4;
    return x.inputTakenBy(start + std::chrono::milliseconds(ms)) ? 0 : 5;
}

} // namespace

int main(int argc, char **argv) {
    const bool wayland = argc > 1 && std::strcmp(argv[1], "--wayland") == 0;
    if (wayland) {
        --argc;
        ++argv;
    }
    if (argc == 3 && std::strcmp(argv[1], "save") == 0)
        return wayland ? save<WlSelections>(argv[2]) : save<XSelections>(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "restore") == 0)
        return wayland ? restore<WlSelections>(argv[2]) : restore<XSelections>(argv[2]);
    if (!wayland && argc >= 6 &&
        (std::strcmp(argv[1], "await") == 0 || std::strcmp(argv[1], "copy") == 0))
        return awaitCopy(argv[2], argv[3], argv[4], argv + 5, argv[1][0] == 'c');
    if (!wayland && argc >= 5 && std::strcmp(argv[1], "input") == 0)
        return awaitInput(argv[2], argv[3], argv + 4);
    std::fprintf(stderr, "usage: vesk-clipboard [--wayland] save|restore FOLDER\n"
                         "       vesk-clipboard await|copy SELECTION MS WINDOW COMMAND...\n"
                         "       vesk-clipboard input MS WINDOW COMMAND...\n");
    return 2;
}
