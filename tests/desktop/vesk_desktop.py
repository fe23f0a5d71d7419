"""Helpers shared by Vesk's desktop tests: the plistlib data file, the settings
file, starting Vesk in a DesktopSession and finding its tray icon and menu.

The data file is written by Python's plistlib, a plist writer independent of
Vesk's own codec, so a test that reads it back with plistlib checks both ways.
"""

import argparse
import datetime
import os
import plistlib
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import DesktopError, DesktopSession  # noqa: E402,F401

# 63 UTF-16 units; the emoji counts two, so code points and units differ.
LONG_TITLE = "Quarterly figures for the board \U0001F4CA, the second draft, final.pdf"
assert len(LONG_TITLE.encode("utf-16-le")) // 2 == 63, len(LONG_TITLE.encode("utf-16-le"))

MISSING_FILE_ID = 2


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True, help="the vesk executable")
    parser.add_argument("--artefacts", required=True, help="folder for screenshots")
    args = parser.parse_args()
    if not os.access(args.vesk, os.X_OK):
        sys.exit("no vesk executable at " + args.vesk)
    os.makedirs(args.artefacts, exist_ok=True)
    return args


def data_file(desk):
    return os.path.join(desk.env["XDG_DATA_HOME"], "Vesk", "data.plist")


def write_settings(desk, text):
    folder = os.path.join(desk.env["XDG_CONFIG_HOME"], "Vesk")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Vesk.conf"), "w", encoding="utf-8") as f:
        f.write(text)


def write_plist(desk, bookmarks):
    path = data_file(desk)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        plistlib.dump(bookmarks, f, fmt=plistlib.FMT_XML, sort_keys=False)
    with open(path, "rb") as f:
        return f.read()


def every_kind(desk):
    """One Bookmark of every kind, with real files for the kinds that need them,
    a "file" whose path is missing and a "file" with a 63-unit title."""
    home = desk.env["HOME"]
    docs = os.path.join(home, "docs")
    os.makedirs(os.path.join(docs, "Projects"), exist_ok=True)
    os.makedirs(os.path.join(docs, "Tool.app"), exist_ok=True)
    for name in ("report.txt", LONG_TITLE):
        with open(os.path.join(docs, name), "w", encoding="utf-8") as f:
            f.write("x\n")

    def when(day):
        return datetime.datetime(2011, 3, day, 17, 4, 9)

    def mark(ident, kind, title, path, counter, day, **more):
        b = {"type": kind, "path": path, "title": title, "counter": counter,
             "date": when(day), "ID": ident}
        b.update(more)
        return b

    return [
        mark(1, "file", "report.txt", os.path.join(docs, "report.txt"), 2, 1),
        mark(MISSING_FILE_ID, "file", "old-notes.txt", os.path.join(home, "gone", "old-notes.txt"),
             0, 2),
        mark(3, "folder", "Projects", os.path.join(docs, "Projects") + "/", 1, 3),
        mark(4, "app", "Tool", os.path.join(docs, "Tool.app"), 0, 4),
        mark(5, "website", "Example Domain", "https://example.org/", 0, 5, program="safari"),
        mark(6, "website", "Results for plist & XML <tags>", "https://example.org/?q=a&b=<c>",
             3, 6, program="chrome"),
        # Values of kinds Vesk does not use must come back as they were.
        mark(7, "website", "A page seen in another browser", "https://example.net/", 1, 7,
             program="firefox", rating=4.5, pinned=True, blob=b"\x00\x01\xfe"),
        mark(8, "website", "Plain web page", "https://example.com/", 0, 8),
        mark(9, "vCard", "Ada Lovelace", "card:4A1F-0001:ABPerson", 0, 9),
        mark(10, "iTunes", "Track 42 (Some Artist)", "track:0042", 5, 10),
        mark(11, "mail", "Re: Meeting (Grace Hopper)", "<meeting-42@example.org>", 0, 11,
             mailbox="INBOX", mailserver="UNKNOWNX", mailpath="/var/mail/INBOX"),
        mark(12, "file", LONG_TITLE, os.path.join(docs, LONG_TITLE), 0, 12),
        mark(13, "app", "Gone App", os.path.join(home, "gone", "Gone.app"), 0, 13),
    ]


def many(desk, count):
    """count Bookmarks, every tenth a "file" whose path is missing."""
    gone = os.path.join(desk.env["HOME"], "gone")
    start = datetime.datetime(2011, 3, 5, 17, 4, 9)
    out = []
    for i in range(1, count + 1):
        b = {"type": "website", "path": "https://example.org/page/%d?a=1&b=2" % i,
             "title": "Page %05d <about> plists & things" % i, "counter": i % 7,
             "date": start + datetime.timedelta(minutes=i), "ID": i, "program": "chrome"}
        if i % 10 == 0:
            b.update(type="file", path=os.path.join(gone, "file-%d.txt" % i),
                     title="file-%d.txt" % i)
            del b["program"]
        out.append(b)
    return out


def typed(value):
    """A value with the exact type of every part, so 1 and True or "1" differ."""
    if isinstance(value, dict):
        return {k: typed(v) for k, v in value.items()}
    if isinstance(value, list):
        return [typed(v) for v in value]
    return (type(value).__name__, value)


def by_id(bookmarks):
    return {b["ID"]: typed(b) for b in bookmarks}


def start_vesk(desk, vesk, stderr_path):
    err = open(stderr_path, "wb")
    try:
        return desk.popen([vesk], stdout=subprocess.DEVNULL, stderr=err)
    finally:
        err.close()


def tray_panel(desk):
    return desk.wait_for_window(classname="^panel$", class_="^trayer$", visible=False)


def tray_icon(desk, panel, timeout=60):
    """The window of Vesk's icon that trayer embedded, once it is mapped."""
    def find():
        tree = desk.run(["xwininfo", "-tree", "-id", str(panel)], check=False).stdout
        for line in tree.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) .*\("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)', line)
            if m and "vesk" in (m.group(2) + m.group(3)).lower():
                wid = int(m.group(1), 16)
                if int(m.group(4)) > 1 and is_viewable(desk, wid):
                    return wid
        return None
    # Painted only once Vesk runs its event loop: a click before that has no menu to open.
    # A tray that comes late may see Qt put a second icon window in place of the first,
    # which then never draws: the icon is looked for again until the embedded one is.
    deadline = time.monotonic() + timeout
    while True:
        icon = desk.wait_until(find, timeout=max(1, deadline - time.monotonic()), interval=0.1,
                               what="Vesk's tray icon")
        try:
            desk.wait_drawn(icon, timeout=min(10, max(1, deadline - time.monotonic())),
                            what="Vesk's tray icon drawn")
        except DesktopError:
            if time.monotonic() > deadline:
                raise
            continue
        if find() == icon:
            return icon


def is_viewable(desk, wid):
    info = desk.run(["xwininfo", "-id", str(wid)], check=False).stdout
    return "IsViewable" in info


def geometry(desk, wid):
    info = desk.run(["xwininfo", "-id", str(wid)], check=False).stdout
    values = {}
    for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                      ("w", "Width"), ("h", "Height")):
        m = re.search(name + r":\s+(-?\d+)", info)
        if not m:
            raise DesktopError("no geometry for window %d" % wid)
        values[key] = int(m.group(1))
    return values


def click_window(desk, wid, button=1):
    g = geometry(desk, wid)
    # Not "mousemove --sync": with the pointer already there it waits about 15 s for a
    # move that never comes. The server takes the move and the click in order anyway.
    desk.run(["xdotool", "mousemove", str(g["x"] + g["w"] // 2),
              str(g["y"] + g["h"] // 2), "click", str(button)])


def menu_window(desk, exclude=()):
    """Vesk's shown menu window, if any: the one taller than a tray icon."""
    for wid in desk.find_windows(classname="^vesk$") or []:
        if wid not in exclude and geometry(desk, wid)["h"] > 40:
            return wid
    return None


def open_menu(desk, icon, timeout=30, exclude=()):
    """Clicks the tray icon once; returns the menu's window once it is drawn."""
    click_window(desk, icon)
    menu = desk.wait_until(lambda: menu_window(desk, (icon,) + tuple(exclude)),
                           timeout=timeout, what="Vesk's menu after a click on its icon")
    # Drawn once the event that showed it is done, so it holds the keyboard too.
    desk.wait_drawn(menu, what="Vesk's menu drawn")
    return menu


def close_menu(desk, menu):
    desk.run(["xdotool", "key", "--clearmodifiers", "Escape"])
    desk.wait_until(lambda: not is_viewable(desk, menu), timeout=10, what="the menu closed")


def wait_exit(proc, timeout):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        raise DesktopError("vesk did not end within %d s" % timeout)


def terminate(proc, timeout=60):
    proc.send_signal(signal.SIGTERM)
    return wait_exit(proc, timeout)
