#!/usr/bin/env python3
"""A media player as the capture's "iTunes": mpv (with mpv-mpris) plays a tone made
here in a music folder of its own, next to a paused one. "Add Bookmark" from the
tray menu takes the playing track; after mpv is quit, choosing the bookmark finds
the track in the music folder and it plays again (playerctl)."""

import os
import subprocess
import sys

from capture_desktop import (DesktopSession, Probe, display, expect, parse_args,
                             stop_started_by_us, wait_front)


def player_state(desk):
    """{player: (status, title)} of every MPRIS player."""
    players = desk.run(["playerctl", "-l"], check=False).stdout.split()
    state = {}
    for p in players:
        status = desk.run(["playerctl", "-p", p, "status"], check=False).stdout.strip()
        title = desk.run(["playerctl", "-p", p, "metadata", "xesam:title"],
                         check=False).stdout.strip()
        state[p] = (status, title)
    return state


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
            track = os.path.join(music, "album", "Sine Tone.wav")
            other = os.path.join(music, "Other.wav")
            for path, freq in ((track, 440), (other, 660)):
                desk.run(["sox", "-n", "-r", "8000", "-c", "1", path, "synth", "30", "sine",
                          str(freq), "vol", "0.1"])

            mpv = ["mpv", "--player-operation-mode=pseudo-gui", "--no-terminal"]
            paused = desk.popen(mpv + ["--pause", other], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
            desk.wait_until(lambda: ("Paused", "Other.wav") in player_state(desk).values(),
                            timeout=30, what="the paused player")
            playing = desk.popen(mpv + [track], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            desk.wait_until(lambda: ("Playing", "Sine Tone.wav") in player_state(desk).values(),
                            timeout=30, what="the playing player")
            print("players:", player_state(desk))

            probe = Probe(desk, args.probe)
            wait_front(desk, "^mpv$")
            probe.choose_add_bookmark()
            title = "Sine Tone.wav ()"
            titles = desk.wait_until(
                lambda: (lambda t: t if display(title) in t else None)(probe.menu_titles()),
                timeout=30, interval=0.3, what="the track in the menu")
            expect(failures, "player: the playing track in the menu, with no artist",
                   titles.count(display(title)), 2)

            desk.stop(playing)
            desk.stop(paused)
            desk.wait_until(lambda: not player_state(desk), timeout=20, what="no player left")

            probe.choose_first_bookmark()
            state = desk.wait_until(
                lambda: (lambda s: s if ("Playing", "Sine Tone.wav") in s.values() else None)(
                    player_state(desk)), timeout=30, what="the track playing again")
            print("players after choosing the bookmark:", state)
            # The file it plays is the one in the music folder.
            urls = [desk.run(["playerctl", "-p", p, "metadata", "xesam:url"],
                             check=False).stdout.strip() for p in state]
            expect(failures, "player: the track plays again from the music folder",
                   urls, ["file://" + track.replace(" ", "%20")])
            desk.wait_for_window(class_="^mpv$")
            shot = desk.screenshot(os.path.join(args.artefacts, "capture-player-reopened.png"))
            print("screenshot:", shot)

            saved = probe.quit()
            expect(failures, "player: the data file after Quit (plistlib)",
                   [{k: v for k, v in b.items() if k != "date"} for b in saved],
                   [{"type": "iTunes", "path": "Sine Tone.wav", "title": title, "counter": 1,
                     "ID": 1}])
        finally:
            stop_started_by_us(desk)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("player round trip: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
