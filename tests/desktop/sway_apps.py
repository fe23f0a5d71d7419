#!/usr/bin/env python3
"""Thunar and mpv natively on Wayland (headless sway), end to end.

Thunar (GDK_BACKEND=wayland) shows one item selected at a time: a file, a
folder and a file whose name holds quotes, each captured once by `vesk add`
and once by the shortcut recorded for "Add Bookmark" (sway's binding, pressed
with wtype), with "growl" on: each capture's notice is the one X11 gives, and
the user's clipboard is put back. Two mpv play tagged tones natively; the
track of the one in front is taken, whichever playerctl lists first, by each
route. After Quit (chosen in the menu) plistlib reads every item once, exactly;
chosen from the menu by typed filter text, the file opens in its default
application, the folder is shown in Thunar and the track plays again in the
player left running, paused."""

import argparse
import os
import plistlib
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sway_session import DesktopError, SwaySession  # noqa: E402
from sway_desktop import VESK_APP_ID, menu_gone, open_menu  # noqa: E402
from capture_desktop import notifications, start_dunst  # noqa: E402
from capture_helpers import record_opens, step  # noqa: E402
import vesk_desktop  # noqa: E402

USER_CLIP = "the user's text \u00e9"
# Per route: a file, a folder ("/" ends it) and a file with quotes in its name.
TREES = {
    "by command": ["Report 2026.txt", "Thunar Ordner \u00e9/", 'it\'s "quoted".txt'],
    "by shortcut": ["Notes f\u00fcr Thunar.txt", "R & D/", 'Tom "T" \'single\'.txt'],
}
TRACKS = [("Morning.ogg", 440, "Morning Song", "First Artist"),
          ("Evening.ogg", 660, "Evening Song", "Second Artist")]
SHORTCUT = ["-M", "ctrl", "-M", "alt", "-k", "b", "-m", "alt", "-m", "ctrl"]


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True, help="the vesk executable of the build")
    parser.add_argument("--artefacts", required=True, help="folder for screenshots")
    args = parser.parse_args()
    os.makedirs(args.artefacts, exist_ok=True)
    return args


def file_uri(path):
    return "file://" + "".join(c if c.isalnum() or c in "/-._~" else
                               "".join("%%%02X" % b for b in c.encode()) for c in path)


def clipboard(desk):
    return desk.run(["wl-paste", "-n"], check=False).stdout


def settled(desk, view):
    """Waits until the window's picture stays the same between two looks."""
    last = [None]

    def same():
        shot = desk.picture(view["rect"])
        if shot and shot == last[0]:
            return True
        last[0] = shot
        return False
    desk.wait_until(same, timeout=20, interval=0.2, what="window %r drawn" % view.get("name"))


def front_thunar(desk, seen, folder):
    """The newest Thunar window, in front, showing folder; its picture settled."""
    name = "%s - Thunar" % os.path.basename(folder)

    def find():
        v = desk.focused_view()
        if v and v.get("app_id") == "thunar" and v["id"] not in seen and v.get("name") == name:
            return v
        return None
    view = desk.wait_until(find, timeout=30, what="Thunar in front showing " + folder)
    seen.add(view["id"])
    settled(desk, view)
    return view


def show_item(desk, path):
    """Thunar shows the item selected in a window of its own (FileManager1)."""
    desk.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
              "--object-path", "/org/freedesktop/FileManager1", "--method",
              "org.freedesktop.FileManager1.ShowItems", "['%s']" % file_uri(path.rstrip("/")),
              ""])


def outcome(desk, shown, shots):
    """What the capture gave: ("notice", (summary, body)) once Vesk's next notice is
    shown, or ("alert", its title) when an alert came instead (its screenshot taken,
    then it is answered)."""
    def more():
        now = notifications(desk)
        if len(now) > len(shown):
            return "notice", now[len(shown)]
        alert = next((v for v in desk.find_views(app_id=VESK_APP_ID)
                      if v["name"] != "Vesk menu" and v.get("focused")), None)
        return alert and ("alert", alert)
    kind, got = desk.wait_until(more, timeout=60, interval=0.2, what="Vesk's notice")
    if kind == "notice":
        shown.append(got)
        return kind, got
    time.sleep(0.5)
    desk.screenshot(os.path.join(shots, "sway-apps-alert-%d.png" % len(shown)))
    desk.type_keys("Return")
    desk.wait_until(lambda: not desk.find_views(app_id=VESK_APP_ID, title="^%s$" % got["name"]),
                    what="the alert answered")
    return kind, got["name"]


def player_state(desk):
    """{player: (status, title, url)} of every MPRIS player."""
    state = {}
    for p in desk.run(["playerctl", "-l"], check=False).stdout.split():
        def ask(*what):
            return desk.run(["playerctl", "-p", p] + list(what), check=False).stdout.strip()
        state[p] = (ask("status"), ask("metadata", "xesam:title"), ask("metadata", "xesam:url"))
    return state


def choose(desk, item, text, shot):
    """Opens Vesk's menu, filters its rows by the typed text and chooses the first."""
    open_menu(desk, item)
    # One virtual keyboard for it all: sway takes the focus off the menu when one goes.
    keys = desk.popen(desk.WTYPE + [text, "-s", "1500", "-k", "Return"])
    time.sleep(1)
    desk.screenshot(shot)
    keys.wait(20)
    menu_gone(desk)


def main():
    args = parse_args()
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.vesk)))
    failures = []

    def check(what, got, wanted):
        ok = got == wanted
        step("%-58s %s" % (what, "ok" if ok else "FAILED: got %r, wanted %r" % (got, wanted)))
        if not ok:
            failures.append(what)

    with SwaySession(build) as desk:
        home = desk.env["HOME"]
        err = os.path.join(desk.dir, "vesk.stderr")
        try:
            vesk_desktop.write_settings(desk, "[General]\nVeskShortcut=Ctrl+Alt+B\ngrowl=true\n")
            wanted = {}
            for route, names in TREES.items():
                folder = os.path.join(home, route)
                os.makedirs(folder)
                for name in names:
                    path = os.path.join(folder, name)
                    if name.endswith("/"):
                        os.makedirs(path)
                        wanted[path] = ("folder", name[:-1])
                    else:
                        with open(path, "w", encoding="utf-8") as f:
                            f.write("text of %s\n" % name)
                        wanted[path] = ("file", name)
            music = os.path.join(home, "Test Music")
            os.makedirs(music)
            with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
                f.write('XDG_MUSIC_DIR="$HOME/Test Music"\n')
            os.makedirs(os.path.join(desk.env["XDG_CONFIG_HOME"], "mpv"))
            with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "mpv", "mpv.conf"), "w") as f:
                f.write("ao=null\n")  # no sound card; it plays in time all the same
            tracks = []
            for name, freq, title, artist in TRACKS:
                path = os.path.join(music, name)
                tags = os.path.join(home, "tags")
                with open(tags, "w") as f:
                    f.write("TITLE=%s\nARTIST=%s\n" % (title, artist))
                subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "--comment-file", tags,
                                path, "synth", "120", "sine", str(freq), "vol", "0.1"],
                               check=True)
                tracks.append((path, "%s (%s)" % (title, artist)))
            opened_log = record_opens(desk, ["text/plain"])
            open(opened_log, "w").close()
            desk.give(home)
            desk.give(opened_log)

            start_dunst(desk)
            with open(err, "wb") as f:
                vesk = desk.popen([desk.bin("vesk")], stdout=subprocess.DEVNULL, stderr=f)
            items = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item in the tray")
            clip = desk.popen(["wl-copy", "--foreground", USER_CLIP],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            desk.wait_until(lambda: clipboard(desk) == USER_CLIP, what="the user's clipboard")
            shown = []

            # Thunar: one item at a time, each route in turn.
            thunar = desk.popen(["thunar", "--daemon"], env=dict(desk.env, GDK_BACKEND="wayland"),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            desk.wait_until(lambda: desk.bus_has("org.freedesktop.FileManager1"),
                            what="Thunar on the bus")
            seen = set()
            captured = []  # (path, route)
            for route, names in TREES.items():
                for name in names:
                    path = os.path.join(home, route, name)
                    show_item(desk, path)
                    view = front_thunar(desk, seen, os.path.join(home, route))
                    if route == "by command":
                        done = desk.run([desk.bin("vesk"), "add"], check=False, timeout=60)
                        if done.returncode != 0:
                            failures.append("vesk add: %r" % done)
                    else:
                        desk.run(desk.WTYPE + SHORTCUT)
                    check("%s, %r: the notice" % (route, name),
                          outcome(desk, shown, args.artefacts),
                          ("notice", ("Vesk", "selected items from Thunar added.")))
                    check("%s, %r: the clipboard put back" % (route, name), clipboard(desk),
                          USER_CLIP)
                    captured.append(path)
                    if len(captured) == 1:
                        desk.screenshot(os.path.join(args.artefacts, "sway-apps-thunar.png"))
                    desk.command("[con_id=%d] kill" % view["id"])

            # Two players, both playing; the one in front is taken.
            mpv = ["mpv", "--player-operation-mode=pseudo-gui", "--no-terminal", "--vo=wlshm"]
            players = []
            for (path, _), (_, _, title, _) in zip(tracks, TRACKS):
                proc = desk.popen(mpv + [path], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
                view = desk.wait_until(
                    lambda: [v for v in desk.find_views(app_id="^mpv$")
                             if v["id"] not in (w["id"] for _, w in players)],
                    timeout=30, what="the window of mpv playing " + path)[0]
                desk.wait_until(lambda: ("Playing", title, file_uri(path))
                                in player_state(desk).values(), timeout=30,
                                what="mpv playing " + path)
                players.append((proc, view))
            step("players, as playerctl lists them: %r" % player_state(desk))
            check("mpv runs natively on Wayland", [v.get("shell") for _, v in players],
                  ["xdg_shell", "xdg_shell"])
            # The notice names the player as it names itself: "(<'mpv'>,)".
            identity = re.match(r"\(<'(.*)'>,\)", desk.run(
                ["gdbus", "call", "--session", "--dest",
                 "org.mpris.MediaPlayer2." + next(iter(player_state(desk))),
                 "--object-path", "/org/mpris/MediaPlayer2", "--method",
                 "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2",
                 "Identity"]).stdout.strip()).group(1)
            # The second (listed last) by the command, then the first by the shortcut.
            for (proc, view), (path, title), route in (
                    (players[1], tracks[1], "by command"), (players[0], tracks[0], "by shortcut")):
                desk.command("[con_id=%d] focus" % view["id"])
                desk.wait_until(lambda: (desk.focused_view() or {}).get("id") == view["id"],
                                what="mpv in front")
                if route == "by command":
                    desk.run([desk.bin("vesk"), "add"], check=False, timeout=60)
                else:
                    desk.run(desk.WTYPE + SHORTCUT)
                check("mpv %s: the notice" % route, outcome(desk, shown, args.artefacts),
                      ("notice", ("Vesk", "'%s'\nfrom %s added." % (title, identity))))
            desk.screenshot(os.path.join(args.artefacts, "sway-apps-mpv.png"))

            # Opening: the file, the folder, the track in the player left, paused.
            target_file = os.path.join(home, "by command", "Report 2026.txt")
            choose(desk, items[0], "Report 2026",
                   os.path.join(args.artefacts, "sway-apps-menu-file.png"))
            opened = desk.wait_until(lambda: open(opened_log, encoding="utf-8").read(),
                                     timeout=20, what="the file opened")
            check("the file bookmark opens the file", opened.splitlines(), [target_file])
            seen.update(v["id"] for v in desk.find_views(app_id="^thunar$"))
            choose(desk, items[0], "Ordner",
                   os.path.join(args.artefacts, "sway-apps-menu-folder.png"))
            shown_folder = desk.wait_until(
                lambda: [v for v in desk.find_views(app_id="^thunar$", title="^Thunar Ordner")
                         if v["id"] not in seen], timeout=30, what="the folder shown in Thunar")
            step("the folder's window: %r" % {k: shown_folder[0].get(k) for k in
                                               ("name", "focused", "visible", "rect")})
            desk.wait_until(lambda: (desk.focused_view() or {}).get("id") == shown_folder[0]["id"],
                            timeout=10, what="the folder's window in front")
            settled(desk, shown_folder[0])
            desk.screenshot(os.path.join(args.artefacts, "sway-apps-folder-shown.png"))
            desk.stop(players[0][0])
            desk.run(["playerctl", "pause"], check=False)
            desk.wait_until(lambda: [s[0] for s in player_state(desk).values()] == ["Paused"],
                            timeout=20, what="one paused player left")
            choose(desk, items[0], "Morning Song",
                   os.path.join(args.artefacts, "sway-apps-menu-track.png"))
            state = desk.wait_until(
                lambda: (lambda s: s if ("Playing", "Morning Song", file_uri(tracks[0][0]))
                         in s.values() else None)(player_state(desk)),
                timeout=30, what="the track playing again")
            step("player after choosing the track: %r" % state)

            # Quit, chosen in the menu, saves the list.
            open_menu(desk, items[0])
            desk.type_keys("Up", "Return")
            check("Quit ends Vesk", vesk.wait(30), 0)
            desk.stop(clip)
            desk.stop(thunar)
            with open(vesk_desktop.data_file(desk), "rb") as f:
                saved = sorted(plistlib.load(f), key=lambda b: b["ID"])
            for b in saved:
                step("  %(ID)2d %(type)-6s %(title)r %(path)r counter %(counter)d" % b)
            reopened = {target_file, os.path.join(home, "by command", "Thunar Ordner \u00e9/"),
                        file_uri(tracks[0][0])}
            want = [(wanted[p][0], p, wanted[p][1]) for p in captured] + \
                [("iTunes", file_uri(tracks[1][0]), tracks[1][1]),
                 ("iTunes", file_uri(tracks[0][0]), tracks[0][1])]
            check("every capture once, exactly, in order (plistlib)",
                  [(b["type"], b["path"], b["title"]) for b in saved], want)
            check("the three reopened bookmarks counted, no other",
                  {b["path"]: b["counter"] for b in saved},
                  {p: int(p in reopened) for _, p, _ in want})
        except DesktopError:
            desk.screenshot(os.path.join(args.artefacts, "sway-apps-failed.png"))
            raise
        finally:
            if os.path.exists(err):
                with open(err, errors="replace") as f:
                    print("vesk's stderr:", f.read())
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("Thunar and mpv on sway: passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except DesktopError as e:
        print("FAILED:", e)
        sys.exit(1)
