#!/usr/bin/env python3
"""Chromium as the capture's browser, from "Add Bookmark" in the tray menu and from
the shortcut's path to the page opened again (see capture_desktop.py); then the
real-use cases of capture_pages.py, and a page of Chromium's own, which Chromium
opens from no other program: its bookmark's opening ends in the failure alert."""

import sys

from capture_desktop import browser_round_trip, parse_args, window_name
from capture_pages import (in_fullscreen, key, report, real_use, rich_clipboard,
                           typed_text)


def own_page(t):
    """chrome://version, typed into the bar; first in the menu by its title."""
    key(t.desk, "ctrl+l")
    t.desk.run(["xdotool", "type", "--delay", "40", "chrome://version"])
    key(t.desk, "Return")
    t.desk.wait_until(lambda: window_name(t.desk, t.wid).startswith("About Version"),
                      timeout=20, what="chrome://version shown")
    t.desk.wait_drawn(t.wid, what="chrome://version drawn")
    t.capture()
    windows = set(t.desk.find_windows(class_=t.class_pattern) or [])
    known = set(t.desk.find_windows(classname="^vesk$") or [])
    t.probe.choose_first_bookmark()

    def alert():
        for wid in t.desk.find_windows(classname="^vesk$") or []:
            if wid not in known and t.desk.active_window() == wid:
                return wid
        return None
    wid = t.desk.wait_until(alert, timeout=20, what="the failure alert")
    t.check("own page: no other window of the browser", set(
        t.desk.find_windows(class_=t.class_pattern) or []), windows)
    t.desk.run(["xdotool", "windowfocus", "--sync", str(wid)], check=False)
    key(t.desk, "Escape")
    t.desk.wait_until(lambda: wid not in (t.desk.find_windows(classname="^vesk$") or []),
                      timeout=10, what="the alert closed")
    return "chrome://version/", "About Version"


if __name__ == "__main__":
    args = parse_args()
    round_trip = browser_round_trip(args, "Chromium", ["chromium"], r"^Chromium$", "chrome",
                                    "Chromium")
    sys.exit(report(round_trip, real_use(args, "Chromium", ["chromium"], r"^Chromium$",
                                         [typed_text, in_fullscreen, rich_clipboard, own_page])))
