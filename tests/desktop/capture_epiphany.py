#!/usr/bin/env python3
"""Epiphany as the capture's browser, from "Add Bookmark" in the tray menu and from
the shortcut's path to the page opened again (see capture_desktop.py); then the
real-use cases of capture_pages.py."""

import sys

from capture_desktop import browser_round_trip, parse_args
from capture_pages import in_fullscreen, report, real_use, rich_clipboard, typed_text

CLASS = r"^(epiphany|Epiphany|org\.gnome\.Epiphany)$"

if __name__ == "__main__":
    args = parse_args()
    round_trip = browser_round_trip(args, "Epiphany", ["epiphany"], CLASS, "safari", "GNOME Web")
    sys.exit(report(round_trip, real_use(args, "Epiphany", ["epiphany"], CLASS,
                                         [typed_text, in_fullscreen, rich_clipboard])))
