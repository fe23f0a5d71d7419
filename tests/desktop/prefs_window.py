#!/usr/bin/env python3
"""The preferences window on a real tray: "Preferences" in the menu opens it; a
screenshot of each of its four views; the manual and the data folder open
with the desktop's default applications (a probe set in mimeapps.list); a bookmark renamed in the table shows in
the menu and reaches the data file; two deleted rows leave the menu; grouping
off drops the group separators; start at login writes an autostart entry that
desktop-file-validate accepts, and takes it away again.

The menu is read from screenshots: its text by OCR, its separators by pixels."""

import datetime
import glob
import os
import plistlib
import sys

from screen_reading import crop, ocr, separator_lines
from vesk_desktop import (DesktopSession, close_menu, data_file, geometry, open_menu,
                          parse_args, start_vesk, tray_icon, tray_panel, wait_exit, write_plist)


def when(day):
    return datetime.datetime(2011, 3, day, 17, 4, 9)


BOOKMARKS = [
    {"type": "website", "path": "https://example.org/a", "title": "Alpha Harbour", "counter": 1,
     "date": when(1), "ID": 1, "program": "chrome"},
    {"type": "website", "path": "https://example.org/b", "title": "Walnut Recipes",
     "counter": 0, "date": when(2), "ID": 2, "program": "chrome"},
    {"type": "website", "path": "https://example.org/c", "title": "Pepper Garden", "counter": 0,
     "date": when(3), "ID": 3, "program": "firefox"},
    {"type": "iTunes", "path": "track:0001", "title": "Morning Song", "counter": 2,
     "date": when(4), "ID": 4},
    {"type": "mail", "path": "<meeting@example.org>", "title": "Quarterly Meeting", "counter": 0,
     "date": when(5), "ID": 5, "mailbox": "INBOX", "mailserver": "x", "mailpath": "/x"},
]
# The table at loading: kinds in order, the latest first within a kind.
TABLE_ORDER = ["Morning Song", "Quarterly Meeting", "Pepper Garden", "Walnut Recipes",
               "Alpha Harbour"]


class Run:
    def __init__(self, desk, args):
        self.desk = desk
        self.art = args.artefacts
        self.icon = None
        self.prefs = None
        self.shots = 0

    def key(self, *keys):
        self.desk.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def type(self, text):
        self.desk.run(["xdotool", "type", "--clearmodifiers", "--delay", "30", text])

    def open_menu(self):
        return open_menu(self.desk, self.icon, exclude=(self.prefs,) if self.prefs else ())

    def read_menu(self, name):
        """Opens the tray menu, reads it and closes it: (text, separator count)."""
        menu = self.open_menu()
        shot = self.desk.screenshot(os.path.join(self.desk.dir, "screen.png"))
        image = crop(self.desk, shot, geometry(self.desk, menu),
                     os.path.join(self.art, "desktop-prefs-menu-%s.png" % name))
        text = ocr(self.desk, image)
        lines = separator_lines(self.desk, image)
        print("menu %s: %d separators; %s" % (name, lines, text))
        close_menu(self.desk, menu)
        return text, lines

    def activate_prefs(self):
        self.desk.run(["xdotool", "windowactivate", "--sync", str(self.prefs)], check=False)
        self.desk.wait_until(lambda: self.desk.active_window() == self.prefs, timeout=10,
                             what="the preferences window to be active")

    def settled_geometry(self):
        """The window's geometry once the view switch's resize is over."""
        last = [None, 0]

        def steady():
            now = geometry(self.desk, self.prefs)
            last[:] = [now, last[1] + 1 if now == last[0] else 0]
            return now if last[1] >= 3 else None
        return self.desk.wait_until(steady, interval=0.1, what="the window's size to settle")

    def shoot_prefs(self, name, unlike=None):
        """A screenshot of the window once it is drawn (and shows another picture than
        unlike); returns what it showed."""
        shown = self.desk.wait_drawn(self.prefs, unlike=unlike,
                                     what="the preferences window drawn for " + name)
        shot = self.desk.screenshot(os.path.join(self.desk.dir, "screen.png"))
        path = crop(self.desk, shot, self.settled_geometry(),
                    os.path.join(self.art, "desktop-prefs-%s.png" % name))
        print("screenshot:", path)
        return shown


def has(text, title):
    return all(word in text.split() for word in title.split())


def install_open_probe(desk):
    """Makes a probe the desktop's default application for PDF files and folders;
    returns the file in which it notes every path it is asked to open."""
    noted = os.path.join(desk.dir, "opened.txt")
    probe = os.path.join(desk.dir, "open-probe.sh")
    with open(probe, "w", encoding="utf-8") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % noted)
    os.chmod(probe, 0o755)
    apps = os.path.join(desk.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "open-probe.desktop"), "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Open probe\nExec=%s %%f\n"
                "MimeType=application/pdf;inode/directory;\n" % probe)
    with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w",
              encoding="utf-8") as f:
        f.write("[Default Applications]\napplication/pdf=open-probe.desktop\n"
                "inode/directory=open-probe.desktop\n")
    return noted


def noted_paths(noted):
    if not os.path.exists(noted):
        return []
    with open(noted, encoding="utf-8") as f:
        return [os.path.realpath(line) for line in f.read().splitlines()]


def autostart_entries(desk):
    return sorted(glob.glob(os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart", "*.desktop")))


def main():
    args = parse_args()
    vesk_path = os.path.realpath(args.vesk)
    with DesktopSession(window_manager=True, tray=True) as desk:
        write_plist(desk, BOOKMARKS)
        noted = install_open_probe(desk)
        stderr_path = os.path.join(desk.dir, "vesk.stderr")
        vesk = start_vesk(desk, args.vesk, stderr_path)
        run = Run(desk, args)
        run.icon = tray_icon(desk, tray_panel(desk))

        text, grouped_lines = run.read_menu("start")
        for b in BOOKMARKS:
            assert has(text, b["title"]), "OCR does not find %r in the menu" % b["title"]
        # Below "Add Bookmark", between the three kinds, after the bookmarks.
        assert grouped_lines == 4, grouped_lines

        # "Preferences" is the row above "Quit", the last row.
        run.open_menu()
        run.key("Up", "Up", "Return")
        run.prefs = desk.wait_for_window(name="^Vesk Preferences$", timeout=20)
        run.activate_prefs()
        top = run.settled_geometry()["y"]

        views = ["general", "bookmarks", "shortcuts", "about"]
        heights = {}
        shown = None
        for i, view in enumerate(views):
            run.key("ctrl+%d" % (i + 1))
            shown = run.shoot_prefs(view, unlike=shown)
            g = run.settled_geometry()
            heights[view] = g["h"]
            assert g["y"] == top, "the top edge moved from %d to %d" % (top, g["y"])
        assert heights["bookmarks"] > heights["general"], heights

        # About: the manual and the data folder open with the default applications.
        manual = os.path.realpath(os.path.join(os.path.dirname(vesk_path), "..", "share", "vesk",
                                               "Vesk-Manual.pdf"))
        run.key("alt+m")
        desk.wait_until(lambda: manual in noted_paths(noted), timeout=20,
                        what="the manual to be opened")
        run.key("alt+f")
        folder = os.path.realpath(os.path.dirname(data_file(desk)))
        desk.wait_until(lambda: folder in noted_paths(noted), timeout=20,
                        what="the data folder to be opened")
        run.activate_prefs()

        # Rename the first row's bookmark: F2, the new title, Return.
        run.key("ctrl+2")
        run.settled_geometry()
        run.key("ctrl+Home")
        before = desk.pixels(run.prefs)
        run.key("F2")
        run.key("ctrl+a")
        run.type("Zebra Crossing")
        run.key("Return")
        run.shoot_prefs("renamed", unlike=before)
        text, _ = run.read_menu("renamed")
        assert has(text, "Zebra Crossing"), "the new title is not in the menu: " + text
        assert not has(text, TABLE_ORDER[0]), "the old title is still in the menu: " + text

        # Delete the third and fourth rows.
        run.activate_prefs()
        run.key("ctrl+Home", "Down", "Down", "shift+Down")
        selected = run.shoot_prefs("two-selected")
        run.key("Delete")
        run.shoot_prefs("two-deleted", unlike=selected)
        text, lines = run.read_menu("deleted")
        for gone in TABLE_ORDER[2:4]:
            assert not has(text, gone), "%r is still in the menu: %s" % (gone, text)
        for kept in ("Zebra Crossing", TABLE_ORDER[1], TABLE_ORDER[4]):
            assert has(text, kept), "%r left the menu: %s" % (kept, text)
        assert lines == 4, lines  # still three kinds

        # Grouping off (Alt+G, the checkbox's mnemonic) on the general view.
        run.activate_prefs()
        run.key("ctrl+1")
        grouped = run.shoot_prefs("grouping-on")
        run.key("alt+g")
        run.shoot_prefs("grouping-off", unlike=grouped)
        text, lines = run.read_menu("ungrouped")
        assert lines == 2, "group separators left in the menu: %d lines" % lines
        assert has(text, "Zebra Crossing")

        # Start at login (Alt+L): an entry for this executable appears, and goes.
        assert autostart_entries(desk) == []
        run.activate_prefs()
        run.key("alt+l")
        entries = desk.wait_until(lambda: autostart_entries(desk), timeout=10,
                                  what="an autostart entry")
        assert len(entries) == 1, entries
        with open(entries[0], encoding="utf-8") as f:
            entry = f.read()
        print("autostart entry %s:\n%s" % (entries[0], entry))
        assert 'Exec="%s"' % vesk_path in entry.splitlines(), entry
        check = desk.run(["desktop-file-validate", entries[0]], check=False)
        assert check.returncode == 0 and "error" not in check.stdout, check.stdout
        run.key("alt+l")
        desk.wait_until(lambda: autostart_entries(desk) == [], timeout=10,
                        what="the autostart entry to go")

        # Escape closes the window; Quit saves what the table changed.
        run.key("Escape")
        desk.wait_until(lambda: not desk.find_windows(name="^Vesk Preferences$"), timeout=10,
                        what="the window to close")
        run.open_menu()
        run.key("Up", "Return")
        code = wait_exit(vesk, 30)
        desk.stop(vesk)
        with open(stderr_path, "rb") as f:
            err = f.read().decode("utf-8", "replace")
        print("vesk's standard error:\n" + err)
        assert code == 0, code
        with open(data_file(desk), "rb") as f:
            saved = {b["ID"]: b for b in plistlib.load(f)}
        assert saved[4]["title"] == "Zebra Crossing", saved[4]
        assert 2 not in saved and 3 not in saved, sorted(saved)
        assert sorted(saved) == [1, 4, 5], sorted(saved)
        assert saved[1] == BOOKMARKS[0] and saved[5] == BOOKMARKS[4]
    print("preferences window: passed")


if __name__ == "__main__":
    sys.exit(main())
