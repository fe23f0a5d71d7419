#!/usr/bin/env python3
"""An application that plays none of the roles in front (an xterm): the global
shortcut's capture shows the unsupported-application alert, over the xterm, and
nothing is added. The alert, read by OCR, names the Linux programs Vesk adds from
and none of another platform. The screenshot of the alert goes to the artefacts
folder."""

import os
import subprocess
import sys

from capture_desktop import (FOREIGN_NAMES, SHORTCUT_SETTING, DesktopSession, Probe, clipboard,
                             expect, parse_args, set_clipboard, stop_started_by_us,
                             wait_front)
from screen_reading import crop, ocr
import vesk_desktop


def main():
    args = parse_args()
    failures = []
    with DesktopSession(window_manager=True, tray=True) as desk:
        term = desk.popen(["xterm", "-title", "a terminal"], cwd=desk.env["HOME"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xterm = wait_front(desk, "^XTerm$")
        set_clipboard(desk, "kept\n")
        vesk_desktop.write_settings(desk, "[General]\n" + SHORTCUT_SETTING)
        probe = Probe(desk, args.probe)
        desk.wait_until(lambda: desk.active_window() == xterm, what="the xterm in front")
        known = set(desk.find_windows(classname="^vesk$") or [])

        def alert():
            for wid in desk.find_windows(classname="^vesk$") or []:
                if wid not in known and desk.active_window() == wid:
                    return wid
            return None
        # The capture returns only once the alert is closed: it is up while the keys are.
        wid = probe.capture_by_shortcut(alert, "the alert in front")
        desk.wait_drawn(wid, what="the alert drawn")
        shot = desk.screenshot(os.path.join(args.artefacts, "capture-unsupported-alert.png"))
        print("screenshot of the alert:", shot)
        read = ocr(desk, crop(desk, shot, vesk_desktop.geometry(desk, wid),
                              os.path.join(desk.dir, "alert.png")))
        print("the alert reads:", read)
        expect(failures, "unsupported: the alert names the Linux programs",
               [w for w in ("Chromium", "Firefox", "GNOME Web", "Thunderbird", "file manager",
                            "media player") if w not in read], [])
        expect(failures, "unsupported: the alert names no program of another platform",
               [w for w in FOREIGN_NAMES if w in read], [])
        text = desk.run(["xdotool", "getwindowname", str(wid)], check=False).stdout.strip()
        print("alert window:", repr(text))
        desk.run(["xdotool", "key", "Return"])
        desk.wait_until(lambda: wid not in (desk.find_windows(classname="^vesk$") or []),
                        timeout=10, what="the alert closed by OK")
        expect(failures, "unsupported: the menu holds no bookmark", probe.menu_titles(),
               ["Add Bookmark", "", "remove bookmark after launch",
                "remove bookmark after launch", "Preferences", "Quit"])
        expect(failures, "unsupported: the clipboard is untouched", clipboard(desk), "kept\n")
        expect(failures, "unsupported: nothing saved", probe.quit(), [])
        desk.stop(term)
        stop_started_by_us(desk)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("unsupported application: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
