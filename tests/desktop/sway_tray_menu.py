#!/usr/bin/env python3
"""The menu a StatusNotifierItem host shows in place of Vesk's own, on a headless
sway with waybar's tray, driven over D-Bus on the real item as a host drives it.

The item's Menu names a com.canonical.dbusmenu object. Its layout holds "Add
Bookmark", the first 25 of 30 file bookmarks in title order with their icons,
"More Bookmarks…" and the fixed rows below. A bookmark added to the data file from outside shows in
the next layout, with a LayoutUpdated signal and a new revision. A click on a
bookmark, sent with the id of a layout fetched before that change, opens its
file (a recorder is the default application); "More Bookmarks…" opens Vesk's own
menu; "Quit" ends Vesk, and plistlib reads the counted use and the added
bookmark back."""

import datetime
import json
import os
import plistlib
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sway_session import DesktopError, SwaySession  # noqa: E402
from open_bookmarks import install_recorder, opened  # noqa: E402
import vesk_desktop  # noqa: E402

IFACE = "com.canonical.dbusmenu"
MENU_TITLE = "^Vesk menu$"


def expect(failures, what, got, wanted):
    if got == wanted:
        print("%s: ok" % what)
    else:
        print("%s: got %r, wanted %r" % (what, got, wanted))
        failures.append(what)


def busctl(desk, *args):
    out = desk.run(["busctl", "--user", "--json=short"] + list(args), check=False)
    if out.returncode != 0:
        raise DesktopError("busctl %s: %s" % (" ".join(args), out.stderr.strip()))
    return json.loads(out.stdout)["data"] if out.stdout.strip() else None


def layout(desk, service, path):
    """(revision, [(id, properties), ...]) of the menu's top level."""
    revision, root = busctl(desk, "call", "--", service, path, IFACE, "GetLayout", "iias", "0",
                            "-1", "0")
    rows = []
    for child in root[2]:
        ident, props, _ = child["data"]
        rows.append((ident, {k: v["data"] for k, v in props.items()}))
    return revision, rows


def shown(rows):
    """What a host draws for each row: its label, "-" for a separator."""
    return ["-" if p.get("type") == "separator" else p.get("label") for _, p in rows]


def id_of(rows, label):
    return next(i for i, p in rows if p.get("label") == label)


def click(desk, service, path, ident):
    desk.run(["busctl", "--user", "call", service, path, IFACE, "Event", "isvu", str(ident),
              "clicked", "s", "", "0"])


def main():
    args = vesk_desktop.parse_args()
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.vesk)))
    failures = []
    with SwaySession(build) as desk:
        err = os.path.join(desk.dir, "vesk.stderr")
        try:
            docs = os.path.join(desk.env["HOME"], "docs")
            os.makedirs(docs)
            start = datetime.datetime(2011, 3, 5, 17, 4, 9)
            marks = []
            for i in range(1, 31):
                path = os.path.join(docs, "note_%02d.txt" % i)
                with open(path, "w") as f:
                    f.write("x\n")
                marks.append({"type": "file", "path": path, "title": "note_%02d.txt" % i,
                              "counter": 0, "date": start, "ID": i})
            vesk_desktop.write_plist(desk, marks)
            vesk_desktop.write_settings(desk, "[General]\nsorting=0\n")
            log = install_recorder(desk)
            desk.give(desk.env["HOME"])
            desk.give(desk.dir)
            vesk = vesk_desktop.start_vesk(desk, desk.bin("vesk"), err)
            item = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item")[0]
            service, _, item_path = item.partition("/")
            menu_path = busctl(desk, "get-property", service, "/" + item_path,
                               "org.kde.StatusNotifierItem", "Menu")
            expect(failures, "the item's Menu names the exported menu", menu_path, "/MenuBar")

            revision, rows = layout(desk, service, menu_path)
            titles = ["note__%02d.txt" % i for i in range(1, 26)]
            expect(failures, "the layout: fixed rows, the first 25 bookmarks, More", shown(rows),
                   ["Add Bookmark", "-"] + titles +
                   ["More Bookmarks…", "-", "remove bookmark after launch", "Preferences",
                    "Quit"])
            third = id_of(rows, "note__03.txt")
            expect(failures, "every bookmark row has its file's icon (PNG)",
                   all(p.get("icon-data", [])[:4] == [0x89, 0x50, 0x4E, 0x47]
                       for _, p in rows[2:27]), True)

            # A change from outside: the host is told, and the next layout shows it.
            monitor = desk.popen(["dbus-monitor", "--session",
                                  "type='signal',interface='%s',member='LayoutUpdated'" % IFACE],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            # Its first line (the bus naming it) says it listens.
            monitor.stdout.readline()
            path = os.path.join(docs, "aaa_first.txt")
            with open(path, "w") as f:
                f.write("x\n")
            data = vesk_desktop.data_file(desk)
            with open(data + ".new", "wb") as f:
                plistlib.dump(marks + [{"type": "file", "path": path, "title": "aaa_first.txt",
                                        "counter": 0, "date": start, "ID": 31}], f)
            desk.give(desk.env["HOME"])
            os.replace(data + ".new", data)
            line = ""
            while "LayoutUpdated" not in line:
                line = monitor.stdout.readline()
                if not line:
                    raise DesktopError("dbus-monitor ended before a LayoutUpdated")
            print("told:", line.strip())
            revision2, rows2 = layout(desk, service, menu_path)
            expect(failures, "a new revision", revision2 > revision, True)
            expect(failures, "the added bookmark comes first, 25 still shown",
                   shown(rows2)[2:28], ["aaa__first.txt"] + titles[:24] + ["More Bookmarks…"])
            expect(failures, "a bookmark keeps its id", id_of(rows2, "note__03.txt"), third)

            # Clicked with the id from before the change: its file opens.
            click(desk, service, menu_path, third)
            desk.wait_until(lambda: opened(log), timeout=20, what="the recorder")
            expect(failures, "the clicked bookmark opened", opened(log),
                   [os.path.join(docs, "note_03.txt")])

            click(desk, service, menu_path, id_of(rows2, "More Bookmarks…"))
            desk.wait_until(lambda: any(v["focused"] for v in desk.find_views(title=MENU_TITLE)),
                            timeout=20, what="Vesk's own menu, focused")
            print("More Bookmarks… opened Vesk's own menu: ok")
            time.sleep(0.5)  # drawn a moment after sway shows it
            desk.screenshot(os.path.join(args.artefacts, "sway-tray-more.png"))
            desk.type_keys("Escape")
            desk.wait_until(lambda: not desk.find_views(title=MENU_TITLE), what="menu closed")

            click(desk, service, menu_path, id_of(rows2, "Quit"))
            expect(failures, "Quit ends Vesk", vesk.wait(30), 0)
            with open(vesk_desktop.data_file(desk), "rb") as f:
                saved = {b["ID"]: b for b in plistlib.load(f)}
            expect(failures, "the use is counted and saved", saved[3]["counter"], 1)
            expect(failures, "the added bookmark is saved", saved.get(31, {}).get("title"),
                   "aaa_first.txt")
        finally:
            if os.path.exists(err):
                with open(err, errors="replace") as f:
                    print("vesk's stderr:", f.read())
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("tray host's menu: passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except DesktopError as e:
        print("FAILED:", e)
        sys.exit(1)
