#!/usr/bin/env python3
"""An application that plays none of the roles in front (an xterm): the shortcut's
capture shows the unsupported-application alert, over the xterm, and nothing is
added. The screenshot of the alert goes to the artefacts folder."""

import os
import subprocess
import sys
import time

from capture_desktop import (DesktopSession, Probe, clipboard, expect, parse_args,
                             set_clipboard, wait_front)


def main():
    args = parse_args()
    failures = []
    with DesktopSession(window_manager=True, tray=True) as desk:
        term = desk.popen(["xterm", "-title", "a terminal"], cwd=desk.env["HOME"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xterm = wait_front(desk, "^XTerm$")
        set_clipboard(desk, "kept\n")
        probe = Probe(desk, args.probe)
        desk.wait_until(lambda: desk.active_window() == xterm, what="the xterm in front")
        known = set(desk.find_windows(classname="^vesk$") or [])

        # The capture returns only once the alert is closed: start it, then answer.
        probe._trigger("vesk-probe-add")

        def alert():
            for wid in desk.find_windows(classname="^vesk$") or []:
                if wid not in known and desk.active_window() == wid:
                    return wid
            return None
        wid = desk.wait_until(alert, timeout=30, interval=0.1, what="the alert in front")
        time.sleep(0.5)  # let it be drawn
        shot = desk.screenshot(os.path.join(args.artefacts, "capture-unsupported-alert.png"))
        print("screenshot of the alert:", shot)
        text = desk.run(["xdotool", "getwindowname", str(wid)], check=False).stdout.strip()
        print("alert window:", repr(text))
        desk.run(["xdotool", "key", "Return"])
        probe._line("capture done", 10)
        expect(failures, "unsupported: the alert is gone after OK",
               alert() is None and wid not in (desk.find_windows(classname="^vesk$") or []),
               True)
        expect(failures, "unsupported: the menu holds no bookmark", probe.menu_titles(),
               ["Add Bookmark", "", "remove bookmark after launch",
                "remove bookmark after launch", "Preferences", "Quit"])
        expect(failures, "unsupported: the clipboard is untouched", clipboard(desk), "kept\n")
        expect(failures, "unsupported: nothing saved", probe.quit(), [])
        desk.stop(term)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("unsupported application: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
