#!/usr/bin/env python3
"""A track bookmark whose file is gone, chosen in the real tray menu: the failure
alert, read by OCR from its screenshot (in the artefacts folder), speaks of a
track and names no program of another platform. Its OK keeps the bookmark."""

import os
import plistlib
import signal
import sys

from capture_desktop import FOREIGN_NAMES
from open_bookmarks import choose_row, key
from screen_reading import crop, ocr
from vesk_desktop import (DesktopSession, data_file, geometry, parse_args, start_vesk,
                          tray_icon, tray_panel, wait_exit, write_plist)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        write_plist(desk, [{"type": "iTunes", "path": "file:///nowhere/Gone%20Song.ogg",
                            "title": "Gone Song (Nobody)", "counter": 0, "ID": 1}])
        vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk.stderr"))
        icon = tray_icon(desk, tray_panel(desk))
        choose_row(desk, icon, 2)
        alert = desk.wait_for_window(name="^Vesk$", classname="^vesk$", timeout=30)
        desk.wait_drawn(alert, what="the failure alert drawn")
        shot = desk.screenshot(os.path.join(args.artefacts, "desktop-track-failure-alert.png"))
        print("screenshot of the failure alert:", shot)
        read = ocr(desk, crop(desk, shot, geometry(desk, alert),
                              os.path.join(desk.dir, "alert.png")))
        print("the alert reads:", read)
        assert "Failed to open track bookmark" in read, read
        assert 'No track "Gone Song.ogg"' in read, read
        assert not [w for w in FOREIGN_NAMES if w in read], read
        desk.run(["xdotool", "windowfocus", "--sync", str(alert)], check=False)
        key(desk, "Return")
        desk.wait_until(lambda: not desk.find_windows(name="^Vesk$", classname="^vesk$"),
                        timeout=10, what="the alert closing")
        vesk.send_signal(signal.SIGTERM)
        assert wait_exit(vesk, 30) == 0
        with open(data_file(desk), "rb") as f:
            assert [b["title"] for b in plistlib.load(f)] == ["Gone Song (Nobody)"]
    print("track failure alert: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
