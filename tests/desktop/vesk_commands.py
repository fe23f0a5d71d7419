"""Helpers for the desktop tests of the single running Vesk and its command line:
counting Vesk's tray icons, running `vesk COMMAND` to its end, and finding
Vesk's windows by their type (menu, dialog)."""

import os
import re
import subprocess
import time

from vesk_desktop import DesktopError, geometry, is_viewable


def vesk_icons(desk, panel):
    """Every docked, mapped tray icon window of a Vesk in trayer's panel."""
    tree = desk.run(["xwininfo", "-tree", "-id", str(panel)], check=False).stdout
    found = []
    for line in tree.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) .*\("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)', line)
        if m and "vesk" in (m.group(2) + m.group(3)).lower() and int(m.group(4)) > 1:
            wid = int(m.group(1), 16)
            if is_viewable(desk, wid):
                found.append(wid)
    return found


def assert_one_icon(desk, panel, what):
    icons = vesk_icons(desk, panel)
    assert len(icons) == 1, "%s: %d tray icons of Vesk" % (what, len(icons))
    return icons[0]


def run_vesk(desk, vesk, args, env=None, timeout=60):
    """Runs vesk with args to its end; a CompletedProcess with text output."""
    return desk.run([vesk] + list(args), check=False, timeout=timeout,
                    env=env if env is not None else desk.env)


def window_type(desk, wid):
    out = desk.run(["xprop", "-id", str(wid), "_NET_WM_WINDOW_TYPE"], check=False).stdout
    m = re.search(r"_NET_WM_WINDOW_TYPE_(\w+)", out)
    return m.group(1) if m else ""


def is_override_redirect(desk, wid):
    info = desk.run(["xwininfo", "-id", str(wid)], check=False).stdout
    return re.search(r"Override Redirect State:\s+yes", info) is not None


def vesk_windows(desk, kind, exclude=()):
    """Vesk's visible windows of a kind: "MENU" (a pop-up: override-redirect, not the
    tray icon, which the caller excludes), else the end of _NET_WM_WINDOW_TYPE (DIALOG,
    NORMAL) of a managed window."""
    found = []
    for wid in desk.find_windows(classname="^vesk$") or []:
        if wid in exclude or geometry(desk, wid)["h"] <= 40:
            continue
        popup = is_override_redirect(desk, wid)
        if (kind == "MENU" and popup) or (not popup and kind in window_type(desk, wid)):
            found.append(wid)
    return found


def wait_for_vesk_window(desk, kind, exclude=(), timeout=20):
    return desk.wait_until(lambda: vesk_windows(desk, kind, exclude), timeout=timeout,
                           interval=0.1, what="a Vesk window of type " + kind)[0]


def wait_gone(desk, wid, timeout=10):
    desk.wait_until(lambda: not is_viewable(desk, wid), timeout=timeout, interval=0.1,
                    what="window %d to go" % wid)


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def wait_for_line(path, line, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if line in read_text(path).splitlines():
            return
        time.sleep(0.1)
    raise DesktopError("no line %r in %s" % (line, path))


def private_runtime_dir(desk, name):
    path = os.path.join(desk.dir, name)
    os.mkdir(path, 0o700)
    return path


def start(desk, vesk, args, stderr_path):
    err = open(stderr_path, "wb")
    try:
        return desk.popen([vesk] + list(args), stdout=subprocess.DEVNULL, stderr=err)
    finally:
        err.close()
