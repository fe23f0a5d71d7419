#!/usr/bin/env python3
"""The tray menu on a desktop of two screens side by side (one X screen of two
RandR monitors, which Xinerama reports as two heads as well): with the tray on
either screen, at its right edge, the menu opens on the screen that holds the
tray icon, whole inside it. Then, on one screen at a scale factor
of 2, the menu and the preferences window stay whole on the screen. Screenshots
go to the artefacts folder."""

import os
import subprocess
import sys

from vesk_commands import run_vesk
from vesk_desktop import (DesktopSession, close_menu, every_kind, geometry, menu_window,
                          open_menu, parse_args, start_vesk, terminate, tray_icon, write_plist)

WIDTH, HEIGHT = 1280, 800


def two_screens(desk):
    """The 2560-wide X screen as two monitors of 1280 side by side."""
    for args in (["--newmode", "1280x800-left", "83.50", "1280", "1352", "1480", "1680", "800",
                  "803", "809", "831"],
                 ["--addmode", "screen", "1280x800-left"],
                 ["--fb", "%dx%d" % (2 * WIDTH, HEIGHT), "--output", "screen", "--mode",
                  "1280x800-left"],
                 ["--setmonitor", "right", "1280/339x800/212+1280+0", "none"]):
        desk.run(["xrandr"] + args)
    heads = desk.run(["xdpyinfo", "-ext", "XINERAMA"]).stdout
    assert "1280x800 @ 0,0" in heads and "1280x800 @ 1280,0" in heads, heads


def start_tray(desk, monitor):
    desk.popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                "--height", "32", "--transparent", "false", "--tint", "0xc0c0c0",
                "--monitor", str(monitor)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return desk.wait_for_window(classname="^panel$", class_="^trayer$", visible=False)


def inside(g, left, width=WIDTH, height=HEIGHT):
    return (left <= g["x"] and g["x"] + g["w"] <= left + width and 0 <= g["y"] and
            g["y"] + g["h"] <= height)


def main():
    args = parse_args()
    failures = []
    screens_used = set()
    for monitor in (0, 1):
        with DesktopSession(window_manager=True, screen="%dx%dx24" % (2 * WIDTH, HEIGHT)) as desk:
            two_screens(desk)
            write_plist(desk, every_kind(desk))
            panel = start_tray(desk, monitor)
            vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk.stderr"))
            icon = tray_icon(desk, panel)
            where = geometry(desk, icon)
            # By the command, which pops it up beside the icon as a click does: the
            # pointer does not leave the first monitor's output here.
            assert run_vesk(desk, args.vesk, ["menu"]).returncode == 0
            menu = desk.wait_until(lambda: menu_window(desk, (icon,)), timeout=30,
                                   what="Vesk's menu")
            desk.wait_drawn(menu, what="Vesk's menu drawn")
            g = geometry(desk, menu)
            shot = desk.screenshot(os.path.join(args.artefacts,
                                                "desktop-menu-screen-%d.png" % monitor))
            left = 0 if where["x"] < WIDTH else WIDTH
            screens_used.add(left)
            print("tray on the screen at x=%d: icon %r, menu %r (%s)" % (left, where, g, shot))
            if not inside(where, left):
                failures.append("the tray icon is on no one screen: %r" % where)
            if not inside(g, left):
                failures.append("tray on the screen at x=%d: the menu is not whole on it: %r"
                                % (left, g))
            close_menu(desk, menu)
            terminate(vesk)
    if screens_used != {0, WIDTH}:
        failures.append("the tray was not on each screen in turn: %r" % screens_used)

    with DesktopSession(window_manager=True, tray=True) as desk:
        write_plist(desk, every_kind(desk))
        desk.env["QT_SCALE_FACTOR"] = "2"
        vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk-scaled.stderr"))
        icon = tray_icon(desk, desk.wait_for_window(classname="^panel$", class_="^trayer$",
                                                    visible=False))
        menu = open_menu(desk, icon)
        g = geometry(desk, menu)
        shot = desk.screenshot(os.path.join(args.artefacts, "desktop-menu-scale-2.png"))
        print("scale 2: menu %r (%s)" % (g, shot))
        if not inside(g, 0):
            failures.append("scale 2: the menu is not whole on the screen: %r" % g)
        close_menu(desk, menu)
        assert run_vesk(desk, args.vesk, ["prefs"]).returncode == 0
        prefs = desk.wait_for_window(name="^Vesk Preferences$", timeout=20)
        desk.wait_drawn(prefs, what="the preferences drawn")
        g = geometry(desk, prefs)
        shot = desk.screenshot(os.path.join(args.artefacts, "desktop-prefs-scale-2.png"))
        print("scale 2: preferences %r (%s)" % (g, shot))
        if not inside(g, 0):
            failures.append("scale 2: the preferences are not whole on the screen: %r" % g)
        terminate(vesk)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("menu on several screens and at scale 2: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
