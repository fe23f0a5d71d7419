// vesk-clipboard: keeps the clipboard and the primary selection across a capture
// script, whose keys and copies change them, with every target they offered.
//
//   vesk-clipboard [--wayland] save DIR     what both hold now, into DIR
//   vesk-clipboard [--wayland] restore DIR  offers again what DIR holds, from a
//                                           process of its own that ends once
//                                           other programs own both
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
#include <unistd.h>

#include <cstdio>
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
    std::fprintf(stderr, "usage: vesk-clipboard [--wayland] save|restore FOLDER\n");
    return 2;
}
