#!/usr/bin/env python3
"""Vesk on a headless sway with waybar's tray, natively on Wayland.

The icon is in waybar's tray; its Activate (the click) opens the menu as a
floating window just below the bar at the tray's end, inside the output, with
the keyboard: typed keys reach the menu, not the terminal in front. Shown with
50 bookmarks for the screenshot. "Add Bookmark" chosen with the keyboard, a
terminal (foot) in front, gives the unsupported-window alert. A Firefox page
on Wayland is bookmarked exactly by `vesk add` and read back with plistlib
after Quit (chosen in the menu). The shortcut recorded for "Add Bookmark" is
bound in sway and gives the same alert; one that sway's configuration binds
already is told as taken."""

import argparse
import os
import plistlib
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sway_session import DesktopError, SwaySession  # noqa: E402
from capture_desktop import PAGE_TITLE, install_browser_launchers, serve_page  # noqa: E402
import vesk_desktop  # noqa: E402

MENU_TITLE = "^Vesk menu$"
# Qt names Vesk's windows after its desktop entry.
VESK_APP_ID = r"^io\.github\.vesk\.Vesk$"


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True, help="the vesk executable of the build")
    parser.add_argument("--artefacts", required=True, help="folder for screenshots")
    args = parser.parse_args()
    os.makedirs(args.artefacts, exist_ok=True)
    return args


def expect(failures, what, got, wanted):
    if got == wanted:
        print("%s: ok" % what)
    else:
        print("%s: got %r, wanted %r" % (what, got, wanted))
        failures.append(what)


def open_menu(desk, item):
    """Activates the item; the menu once sway has it focused and it has stopped moving."""
    desk.activate_tray_item(item, desk.width - 10, 15)
    desk.wait_for_view(title=MENU_TITLE, timeout=20)
    last = None
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        time.sleep(0.2)
        views = desk.find_views(title=MENU_TITLE)
        if views and views[0]["focused"] and last and views[0]["rect"] == last["rect"]:
            return views[0]
        last = views[0] if views else None
    raise DesktopError("the menu did not settle focused: %r" % last)


def menu_gone(desk):
    desk.wait_until(lambda: not desk.find_views(title=MENU_TITLE), timeout=10,
                    what="the menu closed")


def focused_app(desk):
    v = desk.focused_view()
    return v and (v.get("app_id"), v.get("name"))


def main():
    args = parse_args()
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.vesk)))
    failures = []
    # Ctrl+Alt+T is sway's own here, so the menu's shortcut cannot have it.
    with SwaySession(build, config="bindsym Ctrl+Alt+t exec true\n") as desk:
        err = os.path.join(desk.dir, "vesk.stderr")
        try:
            vesk_desktop.write_plist(desk, vesk_desktop.many(desk, 50))
            vesk_desktop.write_settings(desk, "[General]\nVeskShortcut=Ctrl+Alt+B\n"
                                        "ShortcutShowMenu=Ctrl+Alt+T\n")
            desk.give(desk.env["HOME"])
            typed = os.path.join(desk.env["HOME"], "typed")
            # The terminal keeps every byte it is given, at once.
            desk.popen(["foot", "-a", "vesk-test-term", "-T", "a terminal", "sh", "-c",
                        "stty raw -echo; exec cat > '%s'" % typed],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            desk.wait_until(lambda: (desk.focused_view() or {}).get("app_id") == "vesk-test-term"
                            and os.path.exists(typed), what="the terminal in front")
            with open(err, "wb") as f:
                vesk = desk.popen([desk.bin("vesk")], stdout=subprocess.DEVNULL, stderr=f)
            items = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item in the tray")
            expect(failures, "one item in waybar's tray", len(items), 1)
            time.sleep(1)  # the launch lists every bookmark first

            # The menu: floating, just below the bar at its right end, focused.
            menu = open_menu(desk, items[0])
            area = desk.usable_area()
            r = menu["rect"]
            print("menu at", r, "usable area", area)
            expect(failures, "the menu floats (not tiled)", menu["floating"], True)
            expect(failures, "sway draws no border round the menu", menu.get("border") in ("none", "csd"),
                   True)
            expect(failures, "the menu's top is the bar's bottom edge", r["y"], area[1])
            expect(failures, "the menu's right is the tray's end", r["x"] + r["width"], desk.width)
            expect(failures, "the menu is inside the output",
                   r["x"] >= 0 and r["y"] + r["height"] <= desk.height and r["height"] > 200, True)
            # One virtual keyboard for the whole sequence (sway takes the focus off the menu
            # when one goes away): typed, the keys filter the rows; Escape closes the menu.
            keys = desk.popen(desk.WTYPE + ["Page 0004", "-s", "1500", "-k", "Escape"])
            time.sleep(1)
            desk.screenshot(os.path.join(args.artefacts, "sway-menu-filtered.png"))
            keys.wait(10)
            menu_gone(desk)
            expect(failures, "typed keys reached the menu, not the terminal",
                   open(typed, "rb").read(), b"")
            expect(failures, "the terminal is in front again", focused_app(desk),
                   ("vesk-test-term", "a terminal"))

            menu = open_menu(desk, items[0])
            time.sleep(0.5)
            print("screenshot:", desk.screenshot(os.path.join(args.artefacts, "sway-menu-50.png")))
            # "Add Bookmark" with the terminal in front: the alert.
            desk.type_keys("Down", "Return")
            alert = desk.wait_until(
                lambda: next((v for v in desk.find_views(app_id=VESK_APP_ID)
                              if v["name"] != "Vesk menu" and v.get("focused")), None),
                what="the alert in front")
            time.sleep(0.5)
            print("screenshot:", desk.screenshot(os.path.join(args.artefacts,
                                                              "sway-unsupported-alert.png")))
            desk.type_keys("Return")
            desk.wait_until(lambda: not desk.find_views(pid=alert["pid"], title="^%s$" % alert["name"]),
                            what="the alert closed")
            # The shortcut, bound in sway: the same alert.
            desk.run(desk.WTYPE + ["-M", "ctrl", "-M", "alt", "-k", "b", "-m", "alt",
                                   "-m", "ctrl"])
            alert = desk.wait_until(
                lambda: next((v for v in desk.find_views(app_id=VESK_APP_ID)
                              if v["name"] != "Vesk menu" and v.get("focused")), None),
                what="the alert in front after the shortcut")
            print("the shortcut bound in sway gives the alert: ok")
            desk.type_keys("Return")
            desk.wait_until(lambda: not desk.find_views(pid=alert["pid"],
                                                        title="^%s$" % alert["name"]),
                            what="the alert closed")
            with open(err, errors="replace") as f:
                told = f.read()
            expect(failures, "sway's own Ctrl+Alt+T is told as taken",
                   "Ctrl+Alt+T (ShortcutShowMenu) is already used by another application" in told,
                   True)
            # The check above can fail: the terminal takes keys when it is in front.
            desk.type_text("x")
            desk.wait_until(lambda: open(typed, "rb").read() == b"x", what="a key in the terminal")

            # A Firefox page natively on Wayland, captured by `vesk add`.
            install_browser_launchers(desk)
            desk.give(desk.dir + "/profiles")
            desk.give(desk.dir + "/bin")
            url = serve_page(desk)
            desk.popen(["firefox-esr", url], env=dict(desk.env, MOZ_ENABLE_WAYLAND="1"),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            page = desk.wait_for_view(app_id="^firefox", title="^" + PAGE_TITLE[:8], timeout=90)
            expect(failures, "Firefox runs natively on Wayland", page.get("shell"), "xdg_shell")
            desk.wait_until(lambda: (desk.focused_view() or {}).get("id") == page["id"],
                            what="Firefox in front")
            time.sleep(1)
            done = desk.run([desk.bin("vesk"), "add"], check=False, timeout=60)
            print("vesk add:", done.returncode, done.stdout, done.stderr)

            # Quit, chosen in the menu (its last row), saves the list.
            open_menu(desk, items[0])
            desk.type_keys("Up", "Return")
            code = vesk.wait(30)
            expect(failures, "Quit ends Vesk", code, 0)
            with open(vesk_desktop.data_file(desk), "rb") as f:
                saved = plistlib.load(f)
            added = [b for b in saved if b["type"] == "website" and b.get("program") == "firefox"]
            expect(failures, "the Firefox page, bookmarked exactly (plistlib)",
                   [(b["title"], b["path"]) for b in added], [(PAGE_TITLE, url)])
        finally:
            if os.path.exists(err):
                with open(err, errors="replace") as f:
                    print("vesk's stderr:", f.read())
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("sway desktop: passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except DesktopError as e:
        print("FAILED:", e)
        sys.exit(1)
