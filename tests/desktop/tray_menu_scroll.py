#!/usr/bin/env python3
"""With 1000 bookmarks the tray menu is one column that fits the screen; the
keyboard scrolls it to the last bookmark and chooses that one; typing filters
the rows; Shift+Super on a scrolled menu shows the delete rows of the rows in
view. What the menu shows and chooses is read from its debug log
(QT_LOGGING_RULES vesk.menu.debug), which names each row by action and tag."""

import datetime
import os
import re
import sys

from vesk_desktop import (DesktopError, DesktopSession, geometry, many, open_menu,
                          parse_args, start_vesk, tray_icon, tray_panel, write_plist)

VIEW = re.compile(r'view filter="(.*)" top=(\d+) of (\d+) height=(\d+) rows=(.*)$')


class MenuLog:
    """The menu's debug lines on vesk's standard error."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        with open(self.path, "rb") as f:
            return f.read().decode("utf-8", "replace").splitlines()

    def views(self):
        out = []
        for line in self.lines():
            m = VIEW.search(line)
            if m:
                rows = [r for r in m.group(5).split(",") if r]
                out.append({"filter": m.group(1), "top": int(m.group(2)),
                            "count": int(m.group(3)), "rows": rows})
        return out

    def wait_view(self, desk, predicate, what, timeout=15):
        def found():
            views = self.views()
            return views[-1] if views and predicate(views[-1]) else None
        try:
            return desk.wait_until(found, timeout=timeout, interval=0.05, what=what)
        except DesktopError:
            views = self.views()
            raise DesktopError("%s; last view: %r" % (what, views[-1] if views else None))

    def chosen(self):
        return [line.split("chose ", 1)[1] for line in self.lines() if "vesk.menu: chose " in line
                or line.startswith("chose ")]


def key(desk, *names):
    desk.run(["xdotool", "key", "--clearmodifiers"] + list(names))


def reopen(desk, icon):
    # xdotool's mousemove --sync waits for a move that never comes when the pointer is
    # already on the icon: move it away first.
    desk.run(["xdotool", "mousemove", "--sync", "10", "400"])
    return open_menu(desk, icon)


def shot(desk, args, name):
    path = desk.screenshot(os.path.join(args.artefacts, name))
    print("screenshot:", path)
    return path


def bookmarks(desk):
    out = many(desk, 1000)
    start = datetime.datetime(2012, 1, 1)
    # Titles in other scripts, for the filter.
    for i, title in enumerate(["Über uns – Café Zürich", "ÜBERSICHT der Seiten",
                               "日本語のページ", "Plain über page"], start=1001):
        out.append({"type": "website", "path": "https://example.org/u/%d" % i, "title": title,
                    "counter": 1, "date": start, "ID": i, "program": "firefox"})
    return out


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        write_plist(desk, bookmarks(desk))
        # A layout with an ü key, so xdotool types it without remapping keys under Vesk.
        desk.run(["setxkbmap", "-layout", "de"])
        desk.env["QT_LOGGING_RULES"] = "vesk.menu.debug=true"
        stderr_path = os.path.join(desk.dir, "vesk.stderr")
        vesk = start_vesk(desk, args.vesk, stderr_path)
        log = MenuLog(stderr_path)
        icon = tray_icon(desk, tray_panel(desk))

        # One column that fits the 1280x800 screen, tray panel excluded.
        menu = open_menu(desk, icon)
        first = log.wait_view(desk, lambda v: v["count"] > 0, "the menu's first view")
        desk.wait_drawn(menu)
        shot(desk, args, "desktop-menu-1k.png")
        g = geometry(desk, menu)
        print("menu geometry:", g, "section rows:", first["count"], "in view:", len(first["rows"]))
        assert g["x"] >= 0 and g["y"] >= 0, g
        assert g["x"] + g["w"] <= 1280 and g["y"] + g["h"] <= 800, g
        assert g["w"] < 640, "wider than one column: %r" % g
        i = geometry(desk, icon)
        assert g["y"] >= i["y"] + i["h"] or g["y"] + g["h"] <= i["y"], ("covers the icon", g, i)
        assert first["count"] == 1000 + 4 + 1, first["count"]  # the rows and one group separator
        assert 10 < len(first["rows"]) < 60, first["rows"]

        # End: the last bookmark by title, "日本語のページ", ID 1003; Return chooses it.
        key(desk, "End")
        last = log.wait_view(desk, lambda v: v["top"] > 0, "the menu scrolled to the end")
        assert last["rows"][-1] == "open:1003", last["rows"][-5:]
        desk.wait_drawn(menu)
        shot(desk, args, "desktop-menu-1k-end.png")
        key(desk, "Return")
        desk.wait_until(lambda: log.chosen(), what="a chosen item")
        print("chosen:", log.chosen())
        assert log.chosen()[-1].startswith("open:1003 "), log.chosen()
        assert "日本語のページ" in log.chosen()[-1], log.chosen()

        # Type a filter: only the matching rows remain, the typed text above them. A window
        # in front records its keys: it gets the one typed before the menu opens, and none
        # of those typed into the menu.
        watched = os.path.join(desk.dir, "keys.txt")
        with open(watched, "wb") as out:
            desk.popen(["xev", "-name", "keywatch", "-event", "keyboard"], stdout=out)
        watch = desk.wait_for_window(name="^keywatch$")
        desk.run(["xdotool", "windowactivate", "--sync", str(watch)])
        desk.run(["xdotool", "type", "--delay", "30", "z"])
        desk.wait_until(lambda: "(keysym 0x7a, z)" in open(watched).read(), what="xev's key")
        before_menu = open(watched).read().count("KeyPress")
        menu = reopen(desk, icon)
        desk.run(["xdotool", "type", "--delay", "30", "page 0099"])
        view = log.wait_view(desk, lambda v: v["filter"] == "page 0099", "the filter typed")
        expected = ["open:%d" % i for i in range(991, 1000)]
        assert view["rows"] == expected, view["rows"]
        desk.wait_drawn(menu)
        shot(desk, args, "desktop-menu-filter.png")
        assert open(watched).read().count("KeyPress") == before_menu, "a key reached the window"
        key(desk, "Escape")
        view = log.wait_view(desk, lambda v: v["filter"] == "", "the filter cleared")
        assert view["count"] == first["count"], view
        desk.run(["xdotool", "type", "--delay", "30", "über"])
        view = log.wait_view(desk, lambda v: v["filter"].lower() == "über", "a filter typed in ü")
        assert view["rows"] == ["open:1004", "open:1001", "open:1002"], view["rows"]
        desk.wait_drawn(menu)
        shot(desk, args, "desktop-menu-filter-umlaut.png")
        key(desk, "Escape")
        log.wait_view(desk, lambda v: v["filter"] == "", "the filter cleared")
        key(desk, "Escape")
        desk.wait_until(lambda: not any(geometry(desk, w)["h"] > 40 for w in
                                        desk.find_windows(classname="^vesk$") if w != icon),
                        timeout=10, what="the menu closed by a second Escape")

        # Shift+Super on a scrolled menu: the delete rows of the rows in view.
        menu = reopen(desk, icon)
        # Each PageDown moves the selection, so each one shows: the view logged with
        # the last picture is the one the keys left. A view is logged as it is painted.
        for _ in range(3):
            shown = desk.pixels(menu)
            key(desk, "Next")
            desk.wait_drawn(menu, unlike=shown, what="the menu after PageDown")
        scrolled = log.wait_view(desk, lambda v: v["top"] > 0 and v["filter"] == "",
                                 "the menu scrolled by PageDown")
        assert scrolled["top"] > 0 and scrolled["rows"][0].startswith("open:"), scrolled
        tags = [r.split(":")[1] for r in scrolled["rows"] if r != "---"]
        desk.run(["xdotool", "keydown", "Shift_L", "Super_L"])
        try:
            deleting = log.wait_view(desk, lambda v: v["rows"] and all(
                r.startswith("deleteItem:") or r == "---" for r in v["rows"]),
                "delete rows shown")
            desk.wait_drawn(menu)
            shot(desk, args, "desktop-menu-delete-rows.png")
        finally:
            desk.run(["xdotool", "keyup", "Super_L", "Shift_L"])
        assert deleting["top"] == scrolled["top"], (deleting["top"], scrolled["top"])
        assert [r.split(":")[1] for r in deleting["rows"] if r != "---"] == tags
        back = log.wait_view(desk, lambda v: v["rows"] and v["rows"][0].startswith("open:"),
                             "bookmark rows back after the keys were let go")
        assert back["rows"] == scrolled["rows"]
        # Bare Alt and Super presses keep the menu open.
        desk.run(["xdotool", "key", "Alt_L", "Super_L", "Meta_L"])
        # A letter typed next reaches the menu's filter only if the menu is still open.
        desk.run(["xdotool", "type", "q"])
        log.wait_view(desk, lambda v: v["filter"] == "q", "the menu open after bare modifiers")
        assert menu in desk.find_windows(classname="^vesk$"), "a bare modifier closed the menu"
        key(desk, "Escape")
        log.wait_view(desk, lambda v: v["filter"] == "", "the filter cleared")
        key(desk, "Escape")

        code = desk.stop(vesk)
        print("vesk ended with", code)
    print("tray menu scroll, filter and alternates: passed")


if __name__ == "__main__":
    sys.exit(main())
