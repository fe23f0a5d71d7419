#!/usr/bin/env python3
"""Media players as the capture's "iTunes": two mpv (with mpv-mpris) play tagged
tones made here in a music folder of their own, their titles other than their
files' names. "Add Bookmark" from the tray menu takes the track of the player
whose window is in front, title and artist from that one, whichever playerctl
lists first. Choosing a bookmark plays its file again: in the player left
running, paused, which then plays it; and, with no player left, in the desktop's
own player."""

import os
import subprocess
import sys

from capture_desktop import (DesktopSession, Probe, display, expect, parse_args,
                             stop_started_by_us, wait_front)


def player_state(desk):
    """{player: (status, title, url)} of every MPRIS player."""
    players = desk.run(["playerctl", "-l"], check=False).stdout.split()
    state = {}
    for p in players:
        def ask(*what):
            return desk.run(["playerctl", "-p", p] + list(what), check=False).stdout.strip()
        state[p] = (ask("status"), ask("metadata", "xesam:title"),
                    ask("metadata", "xesam:url"))
    return state


def file_url(path):
    return "file://" + path.replace(" ", "%20")


def main():
    args = parse_args()
    failures = []
    with DesktopSession(window_manager=True, tray=True) as desk:
        try:
            home = desk.env["HOME"]
            music = os.path.join(home, "Test Music")
            os.makedirs(os.path.join(music, "album"))
            with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
                f.write('XDG_MUSIC_DIR="$HOME/Test Music"\n')
            # No sound card here: mpv plays to nowhere, in time all the same.
            os.makedirs(os.path.join(desk.env["XDG_CONFIG_HOME"], "mpv"))
            with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "mpv", "mpv.conf"), "w") as f:
                f.write("ao=null\n")
            morning = os.path.join(music, "album", "Sine Tone.ogg")
            evening = os.path.join(music, "Other.ogg")
            for path, freq, title, artist in ((morning, 440, "Morning Song", "First Artist"),
                                              (evening, 660, "Evening Song", "Second Artist")):
                tags = os.path.join(desk.dir, "tags")
                with open(tags, "w") as f:
                    f.write("TITLE=%s\nARTIST=%s\n" % (title, artist))
                desk.run(["sox", "-n", "-r", "8000", "-c", "1", "--comment-file", tags, path,
                          "synth", "60", "sine", str(freq), "vol", "0.1"])

            mpv = ["mpv", "--player-operation-mode=pseudo-gui", "--no-terminal"]
            first = desk.popen(mpv + [morning], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
            desk.wait_until(lambda: ("Playing", "Morning Song", file_url(morning))
                            in player_state(desk).values(), timeout=30, what="the first player")
            first_window = wait_front(desk, "^mpv$")
            second = desk.popen(mpv + [evening], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
            desk.wait_until(lambda: ("Playing", "Evening Song", file_url(evening))
                            in player_state(desk).values(), timeout=30, what="the second player")
            second_window = desk.wait_until(
                lambda: (lambda w: w if w != first_window else None)(wait_front(desk, "^mpv$")),
                timeout=30, what="the second player's window in front")
            print("players, as playerctl lists them:", player_state(desk))

            probe = Probe(desk, args.probe)
            # Both play; each window in front in turn, the first one listed last.
            for window, title, path in (
                    (second_window, "Evening Song (Second Artist)", evening),
                    (first_window, "Morning Song (First Artist)", morning)):
                desk.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
                desk.wait_until(lambda: desk.active_window() == window, what="a player in front")
                probe.choose_add_bookmark()
                titles = desk.wait_until(
                    lambda: (lambda t: t if display(title) in t else None)(probe.menu_titles()),
                    timeout=30, interval=0.3, what="%s in the menu" % title)
                expect(failures, "player: the front player's track in the menu: %s" % title,
                       titles.count(display(title)), 2)

            # The first player stays, paused; the second goes. The first row is "Evening Song".
            desk.stop(second)
            desk.run(["playerctl", "-p", "mpv", "pause"], check=False)
            desk.wait_until(lambda: [s[0] for s in player_state(desk).values()] == ["Paused"],
                            timeout=20, what="one paused player left")
            probe.choose_first_bookmark()
            state = desk.wait_until(
                lambda: (lambda s: s if ("Playing", "Evening Song", file_url(evening))
                         in s.values() else None)(player_state(desk)),
                timeout=30, what="the tagged track playing in the paused player")
            print("players after choosing the bookmark:", state)
            print("player: a tagged track plays in the paused player: ok")

            desk.stop(first)
            desk.wait_until(lambda: not player_state(desk), timeout=20, what="no player left")
            probe.choose_first_bookmark()
            state = desk.wait_until(
                lambda: (lambda s: s if ("Playing", "Evening Song", file_url(evening))
                         in s.values() else None)(player_state(desk)),
                timeout=30, what="the tagged track playing again")
            print("player: with no player running, the desktop's player plays it: ok")
            shot = desk.screenshot(os.path.join(args.artefacts, "capture-player-reopened.png"))
            print("screenshot:", shot)

            saved = probe.quit()
            expect(failures, "player: the data file after Quit (plistlib)",
                   sorted(({k: v for k, v in b.items() if k != "date"} for b in saved),
                          key=lambda b: b["ID"]),
                   [{"type": "iTunes", "path": file_url(evening),
                     "title": "Evening Song (Second Artist)", "counter": 2, "ID": 1},
                    {"type": "iTunes", "path": file_url(morning),
                     "title": "Morning Song (First Artist)", "counter": 0, "ID": 2}])
        finally:
            stop_started_by_us(desk)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("player round trip: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
