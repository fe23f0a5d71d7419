#!/usr/bin/env python3
"""The command line against the running tray app. `vesk menu` with none running
starts Vesk and opens its menu; then, against that running Vesk, `vesk add` with
an xterm in front gives the "No Bookmark Added" alert, `vesk menu` opens the
menu and `vesk prefs` reaches the preferences; one tray icon throughout. Help,
version and a bad argument need no display."""

import os
import re
import signal
import sys

from vesk_commands import (assert_one_icon, read_text, run_vesk, start, vesk_windows,
                           wait_for_line, wait_for_vesk_window, wait_gone)
from vesk_desktop import (DesktopError, DesktopSession, every_kind, parse_args, tray_icon, tray_panel,
                          wait_exit, write_plist)


def check_texts(desk, vesk):
    bare = {k: v for k, v in desk.env.items() if k not in ("DISPLAY", "XAUTHORITY")}
    result = run_vesk(desk, vesk, ["--help"], env=bare)
    assert result.returncode == 0 and "Usage: vesk" in result.stdout, result
    for word in ("add", "menu", "prefs"):
        assert word in result.stdout, result.stdout
    result = run_vesk(desk, vesk, ["--version"], env=bare)
    assert result.returncode == 0 and re.fullmatch(r"vesk \d+\.\d+\.\d+\n", result.stdout), result
    result = run_vesk(desk, vesk, ["--bogus"], env=bare)
    assert result.returncode == 2 and "Usage: vesk" in result.stderr, result
    assert result.stdout == "", result


def close_menu(desk, menu):
    desk.run(["xdotool", "key", "--clearmodifiers", "Escape"])
    wait_gone(desk, menu)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        check_texts(desk, args.vesk)
        write_plist(desk, every_kind(desk))
        panel = tray_panel(desk)

        # None running: `vesk menu` starts Vesk, which then opens its menu.
        err = os.path.join(desk.dir, "vesk.stderr")
        vesk = start(desk, args.vesk, ["menu"], err)
        icon = tray_icon(desk, panel)
        menu = wait_for_vesk_window(desk, "MENU", exclude=(icon,))
        desk.wait_drawn(menu, what="the menu drawn")
        print("screenshot:", desk.screenshot(
            os.path.join(args.artefacts, "desktop-command-menu-at-start.png")))
        close_menu(desk, menu)
        assert_one_icon(desk, panel, "after `vesk menu` started Vesk")

        # `vesk add` with an xterm in front: no supported application.
        xterm = desk.popen(["xterm", "-title", "a terminal"])
        term = desk.wait_for_window(name="^a terminal$")
        desk.run(["xdotool", "windowactivate", "--sync", str(term)])
        desk.wait_until(lambda: desk.active_window() == term, what="the xterm in front")
        result = run_vesk(desk, args.vesk, ["add"])
        assert result.returncode == 0 and result.stderr == "", result
        alert = wait_for_vesk_window(desk, "DIALOG", exclude=(icon,))
        name = desk.run(["xdotool", "getwindowname", str(alert)]).stdout.strip()
        assert name == "Vesk", "the alert's title is %r" % name
        desk.wait_drawn(alert, what="the alert drawn")
        print("screenshot:", desk.screenshot(
            os.path.join(args.artefacts, "desktop-command-add-alert.png")))
        wait_for_line(err, "Command received: add")
        desk.run(["xdotool", "windowactivate", "--sync", str(alert), "key", "Return"])
        wait_gone(desk, alert)
        assert_one_icon(desk, panel, "after `vesk add`")

        # `vesk menu` against the running Vesk.
        result = run_vesk(desk, args.vesk, ["menu"])
        assert result.returncode == 0 and result.stderr == "", result
        menu = wait_for_vesk_window(desk, "MENU", exclude=(icon,))
        desk.wait_drawn(menu, what="the menu drawn")
        print("screenshot:", desk.screenshot(
            os.path.join(args.artefacts, "desktop-command-menu.png")))
        close_menu(desk, menu)
        assert_one_icon(desk, panel, "after `vesk menu`")

        # `vesk prefs` against the running Vesk.
        before = set(vesk_windows(desk, "NORMAL"))
        result = run_vesk(desk, args.vesk, ["prefs"])
        assert result.returncode == 0 and result.stderr == "", result
        wait_for_line(err, "Command received: prefs")
        prefs = wait_for_vesk_window(desk, "NORMAL", exclude=tuple(before) + (icon,),
                                     timeout=10)
        desk.wait_drawn(prefs, what="the preferences drawn")
        print("preferences window %d; screenshot:" % prefs, desk.screenshot(
            os.path.join(args.artefacts, "desktop-command-prefs.png")))
        assert_one_icon(desk, panel, "after `vesk prefs`")

        desk.stop(xterm)
        vesk.send_signal(signal.SIGTERM)
        assert wait_exit(vesk, 30) == 0
        log = read_text(err)
        print("vesk's standard error:\n" + log)
        assert "Goodbye!" in log.splitlines()
    print("command line: passed")


if __name__ == "__main__":
    sys.exit(main())
