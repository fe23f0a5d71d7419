#!/usr/bin/env python3
"""Chromium as the capture's browser, from "Add Bookmark" in the tray menu and from
the shortcut's path to the page opened again (see capture_desktop.py)."""

import sys

from capture_desktop import browser_round_trip, parse_args

if __name__ == "__main__":
    sys.exit(browser_round_trip(parse_args(), "Chromium", ["chromium"], r"^Chromium$", "chrome",
                                "Chrome"))
