#!/usr/bin/env python3
"""What a screen reader gets of Vesk's menu natively on Wayland (headless sway with
waybar's tray), read with pyatspi as on X11: opened from the tray item, a popup menu
whose items are its rows in order (the missing file's row disabled, separators
between the groups, the unread mark), Down announced as a focus move, and a typed
filter leaving the matching rows.

The accessibility bus belongs to the session's user, so the reading runs as that
user: this script starts itself again with --read inside the session."""

import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_reader import ADD, GONE, PREFS, QUIT, REMOVE_AFTER, TITLES, Reader, bookmarks  # noqa: E402

MENU_TITLE = "Vesk menu"


def menu_focused():
    tree = json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_tree"], capture_output=True,
                                     text=True, check=True).stdout)
    stack = [tree]
    while stack:
        node = stack.pop()
        if node.get("focused"):
            return node.get("name") == MENU_TITLE
        stack += node.get("nodes", []) + node.get("floating_nodes", [])
    return False


def read(item, x, y):
    """The reading, as the session's user: every check here raises on failure."""
    reader = Reader(os.environ)
    pa = reader.pyatspi
    items = (pa.ROLE_MENU_ITEM, pa.ROLE_CHECK_MENU_ITEM)
    reader.app()
    service, _, path = item.partition("/")
    subprocess.run(["busctl", "--user", "call", service, "/" + path,
                    "org.kde.StatusNotifierItem", "Activate", "ii", str(x), str(y)], check=True)
    menu = reader.menu(timeout=20)
    end = time.monotonic() + 10
    while not menu_focused():
        assert time.monotonic() < end, "sway gave the menu no focus"
        reader.pump(0.1)
    rows = reader.rows(menu)
    print("menu rows:", [(pa.Atspi.Role.get_name(r), n) for r, n, _ in rows])
    kinds = ["sep" if r == pa.ROLE_SEPARATOR else n for r, n, _ in rows]
    assert kinds == [ADD, "sep"] + TITLES + ["sep", REMOVE_AFTER, PREFS, QUIT], kinds
    states = {n: s for r, n, s in rows if r in items}
    assert not states[GONE].contains(pa.STATE_ENABLED), "the missing file's row is enabled"
    assert states["Beta page"].contains(pa.STATE_ENABLED)
    marks = [c.description for c in menu if c.name in ("Alpha page", "Beta page")]
    assert marks == ["", "unread"], marks

    # One virtual keyboard for the whole sequence (sway moves the focus off the menu
    # when one goes away); its last pause keeps the menu open for the reading.
    keys = subprocess.Popen(["wtype", "-M", "shift", "-m", "shift", "-s", "300", "-k", "Down",
                             "-s", "700", "-k", "Down", "-s", "700", "ta", "-s", "8000",
                             "-k", "Escape", "-k", "Escape"])
    try:
        reader.wait_focus(ADD)
        reader.wait_focus(TITLES[0])
        wanted = [ADD, "sep", "Beta page", "Delta page", "sep", REMOVE_AFTER, PREFS, QUIT]
        end = time.monotonic() + 6
        while True:
            kinds = ["sep" if r == pa.ROLE_SEPARATOR else n for r, n, _ in reader.rows(menu)]
            if kinds == wanted or time.monotonic() > end:
                break
            reader.pump(0.2)
        assert kinds == wanted, kinds
        reader.wait_focus("Beta page")
        print("focus events:", reader.focused)
        menu.clearCache()
        assert "ta" in menu.description and "2" in menu.description, menu.description
    finally:
        keys.wait(30)
    print("read: passed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", help="the vesk executable of the build")
    parser.add_argument("--artefacts")
    parser.add_argument("--read", nargs=3, metavar=("ITEM", "X", "Y"))
    args = parser.parse_args()
    if args.read:
        read(args.read[0], int(args.read[1]), int(args.read[2]))
        return 0

    from sway_session import SwaySession
    import vesk_desktop
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.vesk)))
    with SwaySession(build) as desk:
        vesk_desktop.write_plist(desk, bookmarks(desk))
        vesk_desktop.write_settings(desk, "[General]\ngrouped=false\nsorting=0\n")
        desk.give(desk.env["HOME"])
        desk.popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        env = dict(desk.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        err = os.path.join(desk.dir, "vesk.stderr")
        with open(err, "wb") as f:
            desk.popen([desk.bin("vesk")], env=env, stdout=subprocess.DEVNULL, stderr=f)
        items = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item in the tray")
        done = desk.run([sys.executable, "-B", os.path.abspath(__file__), "--read", items[0],
                         str(desk.width - 10), "15"], check=False, timeout=120)
        print(done.stdout, done.stderr)
        if done.returncode != 0:
            with open(err, errors="replace") as f:
                print("vesk's stderr:", f.read())
            print("FAILED: the reading as the session's user")
            return 1
    print("sway screen reader: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
