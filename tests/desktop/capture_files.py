#!/usr/bin/env python3
"""Add Bookmark from the real tray menu with PCManFM, then Thunar, in front:
one selected file, then several items (files and folders) whose names hold
spaces, non-ASCII letters, '&', " & ", quotes and a line break, each one
bookmark with its exact path; then one file by the
global shortcut, its modifiers still held while Vesk copies the selection. The bookmarks are in
the menu and, after Vesk ends, in the data file (read by plistlib) with their
kinds and absolute paths; the user's clipboard is as it was. Choosing a file
bookmark in the menu opens it, and its use is counted."""

import datetime
import os
import subprocess
import sys

from capture_helpers import (activate, add_bookmark, and_drawn, choose_row, menu_order,
                             menu_screenshot, read_data, record_opens)
from vesk_desktop import (DesktopSession, parse_args, start_vesk, terminate, tray_icon,
                          tray_panel, write_settings)

# Per file manager: the one file, then the several items ("/" ends a folder).
TREES = {
    "pcmanfm": (["Report 2026.txt"],
                ["\u00dcn\u00efc\u00f6d\u00e9 Ordner/", 'R&D "plans" it\'s.txt',
                 "line\nbreak.txt", "Salt & Pepper.md"]),
    "thunar": (["Notes f\u00fcr Thunar.txt"],
               ["Thunar Ordner \u00e9/", 'Tom&Jerry "T".txt', "it's 'single'.txt",
                "Salt & Pepper.md", "R & D/"]),
}


def make_tree(home, manager):
    folders = []
    for part, names in zip(("one", "several"), TREES[manager]):
        folder = os.path.join(home, manager, part + " item" + ("" if part == "one" else "s"))
        os.makedirs(folder)
        for name in names:
            if name.endswith("/"):
                os.makedirs(os.path.join(folder, name[:-1]))
            else:
                with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                    f.write("text of %s\n" % name)
        folders.append(folder)
    return folders


def expected(folder, names):
    out = set()
    for name in names:
        path = os.path.join(folder, name)
        if name.endswith("/"):
            out.add(("folder", path, name[:-1]))
        else:
            out.add(("file", path, name))
    return out


def open_manager(desk, manager, folder):
    proc = desk.popen([manager, folder], stdout=open(os.devnull, "wb"),
                      stderr=open(os.path.join(desk.dir, manager + ".log"), "ab"))
    base = os.path.basename(folder)
    wid = desk.wait_for_window(timeout=30, class_="^%s$" % manager.capitalize(),
                               name="^%s" % base)
    activate(desk, wid)
    desk.wait_drawn(wid, what="the folder's listing")  # it fills in after the window shows
    return proc, wid


def main():
    args = parse_args()
    failures = []

    def check(what, ok, detail=""):
        print("%-62s %s" % (what, "ok" if ok else "FAILED " + detail))
        if not ok:
            failures.append(what + ": " + detail)

    with DesktopSession(window_manager=True, tray=True) as desk:
        home = desk.env["HOME"]
        write_settings(desk, "[General]\nVeskShortcut=Ctrl+Alt+B\n")
        stderr_path = os.path.join(desk.dir, "vesk.stderr")
        vesk = start_vesk(desk, args.vesk, stderr_path)
        icon = tray_icon(desk, tray_panel(desk))
        # The user's own clipboard, which every capture must leave as it was.
        clip = desk.popen(["xclip", "-selection", "clipboard", "-i", "-quiet"],
                          stdin=subprocess.PIPE,
                          stdout=open(os.devnull, "wb"), stderr=open(os.devnull, "wb"))
        clip.stdin.write("the user's text \u00e9".encode())
        clip.stdin.close()
        desk.wait_until(lambda: desk.run(["xclip", "-selection", "clipboard", "-o"],
                                         check=False).stdout == "the user's text \u00e9",
                        what="the user's clipboard")

        captures = []  # (expected set, time window)
        for manager in ("pcmanfm", "thunar"):
            one, three = make_tree(home, manager)
            for folder, names in ((one, TREES[manager][0]), (three, TREES[manager][1])):
                proc, wid = open_manager(desk, manager, folder)
                and_drawn(desk, wid, "key", "--clearmodifiers", "ctrl+a")
                before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
                add_bookmark(desk, icon)
                shot = os.path.join(args.artefacts, "desktop-files-%s-%d.png"
                                    % (manager, len(names)))
                menu_screenshot(desk, icon, shot)
                after = datetime.datetime.now(datetime.timezone.utc)
                captures.append((expected(folder, names), before, after))
                now = desk.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout
                check("%s, %d selected: clipboard put back" % (manager, len(names)),
                      now == "the user's text \u00e9", repr(now))
                desk.stop(proc)

        # By the shortcut, with Ctrl+Alt still held while the selection is copied.
        folder = os.path.join(home, "by shortcut")
        os.makedirs(folder)
        with open(os.path.join(folder, "Taken while held.txt"), "w") as f:
            f.write("x\n")
        proc, wid = open_manager(desk, "pcmanfm", folder)
        and_drawn(desk, wid, "key", "--clearmodifiers", "ctrl+a")
        before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        idle = desk.pixels(icon)
        desk.run(["xdotool", "keydown", "ctrl+alt"])
        try:
            desk.run(["xdotool", "key", "b"])
            # Without notices the icon's animation tells that the capture is done.
            desk.wait_until(lambda: desk.pixels(icon) != idle, timeout=40,
                            what="the icon's animation after the capture")
        finally:
            desk.run(["xdotool", "keyup", "ctrl+alt"])
        menu_screenshot(desk, icon, os.path.join(args.artefacts, "desktop-files-shortcut.png"))
        captures.append(({("file", os.path.join(folder, "Taken while held.txt"),
                           "Taken while held.txt")}, before,
                         datetime.datetime.now(datetime.timezone.utc)))
        now = desk.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout
        check("by the shortcut: clipboard put back", now == "the user's text \u00e9", repr(now))
        desk.stop(proc)

        # Choosing the file bookmark in the menu opens it with its default application.
        target = os.path.join(home, "pcmanfm", "one item", "Report 2026.txt")
        log = record_opens(desk, ["text/plain"])
        every = set().union(*(c[0] for c in captures))
        rows = [{"type": t, "path": p, "title": n} for t, p, n in every]
        index = [r["path"] for r in menu_order(rows)].index(target)
        choose_row(desk, icon, index + 1)
        opened = desk.wait_until(lambda: os.path.exists(log) and open(log, encoding="utf-8")
                                 .read().endswith("\n") and open(log, encoding="utf-8")
                                 .read().splitlines(), timeout=20, what="the file opened")
        check("choosing the file bookmark opens the file", opened == [target], repr(opened))

        code = terminate(vesk, 60)
        desk.stop(vesk)
        desk.stop(clip)
        check("vesk ended cleanly", code == 0, str(code))
        # The menu sorts the list itself; capture order is the order of the IDs.
        data = sorted(read_data(desk), key=lambda b: b["ID"])

    got = [(b["type"], b["path"], b["title"]) for b in data]
    print("bookmarks in the data file:")
    for b in data:
        print("  %2d %-7s %r %r counter %d %s" % (b["ID"], b["type"], b["title"], b["path"],
                                                  b["counter"], b["date"]))
    check("every item once, with its kind and absolute path",
          sorted(got) == sorted(set().union(*(c[0] for c in captures))) and
          len(got) == len(set(got)), repr(got))
    check("IDs 1 to %d, one for each item" % len(data),
          [b["ID"] for b in data] == list(range(1, len(data) + 1)))
    start = 0
    for items, before, after in captures:
        part = data[start:start + len(items)]
        start += len(items)
        dates = {b["date"].replace(tzinfo=datetime.timezone.utc) for b in part}
        check("one date per capture, taken during it (%d items)" % len(items),
              {(b["type"], b["path"], b["title"]) for b in part} == items and len(dates) == 1
              and before <= min(dates) <= after, repr(dates))
    for b in data:
        wanted = 1 if b["path"] == target else 0
        if b["counter"] != wanted:
            check("counter of %r" % b["title"], False, str(b["counter"]))

    if failures:
        print("\n".join(["FAILED:"] + failures))
        return 1
    print("file-manager captures: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
