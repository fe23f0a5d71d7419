#!/usr/bin/env python3
"""Time from starting vesk to its icon being shown in a real tray (Xvfb + trayer), and
from starting "vesk menu" to the menu's first paint listing the data file's N Bookmarks
(the menu logs each view it paints), with a data file written by plistlib in the order
of its IDs, not the menu's, so the first sort has all of it to do. With --cpus, vesk
runs on those cores only. The counts take turns run by run, and the bare expat parse
beside them too, so a change in the machine's load falls on all of them alike.

Prints the median and the minimum of the runs. The ratio is held to the median: the
minimum of each series picks its luckiest run on its own, and the luck of a 0.1 s
launch is not that of a 0.5 s one on a shared machine, while the median is the launch
a user gets, waits that fall in some runs only included."""

import argparse
import datetime
import json
import os
import plistlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from vesk_desktop import DesktopSession, data_file, is_viewable, tray_panel  # noqa: E402

VIEW = re.compile(r'view filter="" top=0 of (\d+) ')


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


_data = {}


def data_bytes(count):
    if count not in _data:
        _data[count] = plistlib.dumps(bookmarks(count))
    return _data[count]


def write_data(desk, count):
    path = data_file(desk)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data_bytes(count))
    return path


def pinned(command, cpus):
    return (["taskset", "-c", cpus] if cpus else []) + command


def one_run(vesk, count, cpus):
    with DesktopSession(window_manager=True, tray=True) as desk:
        write_data(desk, count)
        panel = tray_panel(desk)
        started = time.monotonic()
        with open(os.path.join(desk.dir, "stderr"), "wb") as err:
            proc = desk.popen(pinned([vesk], cpus), stdout=subprocess.DEVNULL, stderr=err)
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


def menu_ready(vesk, count, cpus):
    """Seconds from starting "vesk menu" to the end of the menu's first paint with the
    bookmark section listing every Bookmark (a separator closes a non-empty one)."""
    with DesktopSession(window_manager=True, tray=True) as desk:
        write_data(desk, count)
        tray_panel(desk)
        env = dict(desk.env, QT_LOGGING_RULES="vesk.menu.debug=true")
        started = time.monotonic()
        proc = desk.popen(pinned([vesk, "menu"], cpus), env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
        for line in proc.stderr:
            m = VIEW.search(line.decode("utf-8", "replace"))
            if m and int(m.group(1)) >= count:
                return time.monotonic() - started
            if time.monotonic() - started > 120:
                break
        raise SystemExit("no menu listing %d Bookmarks after %.0f s" % (
            count, time.monotonic() - started))


def bare_expat_parse(bench, folder, count, cpus):
    """Seconds of a bare expat parse of the data file menu_ready() used, on the same cores."""
    out = subprocess.run(
        pinned([bench, "--benchmark_filter=^BM_BareExpatParse/%d/" % count,
                "--benchmark_format=json"], cpus),
        env=dict(os.environ, VESK_PLIST_FIXTURES=folder), check=True,
        stdout=subprocess.PIPE).stdout
    b = json.loads(out)["benchmarks"][0]
    return b["real_time"] * {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]


def report(what, count, times):
    print("%s, %6d Bookmarks: median %.3f s (min %.3f, max %.3f, %d runs)" % (
        what, count, statistics.median(times), min(times), max(times), len(times)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--cpus", help="cores vesk runs on, as taskset -c takes them")
    parser.add_argument("--menu-only", action="store_true", help="only launch to menu ready")
    parser.add_argument("--expat-bench", help="vesk_bench, for a bare expat parse of each "
                        "data file on the same cores, beside launch to menu ready")
    parser.add_argument("counts", nargs="*", type=int, default=[0, 10000])
    args = parser.parse_args()
    docked, drawn_at, ready, expat = ({c: [] for c in args.counts} for _ in range(4))
    with tempfile.TemporaryDirectory() as folder:
        for count in args.counts:
            with open(os.path.join(folder, "bookmarks-%d.plist" % count), "wb") as f:
                f.write(data_bytes(count))
        for _ in range(args.runs):
            for count in args.counts:
                if not args.menu_only:
                    d, t = one_run(args.vesk, count, args.cpus)
                    docked[count].append(d)
                    drawn_at[count].append(t)
                ready[count].append(menu_ready(args.vesk, count, args.cpus))
                if args.expat_bench and count:
                    expat[count].append(bare_expat_parse(args.expat_bench, folder, count,
                                                         args.cpus))
    for count in args.counts:
        if not args.menu_only:
            report("start to tray icon docked", count, docked[count])
            report("start to tray icon drawn", count, drawn_at[count])
        report("start to menu ready (listing every Bookmark)", count, ready[count])
        if expat[count]:
            report("bare expat parse of the same data file", count, expat[count])
    if args.expat_bench and 0 in ready:
        for count in [c for c in args.counts if c]:
            for what, f in (("median", statistics.median), ("minimum", min)):
                print("menu ready at %d (%s of %d runs): %.3f s against menu ready at 0 (%.3f s) "
                      "+ a bare expat parse of the same file (%.3f s): ratio %.2f%s" % (
                          count, what, len(ready[count]), f(ready[count]), f(ready[0]),
                          f(expat[count]), f(ready[count]) / (f(ready[0]) + f(expat[count])),
                          ", the figure the target is held to" if what == "median" else ""))


if __name__ == "__main__":
    main()
