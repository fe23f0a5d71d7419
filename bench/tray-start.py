#!/usr/bin/env python3
"""Time from starting vesk to its icon being shown in a real tray (Xvfb + trayer),
with a data file of N Bookmarks written by plistlib. Prints the median of runs."""

import argparse
import datetime
import os
import plistlib
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from vesk_desktop import (DesktopSession, data_file, is_viewable, start_vesk,  # noqa: E402
                          tray_panel)


def bookmarks(count):
    kinds = ["website", "file", "mail", "vCard", "iTunes", "folder", "app", "website"]
    start = datetime.datetime(2020, 1, 1)
    result = []
    for i in range(count):
        kind = kinds[i % len(kinds)]
        b = {"type": kind, "path": "/usr/bin/env" if kind in ("file", "app") else
             ("/usr/" if kind == "folder" else "https://example.org/%d" % i),
             "title": "Bookmark number %d about things" % (i * 7919 % count),
             "counter": i % 5, "date": start + datetime.timedelta(hours=i), "ID": i + 1}
        if kind == "website":
            b["program"] = ["safari", "chrome", "firefox"][i % 3]
        result.append(b)
    return result


def icon_window(desk, panel):
    tree = desk.run(["xwininfo", "-tree", "-id", str(panel)], check=False).stdout
    for line in tree.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) .*\("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)', line)
        if m and "vesk" in (m.group(2) + m.group(3)).lower() and int(m.group(4)) > 1:
            wid = int(m.group(1), 16)
            if is_viewable(desk, wid):
                return wid
    return None


def drawn(desk, wid):
    """True once the docked window shows more than one colour: the icon is painted."""
    out = desk.run(["import", "-window", str(wid), "-format", "%k", "info:"],
                   check=False).stdout.strip()
    return out.isdigit() and int(out) > 1


def one_run(vesk, count):
    with DesktopSession(window_manager=True, tray=True) as desk:
        path = data_file(desk)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            plistlib.dump(bookmarks(count), f)
        panel = tray_panel(desk)
        started = time.monotonic()
        proc = start_vesk(desk, vesk, os.path.join(desk.dir, "stderr"))
        docked = None
        while True:
            wid = icon_window(desk, panel)
            if wid is not None:
                docked = docked or time.monotonic() - started
                if drawn(desk, wid):
                    break
            if proc.poll() is not None:
                raise SystemExit("vesk ended before its icon was shown")
            if time.monotonic() - started > 120:
                raise SystemExit("no tray icon after 120 s")
            time.sleep(0.01)
        return docked, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("counts", nargs="*", type=int, default=[0, 10000])
    args = parser.parse_args()
    for count in args.counts:
        runs = [one_run(args.vesk, count) for _ in range(args.runs)]
        for what, times in (("docked", [r[0] for r in runs]), ("drawn", [r[1] for r in runs])):
            print("start to tray icon %s, %5d Bookmarks: median %.3f s (min %.3f, max %.3f, "
                  "%d runs)" % (what, count, statistics.median(times), min(times), max(times),
                                len(times)))


if __name__ == "__main__":
    main()
