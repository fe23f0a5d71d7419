#!/usr/bin/env python3
"""A bookmark deleted from the tray menu's delete row (Shift+Super held) goes to
trash.plist beside the data file, and "Recently deleted" in the preferences'
Bookmarks view restores it with its title, path, count, date and ID; after
Quit, plistlib reads all three bookmarks back as they were."""

import datetime
import os
import plistlib
import signal
import sys

from open_bookmarks import choose_row, key
from vesk_commands import read_text, run_vesk, wait_gone
from vesk_desktop import (DesktopSession, data_file, parse_args, start_vesk, tray_icon,
                          tray_panel, wait_exit, write_plist)


def mark(ident, title, counter, day):
    return {"type": "website", "path": "https://example.org/%d" % ident, "title": title,
            "counter": counter, "date": datetime.datetime(2012, 5, day, 8, 30, 0), "ID": ident,
            "program": "firefox"}


BOOKMARKS = [mark(1, "Alpha page", 3, 1), mark(2, "Bravo page", 7, 2), mark(3, "Charlie page", 0, 3)]


def saved(desk):
    with open(data_file(desk), "rb") as f:
        return plistlib.load(f)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        write_plist(desk, BOOKMARKS)
        err = os.path.join(desk.dir, "vesk.stderr")
        vesk = start_vesk(desk, args.vesk, err)
        icon = tray_icon(desk, tray_panel(desk))
        trash = os.path.join(os.path.dirname(data_file(desk)), "trash.plist")

        # The delete row of one bookmark; which one the menu's order decides.
        choose_row(desk, icon, 2, held=("shift", "super"))
        desk.wait_until(lambda: os.path.exists(trash), timeout=10, what="trash.plist written")
        with open(trash, "rb") as f:
            trashed = plistlib.load(f)
        assert len(trashed) == 1, trashed
        gone = {k: v for k, v in trashed[0].items() if k != "trashed"}
        assert gone in BOOKMARKS, trashed
        print("deleted from the menu: %r" % gone["title"])
        desk.wait_until(lambda: len(saved(desk)) == 2, timeout=10, what="the delete saved")

        result = run_vesk(desk, args.vesk, ["prefs"])
        assert result.returncode == 0, result
        prefs = desk.wait_for_window(name="^Vesk Preferences$", timeout=20)
        desk.run(["xdotool", "windowactivate", "--sync", str(prefs)], check=False)
        desk.wait_until(lambda: desk.active_window() == prefs, timeout=10, what="prefs in front")
        key(desk, "ctrl+2")
        key(desk, "alt+l")
        dialog = desk.wait_for_window(name="^Recently Deleted$", timeout=10)
        desk.wait_drawn(dialog, what="Recently Deleted drawn")
        print("screenshot:", desk.screenshot(
            os.path.join(args.artefacts, "desktop-recently-deleted.png")))
        # The newest comes selected: Alt+R restores it.
        key(desk, "alt+r")
        desk.wait_until(lambda: len(saved(desk)) == 3, timeout=10, what="the restore saved")
        key(desk, "Escape")
        wait_gone(desk, dialog)

        vesk.send_signal(signal.SIGTERM)
        assert wait_exit(vesk, 30) == 0
        print("vesk's standard error:\n" + read_text(err))
        back = sorted(saved(desk), key=lambda b: b["ID"])
        assert back == BOOKMARKS, back
        with open(trash, "rb") as f:
            assert plistlib.load(f) == [], "the restored bookmark is still in the trash"
    print("trash and restore: passed")


if __name__ == "__main__":
    sys.exit(main())
