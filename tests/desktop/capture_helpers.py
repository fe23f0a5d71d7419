"""Helpers for the capture tests: "Add Bookmark" chosen in Vesk's real tray
menu, the menu's bookmark rows in their order, a desktop entry that records
what `gio open` was asked to open, and script resources run through the real
script runner."""

import os
import plistlib
import time

from vesk_desktop import DesktopError, close_menu, data_file, is_viewable, open_menu


START = time.monotonic()


def step(text):
    """One progress line with the seconds since the test began."""
    print("[%6.1f s] %s" % (time.monotonic() - START, text), flush=True)


def key(desk, *keys):
    desk.run(["xdotool", "key", "--clearmodifiers"] + list(keys))


def activate(desk, wid):
    desk.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
    desk.wait_until(lambda: desk.active_window() == wid, timeout=10,
                    what="window %d in front" % wid)


def choose_row(desk, icon, index):
    """Opens the tray menu and chooses its index-th enabled row (0: "Add Bookmark")
    with the keyboard; the application in front stays in front."""
    menu = open_menu(desk, icon, timeout=60)
    step("menu open, choosing row %d" % index)
    key(desk, *(["Down"] * (index + 1) + ["Return"]))
    desk.wait_until(lambda: not is_viewable(desk, menu), timeout=10, what="the menu closed")
    step("menu closed")


def add_bookmark(desk, icon):
    choose_row(desk, icon, 0)


def menu_screenshot(desk, icon, path):
    """Opens the menu once Vesk is free again (a capture blocks its loop), takes
    the screenshot and closes the menu."""
    menu = open_menu(desk, icon, timeout=60)
    step("menu open again")
    desk.screenshot(path)
    print("screenshot:", path)
    close_menu(desk, menu)


def and_drawn(desk, wid, *xdotool):
    """Runs one xdotool command (keys, a click) on an application's window and waits
    until the window shows its effect: another picture, drawn to the end."""
    before = desk.pixels(wid)
    desk.run(["xdotool"] + list(xdotool))
    desk.wait_drawn(wid, unlike=before, what="window %d to show %r" % (wid, xdotool))


def menu_order(bookmarks):
    """The bookmarks as the menu lists them by default: grouped by kind, then by title."""
    return sorted(bookmarks, key=lambda b: (b["type"].casefold(), b["title"].casefold()))


def read_data(desk):
    with open(data_file(desk), "rb") as f:
        return plistlib.load(f)


def run_script(desk, probe, name, *pairs):
    """Runs a script resource as an opening does, values escaped; (failed, output)."""
    done = desk.run([probe, "run", name] + list(pairs), check=False, timeout=60)
    if done.returncode not in (0, 3):
        raise DesktopError("probe failed: %r" % done)
    return done.returncode == 3, done.stdout


def record_opens(desk, mime_types):
    """Makes a desktop entry the default application for these types; returns
    the file in which it records each path it is asked to open."""
    log = os.path.join(desk.dir, "opened.log")
    tool = os.path.join(desk.dir, "record-open")
    with open(tool, "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\" >> '%s'; done\n" % log)
    os.chmod(tool, 0o755)
    apps = os.path.join(desk.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "vesk-record-open.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Record open\nExec=%s %%f\n"
                "MimeType=%s;\nNoDisplay=true\n" % (tool, ";".join(mime_types)))
    with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n")
        for t in mime_types:
            f.write("%s=vesk-record-open.desktop\n" % t)
    return log


def window_names(desk, pattern):
    out = []
    for wid in desk.find_windows(class_=pattern) or []:
        out.append(desk.run(["xdotool", "getwindowname", str(wid)], check=False).stdout.strip())
    return out


