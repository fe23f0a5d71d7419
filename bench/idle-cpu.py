#!/usr/bin/env python3
"""CPU time of an idle Vesk: N Bookmarks, the tray up, the data folder watched.
Once Vesk has settled after its start, utime + stime from /proc/PID/stat are read
at the start and the end of the window; any tick in between is a wake-up."""

import argparse
import os
import plistlib
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
sys.path.insert(0, here)
from vesk_desktop import DesktopSession, data_file, start_vesk, tray_icon, tray_panel  # noqa: E402
from importlib import import_module  # noqa: E402

bookmarks = import_module("tray-start").bookmarks


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return int(fields[11]) + int(fields[12])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True)
    parser.add_argument("--bookmarks", type=int, default=10000)
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        path = data_file(desk)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            plistlib.dump(bookmarks(args.bookmarks), f)
        vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk.stderr"))
        tray_icon(desk, tray_panel(desk))
        # The start's own work (the first merge look, the base written) is over by then.
        time.sleep(5)
        watched = os.path.exists(os.path.join(os.path.dirname(path), ".stignore"))
        before = cpu_ticks(vesk.pid)
        time.sleep(args.seconds)
        after = cpu_ticks(vesk.pid)
        desk.stop(vesk)
    hz = os.sysconf("SC_CLK_TCK")
    print("idle vesk, %d bookmarks, watcher %s: %d ticks (%.3f s of CPU) in %.0f s" % (
        args.bookmarks, "on" if watched else "NOT seen", after - before,
        (after - before) / hz, args.seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
