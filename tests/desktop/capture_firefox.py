#!/usr/bin/env python3
"""Firefox as the capture's browser, from "Add Bookmark" in the tray menu and from
the shortcut's path to the page opened again (see capture_desktop.py); then the
real-use cases of capture_pages.py, a page without a title among them."""

import sys

from capture_desktop import browser_round_trip, parse_args
from capture_pages import in_fullscreen, no_title, report, real_use, rich_clipboard, typed_text

if __name__ == "__main__":
    args = parse_args()
    round_trip = browser_round_trip(args, "Firefox", ["firefox-esr"], r"^firefox-esr$",
                                    "firefox", "Firefox")
    sys.exit(report(round_trip, real_use(args, "Firefox", ["firefox-esr"], r"^firefox-esr$",
                                         [typed_text, in_fullscreen, no_title,
                                          rich_clipboard])))
