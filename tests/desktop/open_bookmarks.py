#!/usr/bin/env python3
"""Opening bookmarks from the real tray menu, keys pressed by xdotool.

A desktop entry of the test is the default application for text files and
folders (mimeapps.list in the test's XDG_CONFIG_HOME) and notes what it was
asked to open. Choosing a file bookmark opens the file and counts the use;
Ctrl opens its folder; Alt opens it and removes it, also when Alt+Return is
pressed and let go at once, long before the opener returns; a bookmark whose file went
gives the failure alert, where Escape keeps it and "delete bookmark" removes it; the delete row
shown with Shift+Super removes exactly its own bookmark although another shows
the same title. After "Quit", plistlib reads the counts and what is left.
"""

import datetime
import os
import plistlib
import sys
import time
import urllib.parse

START = time.monotonic()


def note(text):
    print("%6.1f s  %s" % (time.monotonic() - START, text), flush=True)

from vesk_desktop import (DesktopSession, data_file, geometry, is_viewable, open_menu,
                          parse_args, start_vesk, tray_icon, tray_panel, wait_exit, write_plist,
                          write_settings)

# 63 units each, the same first 29 and last 13: one display title for both files.
TWIN_X = "m" * 29 + "x" * 21 + "_final-v2.txt"
TWIN_Y = "m" * 29 + "y" * 21 + "_final-v2.txt"
assert len(TWIN_X) == len(TWIN_Y) == 63


def install_recorder(desk):
    """The default application for text files and folders; returns its log."""
    log = os.path.join(desk.dir, "opened.log")
    recorder = os.path.join(desk.dir, "recorder")
    with open(recorder, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\" >> '%s'; done\n" % log)
    os.chmod(recorder, 0o755)
    apps = os.path.join(desk.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "vesk-test-recorder.desktop"), "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n"
                "MimeType=text/plain;inode/directory;\n" % recorder)
    with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w",
              encoding="utf-8") as f:
        f.write("[Default Applications]\ntext/plain=vesk-test-recorder.desktop\n"
                "inode/directory=vesk-test-recorder.desktop\n")
    return log


def opened(log):
    """What the recorder was asked to open, as plain paths without a final "/"."""
    try:
        with open(log, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    out = []
    for line in lines:
        if line.startswith("file://"):
            line = urllib.parse.unquote(urllib.parse.urlparse(line).path)
        out.append(line.rstrip("/") or "/")
    return out


def key(desk, *keys):
    desk.run(["xdotool", "key", "--delay", "60"] + list(keys))


def show_menu(desk, icon):
    # Away from the icon first: xdotool's synchronous move to the icon waits long
    # for a pointer that is already there.
    desk.run(["xdotool", "mousemove", "20", "780"])
    desk.wait_until(lambda: "x:20 y:780" in desk.run(["xdotool", "getmouselocation"]).stdout,
                    timeout=5, what="the pointer moving")
    return open_menu(desk, icon)


def choose_row(desk, icon, downs, held=(), chord="Return"):
    """Opens the menu, goes down to a row and chooses it with these keys held and
    the chord. Returns the height the menu had."""
    menu = show_menu(desk, icon)
    height = geometry(desk, menu)["h"]
    key(desk, *(["Down"] * downs))
    try:
        # Held only now that the menu is open (openbox binds Alt with the mouse).
        for k in held:
            desk.run(["xdotool", "keydown", k])
        key(desk, chord)
    finally:
        for k in reversed(held):
            desk.run(["xdotool", "keyup", k])
    desk.wait_until(lambda: not is_viewable(desk, menu), timeout=10, what="the menu closing")
    return height


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        home = desk.env["HOME"]
        docs = os.path.join(home, "docs")
        os.makedirs(docs)
        paths = {}
        for ident, name in ((1, "alpha.txt"), (2, "twin-x.txt"), (3, "twin-y.txt"),
                            (4, "doomed.txt"), (5, "zeta.txt"), (6, "omega.txt")):
            paths[ident] = os.path.join(docs, name)
            with open(paths[ident], "w", encoding="utf-8") as f:
                f.write("text %d\n" % ident)
        when = datetime.datetime(2011, 3, 5, 17, 4, 9)

        def mark(ident, title, counter):
            return {"type": "file", "path": paths[ident], "title": title, "counter": counter,
                    "date": when, "ID": ident}

        # Sorted by title: alpha, doomed, the twins (x before y), omega, zeta.
        write_plist(desk, [mark(5, "zeta.txt", 0), mark(3, TWIN_Y, 0), mark(1, "alpha.txt", 2),
                           mark(4, "doomed.txt", 0), mark(2, TWIN_X, 0),
                           mark(6, "omega.txt", 0)])
        write_settings(desk, "[General]\nsorting=0\n")
        log = install_recorder(desk)
        stderr_path = os.path.join(desk.dir, "vesk.stderr")
        vesk = start_vesk(desk, args.vesk, stderr_path)
        icon = tray_icon(desk, tray_panel(desk))

        def wait_opened(count, what):
            return desk.wait_until(lambda: len(opened(log)) >= count and opened(log),
                                   timeout=10, what=what)

        # Down from nothing: "Add Bookmark" first, then the rows in order.
        choose_row(desk, icon, 2)
        assert wait_opened(1, "the file opened") == [paths[1]], opened(log)
        note("chosen: opened " + opened(log)[-1])

        choose_row(desk, icon, 2, held=("ctrl",))
        assert wait_opened(2, "the folder opened")[1] == docs, opened(log)
        note("Ctrl+chosen: opened " + opened(log)[-1])

        # The file goes after the menu was built: its opener fails.
        os.remove(paths[4])

        def failure_alert():
            return desk.wait_for_window(name="^Vesk$", classname="^vesk$", timeout=15)

        def alert_closed():
            desk.wait_until(lambda: not desk.find_windows(name="^Vesk$", classname="^vesk$"),
                            timeout=10, what="the alert closing")

        # Escape answers "OK": the bookmark stays, so the alert comes again below.
        choose_row(desk, icon, 3)
        alert = failure_alert()
        desk.run(["xdotool", "windowfocus", "--sync", str(alert)], check=False)
        key(desk, "Escape")
        alert_closed()

        choose_row(desk, icon, 3)
        alert = failure_alert()
        shown = desk.wait_drawn(alert, what="the failure alert drawn")
        shot = desk.screenshot(os.path.join(args.artefacts, "desktop-open-failure-alert.png"))
        note("screenshot of the failure alert: " + shot)
        desk.run(["xdotool", "windowfocus", "--sync", str(alert)], check=False)
        # From the default "OK" to "delete bookmark", then press it.
        key(desk, "Tab")
        desk.wait_drawn(alert, unlike=shown, what="delete bookmark focused")
        shot = desk.screenshot(os.path.join(args.artefacts, "desktop-open-failure-delete.png"))
        note("screenshot with delete bookmark focused: " + shot)
        key(desk, "space")
        alert_closed()
        assert len(opened(log)) == 2, "a missing file was opened: %r" % opened(log)

        # Now: alpha, twin x, twin y, omega, zeta.
        choose_row(desk, icon, 6, held=("alt",))
        assert wait_opened(3, "the file opened with Alt")[2] == paths[5], opened(log)
        note("Alt+chosen: opened " + opened(log)[-1])

        # Alt let go with Return, while the opener still runs: removed all the same.
        height = choose_row(desk, icon, 5, chord="alt+Return")
        assert wait_opened(4, "the file opened with a quick Alt")[3] == paths[6], opened(log)
        note("quick Alt+Return: opened " + opened(log)[-1])

        # The menu is a row shorter; Shift+Super shows the delete rows: twin y's.
        shorter = choose_row(desk, icon, 4, held=("shift", "super"))
        assert shorter < height, "the quick Alt-chosen bookmark is still in the menu (%d, %d)" % (
            shorter, height)
        # Whatever the choice started has ended, an opening among it.
        desk.wait_until(lambda: not desk.processes(), what="the started processes to end")
        assert len(opened(log)) == 4, "a delete row opened something: %r" % opened(log)

        # Quit: Up goes to the last row.
        menu = show_menu(desk, icon)
        assert geometry(desk, menu)["h"] < shorter, "the deleted row is still in the menu"
        key(desk, "Up", "Return")
        code = wait_exit(vesk, 30)
        desk.stop(vesk)

        with open(stderr_path, "rb") as f:
            err = f.read().decode("utf-8", "replace")
        note("vesk's standard error:\n" + err)
        assert code == 0, "vesk ended with %r" % code
        with open(data_file(desk), "rb") as f:
            saved = {b["ID"]: b for b in plistlib.load(f)}
        note("left after Quit: %r" % {i: (b["title"][:12], b["counter"]) for i, b in saved.items()})
        assert sorted(saved) == [1, 2], "expected bookmarks 1 and 2 left, got %r" % sorted(saved)
        assert saved[1]["counter"] == 4, "two uses of alpha.txt: %r" % saved[1]["counter"]
        assert type(saved[1]["counter"]) is int
        assert saved[2]["counter"] == 0 and saved[2]["title"] == TWIN_X
    note("opening bookmarks: passed")


if __name__ == "__main__":
    sys.exit(main())
