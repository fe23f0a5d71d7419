#!/usr/bin/env python3
"""SIGKILL during the save at termination never leaves a torn data file.

With "autodeleting" on, the first menu build changes the list, so SIGTERM
starts a save of a large file; SIGKILL follows after a random delay. A first
run without SIGKILL measures how long SIGTERM takes to end Vesk, and the
delays are spread over that time, so the kills land before, during and after
the write. After each cycle plistlib must read the file and find either the
old content or the new one (the old less the missing files), nothing between.
"""

import os
import plistlib
import random
import signal
import sys
import time

from vesk_desktop import (DesktopSession, by_id, data_file, many, parse_args, start_vesk,
                          terminate, tray_icon, tray_panel, wait_exit, write_plist,
                          write_settings)

COUNT = 4000
CYCLES = 16
MAX_DELAY = 2.0  # bounds the cycles whatever the first run measured


def run_once(desk, args, panel, kill_after):
    """One start and stop; returns the exit status and the time from SIGTERM to the end."""
    vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk.stderr"))
    tray_icon(desk, panel, timeout=120)
    start = time.monotonic()
    if kill_after is None:
        code = terminate(vesk, timeout=120)
    else:
        vesk.send_signal(signal.SIGTERM)
        time.sleep(kill_after)
        if vesk.poll() is None:
            vesk.send_signal(signal.SIGKILL)
        code = wait_exit(vesk, 60)
    took = time.monotonic() - start
    desk.stop(vesk)
    return code, took


def read_back(desk):
    with open(data_file(desk), "rb") as f:
        raw = f.read()
    try:
        value = plistlib.loads(raw)
    except Exception as e:  # any reader failure is the fault this test looks for
        raise AssertionError("plistlib cannot read the data file (%d bytes): %s" % (len(raw), e))
    assert isinstance(value, list), "the data file's root is not an array"
    return by_id(value)


def main():
    args = parse_args()
    seed = int(os.environ.get("VESK_TEST_SEED", time.time_ns() % 1000000))
    rng = random.Random(seed)
    print("seed", seed)
    with DesktopSession(window_manager=True, tray=True) as desk:
        bookmarks = many(desk, COUNT)
        old = by_id(bookmarks)
        new = by_id(b for b in bookmarks if b["type"] != "file")
        write_settings(desk, "[General]\nautodeleting=true\n")
        panel = tray_panel(desk)
        # Without SIGKILL the save must complete, or the cycles below prove nothing.
        write_plist(desk, bookmarks)
        code, took = run_once(desk, args, panel, None)
        assert code == 0, "vesk ended with %r after SIGTERM" % code
        assert read_back(desk) == new, "SIGTERM alone did not save the pruned list"
        span = min(MAX_DELAY, took * 1.2)
        print("SIGTERM to exit took %.1f ms; kills within %.1f ms" % (took * 1000, span * 1000))

        seen = {"old": 0, "new": 0}
        for cycle in range(CYCLES):
            write_plist(desk, bookmarks)
            delay = rng.uniform(0, span)
            code, _ = run_once(desk, args, panel, delay)
            got = read_back(desk)
            assert got in (old, new), "cycle %d (kill after %.1f ms): the file holds %d " \
                "Bookmarks, neither the old %d nor the new %d" % (
                    cycle, delay * 1000, len(got), len(old), len(new))
            which = "old" if got == old else "new"
            seen[which] += 1
            print("cycle %2d: kill after %6.1f ms, exit %4s, file %s" % (
                cycle, delay * 1000, code, which))
        print("cycles ending with the old file: %(old)d, with the new file: %(new)d" % seen)
    print("SIGKILL during save: passed")


if __name__ == "__main__":
    sys.exit(main())
