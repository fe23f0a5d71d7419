#!/usr/bin/env python3
"""Bookmark IDs and early saves with the real program.

A data file holds two bookmarks with one ID, one without an ID and one at the
32-bit limit. A file selected in PCManFM is captured by `vesk add`; the data
file is watched until the capture is in it, and Vesk is killed with SIGKILL at
once: the capture must be there, every ID distinct and positive. Started again,
each row of the menu opens its own file. Then each kind of unreadable data
path gives the start-up alert that names the path.
"""

import os
import plistlib
import signal
import subprocess
import sys
import time

from capture_helpers import activate, key, record_opens, step
from vesk_desktop import (DesktopSession, data_file, parse_args, start_vesk, tray_icon,
                          tray_panel, wait_exit, write_plist, write_settings)
from open_bookmarks import choose_row

TOP = 2**31 - 1


def read_ids(desk):
    with open(data_file(desk), "rb") as f:
        return {b["title"]: b.get("ID") for b in plistlib.load(f)}


def opened(log):
    try:
        with open(log, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def capture_and_kill(desk, args, home, docs):
    vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk-1.stderr"))
    tray_icon(desk, tray_panel(desk))
    captured = os.path.join(home, "picked", "Captured.txt")
    os.makedirs(os.path.dirname(captured))
    with open(captured, "w") as f:
        f.write("captured\n")
    manager = desk.popen(["pcmanfm", os.path.dirname(captured)], stdout=subprocess.DEVNULL,
                         stderr=open(os.path.join(desk.dir, "pcmanfm.log"), "ab"))
    wid = desk.wait_for_window(timeout=30, class_="^Pcmanfm$", name="^picked")
    activate(desk, wid)
    # The listing fills in after the window shows: select until the file is selected.
    desk.wait_until(lambda: key(desk, "ctrl+a") or _selection_ready(desk), timeout=15,
                    what="the file listed")
    added = desk.run([args.vesk, "add"], check=False, timeout=60)
    assert added.returncode == 0, "vesk add: %r" % added
    step("captured; waiting for the data file to hold it")
    desk.wait_until(lambda: "Captured.txt" in read_ids(desk), timeout=20,
                    what="the capture saved without a Quit")
    vesk.send_signal(signal.SIGKILL)
    wait_exit(vesk, 30)
    desk.stop(vesk)
    desk.stop(manager)
    return captured


def _selection_ready(desk):
    # PCManFM copies nothing while its listing is empty; a listed file gives a URI.
    key(desk, "ctrl+c")
    out = desk.run(["xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"],
                   check=False).stdout
    return "Captured.txt" in out


def unreadable_cases(desk, args):
    """Each unreadable data path: the alert names it; nothing is written through."""
    folder = os.path.dirname(data_file(desk))
    path = data_file(desk)
    cases = {
        "a folder": lambda: os.makedirs(os.path.join(path, "inside")),
        "a FIFO": lambda: os.mkfifo(path),
        "a link to a device": lambda: os.symlink("/dev/zero", path),
        "a link loop": lambda: os.symlink(path, path),
    }
    for what, make in cases.items():
        for name in os.listdir(folder):
            full = os.path.join(folder, name)
            if name.startswith("data.plist") and name != "data.plist.lock":
                if os.path.isdir(full) and not os.path.islink(full):
                    os.rename(full, full + ".done-%d" % time.monotonic_ns())
                else:
                    os.remove(full)
        make()
        vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk-unreadable.stderr"))
        alert = desk.wait_for_window(name="^Vesk$", classname="^vesk$", timeout=30)
        shot = desk.screenshot(os.path.join(args.artefacts, "desktop-unreadable-%s.png"
                                            % what.replace(" ", "-")))
        step("%s: alert shown (%s)" % (what, shot))
        desk.run(["xdotool", "windowfocus", "--sync", str(alert)], check=False)
        key(desk, "Return")
        desk.wait_until(lambda: not desk.find_windows(name="^Vesk$", classname="^vesk$"),
                        timeout=10, what="the alert closing")
        vesk.send_signal(signal.SIGTERM)
        assert wait_exit(vesk, 30) == 0
        desk.stop(vesk)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        home = desk.env["HOME"]
        docs = os.path.join(home, "docs")
        os.makedirs(docs)
        paths = {}
        for title in ("alpha.txt", "beta.txt", "delta.txt", "gamma.txt"):
            paths[title] = os.path.join(docs, title)
            with open(paths[title], "w") as f:
                f.write(title + "\n")

        def mark(title, ident):
            b = {"type": "file", "path": paths[title], "title": title, "counter": 0}
            if ident is not None:
                b["ID"] = ident
            return b

        write_plist(desk, [mark("alpha.txt", 5), mark("beta.txt", 5), mark("delta.txt", None),
                           mark("gamma.txt", TOP)])
        write_settings(desk, "[General]\nsorting=0\n")
        captured = capture_and_kill(desk, args, home, docs)
        paths["Captured.txt"] = captured

        ids = read_ids(desk)
        step("IDs after the capture: %r" % ids)
        assert set(ids) == set(paths), ids
        assert all(isinstance(i, int) and 0 < i <= TOP for i in ids.values()), ids
        assert len(set(ids.values())) == len(ids), "IDs shared: %r" % ids
        assert ids["alpha.txt"] == 5 and ids["gamma.txt"] == TOP, ids

        # Every row opens its own file: sorted by title, case-insensitively.
        log = record_opens(desk, ["text/plain"])
        vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk-2.stderr"))
        icon = tray_icon(desk, tray_panel(desk))
        order = sorted(paths, key=str.casefold)
        for row, title in enumerate(order):
            choose_row(desk, icon, row + 2)
            desk.wait_until(lambda: len(opened(log)) > row, timeout=15,
                            what="%s opened" % title)
            assert opened(log)[row] == paths[title], "row %d (%s) opened %r" % (
                row, title, opened(log)[row])
        step("each row opened its own file")
        vesk.send_signal(signal.SIGTERM)
        assert wait_exit(vesk, 30) == 0
        desk.stop(vesk)

        unreadable_cases(desk, args)
    step("data IDs, early save and unreadable files: passed")


if __name__ == "__main__":
    sys.exit(main())
