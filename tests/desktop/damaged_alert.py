#!/usr/bin/env python3
"""A data file cut off after two bookmarks, in a data folder with a long path:
the start-up alert says how many were recovered and names the kept copy of the
damaged file in full, read by OCR from its screenshot (in the artefacts folder)."""

import os
import re
import signal
import sys

from screen_reading import crop, ocr
from vesk_desktop import (DesktopSession, data_file, geometry, parse_args, start_vesk,
                          wait_exit, write_plist)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        # A data folder deep down, as a synced folder often is.
        deep = os.path.join(desk.env["HOME"], "Sync", "a-rather-long-folder-name-for-data",
                            "share")
        desk.env["XDG_DATA_HOME"] = deep
        path = data_file(desk)
        whole = write_plist(desk, [
            {"type": "file", "path": "/tmp/one", "title": "one", "counter": 0, "ID": 1},
            {"type": "file", "path": "/tmp/two", "title": "two", "counter": 0, "ID": 2},
            {"type": "file", "path": "/tmp/three", "title": "three", "counter": 0, "ID": 3},
        ])
        # Cut inside the third bookmark.
        with open(path, "wb") as f:
            f.write(whole[:whole.index(b"/tmp/three")])
        vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk.stderr"))
        alert = desk.wait_for_window(name="^Vesk$", classname="^vesk$", timeout=30)
        desk.wait_drawn(alert, what="the alert drawn")
        shot = desk.screenshot(os.path.join(args.artefacts, "desktop-damaged-data-alert.png"))
        print("screenshot of the alert:", shot)
        kept = [n for n in os.listdir(os.path.dirname(path)) if n.startswith("data.plist.unr")]
        assert len(kept) == 1, os.listdir(os.path.dirname(path))
        g = geometry(desk, alert)
        assert g["x"] >= 0 and g["x"] + g["w"] <= 1280, g
        read = ocr(desk, crop(desk, shot, g, os.path.join(desk.dir, "alert.png")))
        print("the alert reads:", read)
        assert "2 bookmarks were recovered" in read, read
        # The name to its last character; OCR may break it at its hyphen or read a
        # digit of the time twice, so the digits' count may differ by one.
        squeezed = re.sub(r"\s+", "", read)
        assert re.match(r"^data\.plist\.unreadable-\d{8}T\d{6}Z$", kept[0]), kept
        assert re.search(r"keptunchangedasdata\.plist\.unreadable-%s\d{4}T\d{5,7}Z\.$"
                         % kept[0][22:26], squeezed), (kept[0], read)
        desk.run(["xdotool", "windowfocus", "--sync", str(alert)], check=False)
        desk.run(["xdotool", "key", "Return"])
        desk.wait_until(lambda: not desk.find_windows(name="^Vesk$", classname="^vesk$"),
                        timeout=10, what="the alert closing")
        vesk.send_signal(signal.SIGTERM)
        assert wait_exit(vesk, 30) == 0
    print("damaged data alert: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
