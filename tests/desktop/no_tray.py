#!/usr/bin/env python3
"""Vesk started with no tray host, as from the application menu on a desktop
without one: a notification (read back from the notification daemon) with Vesk's
icon says it runs without a tray and how to reach it; `vesk menu` opens its menu
and a second start its preferences; a tray started later gets the icon."""

import json
import os
import sys

from capture_desktop import notifications, start_dunst
from vesk_commands import read_text, run_vesk, wait_for_vesk_window
from vesk_desktop import (DesktopSession, close_menu, parse_args, start_vesk, terminate,
                          tray_icon, tray_panel)


def icon_paths(desk):
    """The icon of every notification in dunst's history."""
    out = desk.run(["dunstctl", "history"], check=False).stdout
    if not out.strip():
        return []
    return [entry.get("icon_path", {}).get("data", "")
            for entry in json.loads(out).get("data", [[]])[0]]


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=False) as desk:
        start_dunst(desk)
        err = os.path.join(desk.dir, "vesk.stderr")
        vesk = start_vesk(desk, args.vesk, err)
        desk.wait_until(lambda: "waiting for one" in read_text(err), timeout=30,
                        what="Vesk to find no tray")
        # Into the history first, for its icon, then read.
        desk.wait_until(lambda: desk.run(["dunstctl", "count", "displayed"],
                                         check=False).stdout.strip() not in ("", "0"),
                        timeout=20, what="the notification shown")
        desk.run(["dunstctl", "close-all"], check=False)
        icons = icon_paths(desk)
        shown = notifications(desk)
        print("notifications:", shown)
        print("their icons:", icons)
        assert len(shown) == 1, shown
        summary, body = shown[0]
        assert summary == "Vesk", summary
        for words in ("without a tray", "vesk menu", "vesk prefs"):
            assert words in body, (words, body)
        assert len(icons) == 1 and icons[0].endswith("/vesk.svg") and \
            os.path.isfile(icons[0]), icons

        result = run_vesk(desk, args.vesk, ["menu"])
        assert result.returncode == 0, result
        menu = wait_for_vesk_window(desk, "MENU")
        print("vesk menu opened the menu without a tray:", menu)
        close_menu(desk, menu)

        result = run_vesk(desk, args.vesk, [])
        assert result.returncode == 0, result
        prefs = desk.wait_for_window(name="^Vesk Preferences$", timeout=20)
        print("a second start opened the preferences:", prefs)

        # Vesk kept waiting: a tray that comes now gets the icon.
        desk._start_trayer()
        icon = tray_icon(desk, tray_panel(desk))
        print("the tray started later shows the icon:", icon)
        assert vesk.poll() is None, "Vesk ended"
        assert terminate(vesk) == 0
        assert len(notifications(desk)) == 1, "a second notification"
    print("no tray: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
