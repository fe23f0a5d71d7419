#!/usr/bin/env python3
"""What a screen reader gets of Vesk over the accessibility bus (AT-SPI), read with
pyatspi as Orca reads it: the open tray menu as a popup menu whose items are its
rows in order (the missing file's row disabled, separators between the groups),
Down announced as a focus move, a typed filter leaving the matching rows, and the
shortcut recorders in Preferences named after their labels."""

import os
import sys
import time

from vesk_desktop import (DesktopSession, close_menu, open_menu, parse_args, start_vesk, tray_icon,
                          tray_panel, write_plist, write_settings)

ADD, REMOVE_AFTER, PREFS, QUIT = ("Add Bookmark", "remove bookmark after launch", "Preferences",
                                  "Quit")
# Sorted by title, not grouped; the missing file sorts last.
TITLES = ["Alpha page", "Beta page", "Delta page", "Epsilon page", "Gone notes.txt"]
GONE = "Gone notes.txt"
RECORDER_LABELS = ["Add a bookmark:", "Show the menu:", "Open the preferences:"]


def bookmarks(desk):
    out = []
    for i, title in enumerate(TITLES, start=1):
        b = {"type": "website", "path": "https://example.org/%d" % i, "title": title,
             "counter": i % 2, "ID": i}
        if title == GONE:
            b.update(type="file", path=os.path.join(desk.env["HOME"], "gone", "notes.txt"))
        out.append(b)
    return out


class Reader:
    """pyatspi on the session's accessibility bus, with the focus events seen."""

    def __init__(self, env):
        # libatspi finds the bus through the session bus (and the X display, on X11).
        for key in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY"):
            if key in env:
                os.environ[key] = env[key]
        try:
            import pyatspi
        except ImportError:
            # Debian's package, under a Python 3 of another install (pyenv, say).
            sys.path.append("/usr/lib/python3/dist-packages")
            import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.focused = []
        self.shown = []
        pyatspi.Registry.registerEventListener(self._event, "object:state-changed:focused",
                                                "object:state-changed:showing")

    def _event(self, event):
        if event.detail1 != 1:
            return
        if event.type.endswith("focused"):
            self.focused.append(event.source.name)
        elif event.source.getRole() == self.pyatspi.ROLE_POPUP_MENU:
            self.shown.append(event.source)

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while self.context.iteration(False):
                pass
            time.sleep(0.02)

    def wait_focus(self, name, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if name in self.focused:
                return
            self.pump(0.1)
        raise AssertionError("no focus event for %r; seen %r" % (name, self.focused))

    def app(self, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            desktop = self.pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and "vesk" in (app.name or "").lower():
                    return app
            time.sleep(0.2)
        raise AssertionError("Vesk is not on the accessibility bus")

    def find(self, root, predicate, depth=12):
        found = []
        if root is None or depth < 0:
            return found
        if predicate(root):
            found.append(root)
        for child in root:
            found += self.find(child, predicate, depth - 1)
        return found

    def menu(self, timeout=10):
        """The popup menu announced as shown. Qt leaves popups out of the application's
        children, as for any menu: a reader meets them by their events."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.shown:
                return self.shown[-1]
            self.pump(0.1)
        raise AssertionError("no popup menu shown on the accessibility bus")

    def rows(self, menu):
        """The menu's children as (role, name, state set), the cache dropped first."""
        menu.clearCache()
        out = []
        for child in menu:
            out.append((child.getRole(), child.name, child.getState()))
        return out


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        write_plist(desk, bookmarks(desk))
        write_settings(desk, "[General]\ngrouped=false\nsorting=0\n")
        # The session's accessibility bus, and Qt's bridge on it without a desktop asking.
        desk.popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        desk.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        reader = Reader(desk.env)
        stderr_path = os.path.join(desk.dir, "vesk.stderr")
        start_vesk(desk, args.vesk, stderr_path)
        icon = tray_icon(desk, tray_panel(desk))
        reader.app()
        pa = reader.pyatspi
        items = (pa.ROLE_MENU_ITEM, pa.ROLE_CHECK_MENU_ITEM)

        window = open_menu(desk, icon)
        menu = reader.menu()
        assert "vesk" in menu.getApplication().name.lower()
        rows = reader.rows(menu)
        print("menu rows:", [(pa.Atspi.Role.get_name(r), n) for r, n, _ in rows])
        named = [n for r, n, _ in rows if r in items]
        assert named == [ADD] + TITLES + [REMOVE_AFTER, PREFS, QUIT], named
        kinds = ["sep" if r == pa.ROLE_SEPARATOR else n for r, n, _ in rows]
        assert kinds == [ADD, "sep"] + TITLES + ["sep", REMOVE_AFTER, PREFS, QUIT], kinds
        states = {n: s for r, n, s in rows if r in items}
        assert not states[GONE].contains(pa.STATE_ENABLED), "the missing file's row is enabled"
        assert states["Beta page"].contains(pa.STATE_ENABLED)
        assert not states[REMOVE_AFTER].contains(pa.STATE_CHECKED), "removal is off yet checked"
        # Alpha was opened once, Beta never: only Beta carries the unread mark.
        marks = [c.description for c in menu if c.name in ("Alpha page", "Beta page")]
        assert marks == ["", "unread"], marks

        # Down from nothing selected: "Add Bookmark", then the first bookmark.
        reader.pump(0.5)
        desk.run(["xdotool", "key", "--clearmodifiers", "Down"])
        reader.wait_focus(ADD)
        desk.run(["xdotool", "key", "--clearmodifiers", "Down"])
        reader.wait_focus(TITLES[0])
        assert reader.focused[-1] == TITLES[0], reader.focused
        focused = [n for r, n, s in reader.rows(menu) if s.contains(pa.STATE_FOCUSED)]
        assert focused == [TITLES[0]], focused

        # "ta" matches two titles; the fixed rows stay, and the first match takes the focus.
        desk.run(["xdotool", "type", "--delay", "50", "ta"])
        end = time.monotonic() + 10
        while True:
            kinds = ["sep" if r == pa.ROLE_SEPARATOR else n for r, n, _ in reader.rows(menu)]
            if kinds == [ADD, "sep", "Beta page", "Delta page", "sep", REMOVE_AFTER, PREFS,
                         QUIT] or time.monotonic() > end:
                break
            time.sleep(0.2)
        assert kinds == [ADD, "sep", "Beta page", "Delta page", "sep", REMOVE_AFTER, PREFS,
                         QUIT], kinds
        reader.wait_focus("Beta page")
        menu.clearCache()
        assert "ta" in menu.description and "2" in menu.description, menu.description

        # Escape clears the filter, a second one closes the menu; opened anew, Up twice
        # wraps to "Preferences".
        desk.run(["xdotool", "key", "--clearmodifiers", "Escape"])
        close_menu(desk, window)
        open_menu(desk, icon)
        for key in ("Up", "Up", "Return"):
            desk.run(["xdotool", "key", "--clearmodifiers", key])
        desk.wait_for_window(name="^Vesk Preferences$", timeout=20)
        end = time.monotonic() + 20
        while True:
            app = reader.app()
            app.clearCache()
            texts = reader.find(app, lambda a: a.getRole() == pa.ROLE_TEXT, depth=14)
            names = [t.name for t in texts]
            if all(label in names for label in RECORDER_LABELS) or time.monotonic() > end:
                break
            time.sleep(0.3)
        print("text fields:", names)
        for label in RECORDER_LABELS + ["Data file:"]:
            assert label in names, "no text field named %r: %r" % (label, names)
        # The backups label tells how many there are.
        assert any(n.startswith("Backups") for n in names), names
    print("screen reader: passed")


if __name__ == "__main__":
    sys.exit(main())
