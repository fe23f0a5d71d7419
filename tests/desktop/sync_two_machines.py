#!/usr/bin/env python3
"""Two Vesks, each on its own desktop with its own home, whose data folders are
one folder synced by two real Syncthing instances on 127.0.0.1 (no discovery,
relays or NAT traversal: static addresses). A's data file reaches B first. Then,
with the sync running: a bookmark deleted on A, one renamed on B in the table,
a capture on both at the same moment (they take the same ID); then a bookmark
opened on each. Within 60 s after the last change both data files hold
the same list: nothing lost, no duplicate, IDs distinct, no conflict copy left,
and both menus show it. Last, a conflict copy made on purpose is merged and
removed on both.
"""

import datetime
import os
import plistlib
import shutil
import socket
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

from capture_helpers import activate, key, record_opens, step
from open_bookmarks import choose_row
from screen_reading import crop, ocr
from vesk_desktop import (DesktopError, DesktopSession, close_menu, data_file, geometry,
                          open_menu, parse_args, start_vesk, terminate, tray_icon, tray_panel,
                          write_settings)

SETTLE_S = 60
SEED = ["alpha.txt", "bravo.txt", "charlie.txt", "delta.txt"]
RENAMED = "Alpha Renamed.txt"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_list(desk):
    try:
        with open(data_file(desk), "rb") as f:
            return plistlib.load(f)
    except (FileNotFoundError, plistlib.InvalidFileException):
        return None


def titles(bookmarks):
    return sorted(b.get("title") for b in bookmarks or [])


def conflict_copies(desk):
    folder = os.path.dirname(data_file(desk))
    return sorted(n for n in os.listdir(folder) if ".sync-conflict-" in n)


def as_set(bookmarks):
    """A list as its records, whatever the order of the list or of their keys."""
    return sorted(tuple(sorted((k, repr(v)) for k, v in b.items())) for b in bookmarks or [])


class Syncthing:
    """One instance with its own home, listening on 127.0.0.1 only, GUI off."""

    def __init__(self, desk, name):
        self.desk = desk
        self.home = os.path.join(desk.dir, "syncthing-" + name)
        self.port = free_port()
        desk.run(["syncthing", "generate", "--home=" + self.home, "--no-default-folder"],
                 timeout=60)
        self.id = desk.run(["syncthing", "--home=" + self.home, "--device-id"]).stdout.strip()
        self.proc = None

    def configure(self, peer, folder):
        path = os.path.join(self.home, "config.xml")
        tree = ET.parse(path)
        root = tree.getroot()
        gui = root.find("gui")
        gui.set("enabled", "false")
        options = root.find("options")
        for tag, value in (("listenAddress", "tcp://127.0.0.1:%d" % self.port),
                           ("globalAnnounceEnabled", "false"),
                           ("localAnnounceEnabled", "false"), ("relaysEnabled", "false"),
                           ("natEnabled", "false"), ("startBrowser", "false"),
                           ("urAccepted", "-1"), ("crashReportingEnabled", "false"),
                           ("autoUpgradeIntervalH", "0"), ("reconnectionIntervalS", "2")):
            options.find(tag).text = value
        device = ET.SubElement(root, "device", id=peer.id, name="peer", compression="metadata",
                               introducer="false")
        ET.SubElement(device, "address").text = "tcp://127.0.0.1:%d" % peer.port
        shared = ET.SubElement(root, "folder", id="vesk", label="Vesk", path=folder,
                               type="sendreceive", rescanIntervalS="2", fsWatcherEnabled="true",
                               fsWatcherDelayS="1")
        for ident in (self.id, peer.id):
            ET.SubElement(shared, "device", id=ident)
        tree.write(path)

    def start(self):
        env = dict(self.desk.env, STNOUPGRADE="1", STNORESTART="1")
        log = open(os.path.join(self.desk.dir, os.path.basename(self.home) + ".log"), "wb")
        self.proc = subprocess.Popen(
            ["syncthing", "serve", "--home=" + self.home, "--no-browser", "--no-restart"],
            env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Machine:
    def __init__(self, desk, name, docs, args):
        self.desk, self.name, self.args = desk, name, args
        self.folder = os.path.dirname(data_file(desk))
        self.opened = record_opens(desk, ["text/plain"])
        write_settings(desk, "[General]\nsorting=0\n")
        self.stderr = os.path.join(desk.dir, "vesk-%s.stderr" % name)
        self.vesk = start_vesk(desk, args.vesk, self.stderr)
        self.icon = tray_icon(desk, tray_panel(desk))
        # The capture of a file of its own, selected in PCManFM in front.
        self.picked = os.path.join(docs, "picked-" + name)
        os.makedirs(self.picked)
        self.capture = os.path.join(self.picked, "%s.txt" % {"a": "echo", "b": "foxtrot"}[name])
        with open(self.capture, "w") as f:
            f.write(name + "\n")
        self.manager = desk.popen(["pcmanfm", self.picked], stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(desk.dir, "pcmanfm.log"), "ab"))
        self.window = desk.wait_for_window(timeout=30, class_="^Pcmanfm$",
                                           name="^picked-" + name)

    def select_capture(self):
        activate(self.desk, self.window)

        def selected():
            key(self.desk, "ctrl+a")
            key(self.desk, "ctrl+c")
            out = self.desk.run(["xclip", "-selection", "clipboard", "-t", "text/uri-list",
                                 "-o"], check=False).stdout
            return os.path.basename(self.capture) in out
        self.desk.wait_until(selected, timeout=15, what="%s's file selected" % self.name)

    def add(self):
        return self.desk.run([self.args.vesk, "add"], check=False, timeout=60)

    def log(self):
        with open(self.stderr, encoding="utf-8", errors="replace") as f:
            return f.read()

    def menu_text(self, shot_name):
        menu = open_menu(self.desk, self.icon)
        shot = self.desk.screenshot(os.path.join(self.desk.dir, "screen.png"))
        image = crop(self.desk, shot, geometry(self.desk, menu),
                     os.path.join(self.args.artefacts, "desktop-sync-%s.png" % shot_name))
        text = ocr(self.desk, image)
        close_menu(self.desk, menu)
        return text


def rename_first_row(machine, title):
    """In the preferences' bookmark table: the first row, F2, the new title, Return."""
    desk = machine.desk
    open_menu(desk, machine.icon)
    key(desk, "Up", "Up", "Return")
    prefs = desk.wait_for_window(name="^Vesk Preferences$", timeout=20)
    activate(desk, prefs)
    key(desk, "ctrl+2")
    time.sleep(1.0)
    key(desk, "ctrl+Home")
    key(desk, "F2")
    time.sleep(0.3)
    key(desk, "ctrl+a")
    desk.run(["xdotool", "type", "--clearmodifiers", "--delay", "30", title])
    key(desk, "Return")
    time.sleep(0.3)


def wait_converged(a, b, what, expected, also=lambda bookmarks: True):
    """The list once both files hold the same one with these titles and no conflict
    copy is left; a last look otherwise, for the asserts to tell what differs."""
    def agreed():
        la, lb = read_list(a.desk), read_list(b.desk)
        if la is None or lb is None or as_set(la) != as_set(lb) or \
                titles(la) != sorted(expected) or not also(la):
            return None
        if conflict_copies(a.desk) or conflict_copies(b.desk):
            return None
        return la
    try:
        return a.desk.wait_until(agreed, timeout=SETTLE_S, interval=0.5, what=what)
    except DesktopError:
        la, lb = read_list(a.desk), read_list(b.desk)
        raise DesktopError("%s: not within %d s; A %r, B %r, copies %r %r" % (
            what, SETTLE_S, [(x["title"], x["ID"], x["counter"]) for x in la or []],
            [(x["title"], x["ID"], x["counter"]) for x in lb or []],
            conflict_copies(a.desk), conflict_copies(b.desk)))


def main():
    args = parse_args()
    if not shutil.which("syncthing"):
        sys.exit("no syncthing: ./setup.sh test installs it")
    with DesktopSession(window_manager=True, tray=True) as da, \
            DesktopSession(window_manager=True, tray=True) as db:
        docs = os.path.join(da.dir, "docs")
        os.makedirs(docs)
        seed = []
        for i, name in enumerate(SEED):
            path = os.path.join(docs, name)
            with open(path, "w") as f:
                f.write(name + "\n")
            seed.append({"type": "file", "path": path, "title": name, "counter": 0,
                         "date": datetime.datetime(2020, 1, 1 + i), "ID": i + 1})
        folder_a = os.path.dirname(data_file(da))
        os.makedirs(folder_a)
        with open(data_file(da), "wb") as f:
            plistlib.dump(seed, f)

        # Each Vesk writes its ignore list when it starts, before the sync begins.
        a = Machine(da, "a", docs, args)
        b = Machine(db, "b", docs, args)
        for m in (a, b):
            ignore_list = os.path.join(m.folder, ".stignore")
            m.desk.wait_until(lambda: os.path.exists(ignore_list), timeout=20,
                              what="%s's ignore list" % m.name)
            with open(ignore_list) as f:
                ignore = f.read()
            assert "!/data.plist" in ignore, ignore
            os.makedirs(os.path.join(m.folder, ".stfolder"), exist_ok=True)

        sa, sb = Syncthing(da, "a"), Syncthing(db, "b")
        try:
            run(args, a, b, sa, sb, docs)
        except BaseException:
            for m in (a, b):
                m.desk.screenshot(os.path.join(args.artefacts,
                                               "desktop-sync-failed-%s.png" % m.name))
                print("--- vesk on %s:\n%s" % (m.name, m.log()[-3000:]))
            raise
        finally:
            sa.stop()
            sb.stop()
        for m in (a, b):
            assert terminate(m.vesk) == 0
            m.desk.stop(m.vesk)
            m.desk.stop(m.manager)
    step("two machines on one synced folder: passed")


def choose(machine, row, held=()):
    """Chooses a bookmark row; a merge meanwhile waits for the menu to close."""
    return choose_row(machine.desk, machine.icon, row + 2, held=held)


def opened(machine):
    try:
        with open(machine.opened, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def open_once(machine, row, path):
    """Opens the bookmark at row and waits for the opener to be asked."""
    choose(machine, row)
    machine.desk.wait_until(lambda: path in opened(machine), timeout=10,
                            what="%s opened on %s" % (path, machine.name))
    step("%s opened on %s" % (os.path.basename(path), machine.name))


def row_of(bookmarks, title):
    return sorted(titles(bookmarks), key=str.casefold).index(title)


def run(args, a, b, sa, sb, docs):
    db = b.desk
    sa.configure(sb, a.folder)
    sb.configure(sa, b.folder)
    sa.start()
    sb.start()
    step("syncthing started on ports %d and %d" % (sa.port, sb.port))
    db.wait_until(lambda: titles(read_list(db)) == SEED, timeout=120, interval=0.5,
                  what="A's data file synced to B")
    db.wait_until(lambda: "Merged " in b.log(), timeout=20,
                  what="B's Vesk merging the file that arrived")
    step("A's file reached B and B merged it")

    # Concurrent changes, the sync running all the while.
    choose(a, SEED.index("bravo.txt"), held=("shift", "super"))  # its delete row
    step("bravo deleted on A")
    rename_first_row(b, RENAMED)
    db.wait_until(lambda: RENAMED in titles(read_list(db)), timeout=20,
                  what="the renamed bookmark saved on B")
    # Whichever row the table showed first: the seed's IDs tell which one it was.
    renamed_from = SEED[next(x["ID"] for x in read_list(db) if x["title"] == RENAMED) - 1]
    step("%s renamed on B" % renamed_from)
    a.select_capture()
    b.select_capture()
    results = {}
    threads = [threading.Thread(target=lambda m=m: results.update({m.name: m.add()}))
               for m in (a, b)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name, r in results.items():
        assert r.returncode == 0, "vesk add on %s: %r" % (name, r)
    step("captured on both at once")

    expected = (set(SEED) - {"bravo.txt", renamed_from}) | {RENAMED, "echo.txt", "foxtrot.txt"}
    final = wait_converged(a, b, "both data files holding the same list", expected)
    step("converged: %r" % [(x["title"], x["ID"]) for x in final])
    ids = [x["ID"] for x in final]
    assert len(set(ids)) == len(ids) and all(i > 0 for i in ids), ids

    # A bookmark opened on each machine at about the same time, each its own: both
    # uses reach both. (Two opens of one bookmark give two equal files, one use.)
    chosen = {a: "charlie.txt", b: "alpha.txt"}
    for m, title in chosen.items():
        open_once(m, row_of(final, title), next(x["path"] for x in final if x["title"] == title))
    final = wait_converged(
        a, b, "the uses of both machines counted on both", expected,
        also=lambda bookmarks: all(x["counter"] == (1 if x["title"] in chosen.values() else 0)
                                   for x in bookmarks))
    for m in (a, b):
        text = m.menu_text(m.name)
        step("%s's menu: %s" % (m.name, text))
        for t in expected:
            word = os.path.splitext(t)[0].split()[-1]
            assert word in text, "%r not in %s's menu: %s" % (word, m.name, text)
        assert "bravo" not in text, "%s's menu still shows bravo: %s" % (m.name, text)

    # A conflict copy made on purpose: another version with a bookmark of its own.
    extra = dict(final[0], title="golf.txt", path=os.path.join(docs, "golf.txt"), ID=90)
    with open(extra["path"], "w") as f:
        f.write("golf\n")
    copy = os.path.join(a.folder, "data.sync-conflict-20260101-101010-ABCDEFG.plist")
    with open(copy + ".tmp", "wb") as f:
        plistlib.dump(final + [extra], f)
    os.rename(copy + ".tmp", copy)
    wait_converged(a, b, "the conflict copy merged, removed and synced", expected | {"golf.txt"})
    step("the conflict copy was merged and removed on both")


if __name__ == "__main__":
    sys.exit(main())
