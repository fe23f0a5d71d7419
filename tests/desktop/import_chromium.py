#!/usr/bin/env python3
"""Bookmarks in from the real Chromium. Chromium is started on a page the test
serves, and Ctrl+D with Return bookmarks it, so Chromium writes its own
Bookmarks file in the default profile. `vesk import chromium` adds the page
once, as a website for "chrome" with Chromium's title, address and date, and a
second import adds none."""

import datetime
import json
import os
import plistlib
import signal
import sys

from capture_desktop import PAGE_TITLE, serve_page, wait_front, window_name
from import_export import answer_alert
from vesk_commands import read_text, run_vesk, start
from vesk_desktop import (DesktopSession, data_file, parse_args, tray_icon, tray_panel, wait_exit,
                          write_plist)


def stored(path):
    """(name, url, date_added) of every bookmark in Chromium's file."""
    try:
        with open(path, encoding="utf-8") as f:
            roots = json.load(f)["roots"]
    except (OSError, ValueError, KeyError):
        return []
    out, todo = [], list(roots.values())
    while todo:
        node = todo.pop()
        if not isinstance(node, dict):
            continue
        if node.get("type") == "url":
            out.append((node["name"], node["url"], int(node["date_added"])))
        todo += node.get("children", [])
    return out


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        url = serve_page(desk)
        sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
        chromium = desk.popen(["/usr/bin/chromium"] + sandbox + [
            "--no-first-run", "--no-default-browser-check", "--password-store=basic",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            url], stdout=open(os.devnull, "wb"), stderr=open(os.path.join(desk.dir, "chromium.log"),
                                                             "wb"))
        window = wait_front(desk, r"^[Cc]hromium")
        desk.wait_until(lambda: PAGE_TITLE in window_name(desk, window), timeout=60,
                        what="the page loaded")
        bookmarks = os.path.join(desk.env["XDG_CONFIG_HOME"], "chromium", "Default", "Bookmarks")
        desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+d"])

        def confirmed():
            # Return closes the bookmark bubble once it is up; Chromium then writes soon.
            if stored(bookmarks):
                return True
            desk.run(["xdotool", "key", "--clearmodifiers", "Return"])
            return False
        desk.wait_until(confirmed, timeout=30, interval=1.0,
                        what="Chromium writing its Bookmarks file")
        made = stored(bookmarks)
        print("Chromium stored: %r" % made)
        assert len(made) == 1 and made[0][1] == url, made
        desk.stop(chromium)

        write_plist(desk, [])
        panel = tray_panel(desk)
        err = os.path.join(desk.dir, "vesk.stderr")
        vesk = start(desk, args.vesk, [], err)
        icon = tray_icon(desk, panel)
        for line in ("Imported from chromium: 1 added, 0 skipped",
                     "Imported from chromium: 0 added, 1 skipped"):
            result = run_vesk(desk, args.vesk, ["import", "chromium"])
            assert result.returncode == 0, result
            answer_alert(desk, icon, err, line)
        vesk.send_signal(signal.SIGTERM)
        assert wait_exit(vesk, 30) == 0
        print("vesk's standard error:\n" + read_text(err))
        with open(data_file(desk), "rb") as f:
            saved = plistlib.load(f)
        assert len(saved) == 1, saved
        b = saved[0]
        name, address, micros = made[0]
        assert (b["type"], b["title"], b["path"], b["program"], b["counter"]) == (
            "website", name, address, "chrome", 0), b
        when = datetime.datetime(1601, 1, 1) + datetime.timedelta(microseconds=micros)
        assert abs((b["date"] - when).total_seconds()) < 1, (b["date"], when)
    print("import from Chromium: passed")


if __name__ == "__main__":
    sys.exit(main())
