#!/usr/bin/env python3
"""A player natively on Wayland under a headless KWin (Plasma's compositor): two
mpv play tagged tones; with each in front in turn, `vesk add` and then the
shortcut KGlobalAccel holds for Vesk (pressed through KWin's fake input) take
the track of the player whose window is active (its process, as KWin tells it,
against the MPRIS owner's), read back with plistlib after Quit, chosen in the
menu with keys."""

import os
import plistlib
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kwin_session import run_test  # noqa: E402
from kwin_desktop import capture_done, expect, open_menu, parse_args, vesk_pid  # noqa: E402
from sway_apps import TRACKS, file_uri, player_state  # noqa: E402
import vesk_desktop  # noqa: E402


def main():
    args = parse_args()

    def body(desk, err, failures):
        home = desk.env["HOME"]
        vesk_desktop.write_settings(desk, "[General]\nVeskShortcut=Ctrl+Alt+B\n")
        os.makedirs(os.path.join(desk.env["XDG_CONFIG_HOME"], "mpv"))
        with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "mpv", "mpv.conf"), "w") as f:
            f.write("ao=null\n")  # no sound card; it plays in time all the same
        tracks = []
        for name, freq, title, artist in TRACKS:
            path = os.path.join(home, name)
            tags = os.path.join(home, "tags")
            with open(tags, "w") as f:
                f.write("TITLE=%s\nARTIST=%s\n" % (title, artist))
            subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "--comment-file", tags, path,
                            "synth", "120", "sine", str(freq), "vol", "0.1"], check=True)
            tracks.append((path, "%s (%s)" % (title, artist)))
        desk.give(home)

        with open(err, "wb") as f:
            vesk = desk.popen([desk.bin("vesk")], env=dict(desk.env, QT_QPA_PLATFORM="wayland"),
                              stdout=subprocess.DEVNULL, stderr=f)
        items = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item in the tray")
        pid = vesk_pid(vesk)

        mpv = ["mpv", "--player-operation-mode=pseudo-gui", "--no-terminal", "--vo=wlshm"]
        players = []
        for (path, _), (_, _, title, _) in zip(tracks, TRACKS):
            proc = desk.popen(mpv + [path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            window = desk.wait_until(
                lambda: [w for w in desk.find_windows(resource_class="^mpv$")
                         if w["id"] not in (v["id"] for v in players)],
                timeout=30, what="the window of mpv playing " + path)[0]
            desk.wait_until(lambda: ("Playing", title, file_uri(path))
                            in player_state(desk).values(), timeout=30,
                            what="mpv playing " + path)
            players.append(window)
        expect(failures, "mpv runs natively on Wayland", [w["x11_id"] for w in players], [0, 0])
        # The second by the command, then the first by the shortcut.
        for window, (path, title), route in ((players[1], tracks[1], "by command"),
                                             (players[0], tracks[0], "by shortcut")):
            desk.activate(window)
            if route == "by command":
                desk.run([desk.bin("vesk"), "add"], check=False, timeout=60)
            else:
                desk.press_keys("ctrl+alt+b")
            capture_done(desk, pid, failures, "the track " + route)

        # Quit, chosen in the menu (its last row), saves the list.
        open_menu(desk, items[0])
        desk.press_keys("Up", "Return")
        expect(failures, "Quit ends Vesk", vesk.wait(30), 0)
        with open(vesk_desktop.data_file(desk), "rb") as f:
            saved = sorted(plistlib.load(f), key=lambda b: b["ID"])
        expect(failures, "each player's track, taken when its window was active (plistlib)",
               [(b["title"], b["path"]) for b in saved if b["type"] == "iTunes"],
               [(tracks[1][1], file_uri(tracks[1][0])), (tracks[0][1], file_uri(tracks[0][0]))])

    return run_test("KWin player", args.vesk, body, probe=args.probe)


if __name__ == "__main__":
    sys.exit(main())
