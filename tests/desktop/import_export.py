#!/usr/bin/env python3
"""Bookmarks in from Firefox and out to it, with the real Firefox ESR.

Firefox makes a profile's bookmarks itself: its start-up import
(browser.places.importBookmarksHTML) reads a page list the test writes and
stores it in places.sqlite. With that Firefox still running, `vesk import
firefox` adds every page once and a second import adds none. Then `vesk
export` writes every bookmark; a fresh Firefox profile imports that file at
its start, and places.sqlite, read with sqlite3, holds every web-page
bookmark of Vesk with its title and address.
"""

import html
import json
import os
import plistlib
import shutil
import signal
import sqlite3
import sys
import tempfile
import urllib.parse

from vesk_commands import read_text, run_vesk, start, wait_for_line, wait_for_vesk_window, wait_gone
from vesk_desktop import (DesktopError, DesktopSession, data_file, every_kind, parse_args,
                          tray_icon, tray_panel, wait_exit, write_plist)

PAGES = [
    ("Plain page", "https://pages.example.org/plain"),
    ("Ampersands & <angles> \"quoted\"", "https://pages.example.org/search?q=a&b=c"),
    ("Ünïcode — ✓ 書籤", "https://pages.example.org/%E6%9B%B8"),
    ("In a folder", "https://pages.example.org/folder/one"),
    ("Deeper still", "http://pages.example.org/folder/two"),
]

PREFS = [
    ("browser.shell.checkDefaultBrowser", "false"),
    ("browser.startup.homepage_override.mstone", '"ignore"'),
    ("browser.startup.page", "0"),
    ("browser.aboutwelcome.enabled", "false"),
    ("datareporting.policy.dataSubmissionEnabled", "false"),
    ("toolkit.telemetry.reportingpolicy.firstRun", "false"),
    ("app.update.enabled", "false"),
    ("network.captive-portal-service.enabled", "false"),
    ("network.connectivity-service.enabled", "false"),
    ("browser.places.importBookmarksHTML", "true"),
]


def page_list(path):
    """A bookmark file of PAGES, two of them in nested folders."""
    rows = ["<!DOCTYPE NETSCAPE-Bookmark-file-1>", "<TITLE>Bookmarks</TITLE>", "<DL><p>"]
    for title, url in PAGES[:3]:
        rows.append('<DT><A HREF="%s" ADD_DATE="1600000000">%s</A>'
                    % (html.escape(url), html.escape(title, quote=False)))
    rows += ["<DT><H3>Folder</H3>", "<DL><p>",
             '<DT><A HREF="%s">%s</A>' % (PAGES[3][1], PAGES[3][0]),
             "<DT><H3>Inner</H3>", "<DL><p>",
             '<DT><A HREF="%s">%s</A>' % (PAGES[4][1], PAGES[4][0]),
             "</DL><p>", "</DL><p>", "</DL><p>"]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")


def make_profile(folder, bookmarks_file):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "user.js"), "w", encoding="utf-8") as f:
        for pref, value in PREFS + [("browser.bookmarks.file", json.dumps(bookmarks_file))]:
            f.write("user_pref(%s, %s);\n" % (json.dumps(pref), value))


def places(profile):
    """(title, url) of every bookmark in the profile's store, read from a copy."""
    db = os.path.join(profile, "places.sqlite")
    if not os.path.exists(db):
        return []
    with tempfile.TemporaryDirectory() as tmp:
        for suffix in ("", "-wal"):
            if os.path.exists(db + suffix):
                shutil.copy(db + suffix, os.path.join(tmp, "places.sqlite" + suffix))
        try:
            con = sqlite3.connect(os.path.join(tmp, "places.sqlite"))
            try:
                return con.execute("SELECT b.title, p.url FROM moz_bookmarks b JOIN moz_places p "
                                   "ON p.id = b.fk WHERE b.type = 1").fetchall()
            finally:
                con.close()
        except sqlite3.DatabaseError:
            return []


def start_firefox(desk, profile):
    return desk.popen(["/usr/bin/firefox-esr", "--headless", "--no-remote", "--profile", profile,
                       "about:blank"], stdout=open(os.devnull, "wb"), stderr=open(
                           os.path.join(desk.dir, "firefox-%s.log" % os.path.basename(profile)),
                           "wb"))


def wait_places(desk, profile, wanted):
    try:
        desk.wait_until(lambda: set(wanted) <= set(places(profile)), timeout=60, interval=0.5,
                        what="Firefox storing its bookmarks in " + profile)
    except DesktopError:
        print("wanted %r\nmissing %r\nstored %r" % (
            wanted, set(wanted) - set(places(profile)), places(profile)))
        raise
    return places(profile)


def answer_alert(desk, icon, err, line):
    wait_for_line(err, line, timeout=30)
    alert = wait_for_vesk_window(desk, "DIALOG", exclude=(icon,))
    desk.run(["xdotool", "windowactivate", "--sync", str(alert), "key", "Return"])
    wait_gone(desk, alert)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        home = desk.env["HOME"]
        listing = os.path.join(desk.dir, "pages.html")
        page_list(listing)
        firefox_root = os.path.join(home, ".mozilla", "firefox")
        profile = os.path.join(firefox_root, "test.default-esr")
        make_profile(profile, listing)
        with open(os.path.join(firefox_root, "profiles.ini"), "w", encoding="utf-8") as f:
            f.write("[Profile0]\nName=default-esr\nIsRelative=1\nPath=test.default-esr\n"
                    "Default=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n")
        firefox = start_firefox(desk, profile)
        stored = wait_places(desk, profile, PAGES)
        print("Firefox stored %d bookmarks: %r" % (len(stored), stored))

        kinds = every_kind(desk)
        write_plist(desk, kinds)
        panel = tray_panel(desk)
        err = os.path.join(desk.dir, "vesk.stderr")
        vesk = start(desk, args.vesk, [], err)
        icon = tray_icon(desk, panel)

        # Firefox keeps running: the store is read from a copy with its journal.
        result = run_vesk(desk, args.vesk, ["import", "firefox"])
        assert result.returncode == 0, result
        answer_alert(desk, icon, err, "Imported from firefox: %d added, 0 skipped" % len(PAGES))
        result = run_vesk(desk, args.vesk, ["import", "firefox"])
        assert result.returncode == 0, result
        answer_alert(desk, icon, err, "Imported from firefox: 0 added, %d skipped" % len(PAGES))
        desk.stop(firefox)

        out = os.path.join(desk.dir, "exported bookmarks.html")
        result = run_vesk(desk, args.vesk, ["export", out])
        assert result.returncode == 0, result
        wait_for_line(err, "Exported %d bookmarks to %s" % (len(kinds) + len(PAGES), out))

        vesk.send_signal(signal.SIGTERM)
        assert wait_exit(vesk, 30) == 0
        print("vesk's standard error:\n" + read_text(err))
        with open(data_file(desk), "rb") as f:
            saved = plistlib.load(f)
        imported = [b for b in saved if b.get("program") == "firefox" and b["ID"] > len(kinds)]
        assert sorted((b["title"], b["path"]) for b in imported) == sorted(PAGES), imported
        for b in imported:
            assert b["type"] == "website" and b["counter"] == 0, b
        assert {b["ID"] for b in saved} == set(range(1, len(kinds) + len(PAGES) + 1)), saved
        dated = [b for b in imported if b["path"] == PAGES[0][1]][0]
        assert dated["date"].timestamp() == 1600000000, dated["date"]

        shutil.copy(out, os.path.join(args.artefacts, "desktop-exported-bookmarks.html"))
        # A fresh profile imports Vesk's file at its start.
        fresh = os.path.join(desk.dir, "fresh-profile")
        make_profile(fresh, out)
        # Browsers keep an address's <, > and spaces percent-encoded.
        web = [(b["title"], urllib.parse.quote(b["path"], safe=":/?#[]@!$&'()*+,;=%~"))
               for b in saved if b["type"] == "website"]
        firefox = start_firefox(desk, fresh)
        back = wait_places(desk, fresh, web)
        desk.stop(firefox)
        print("the fresh profile holds: %r" % back)
        # Files and folders come as file:// links, the kinds of their own in a folder.
        local = {urllib.parse.unquote(urllib.parse.urlparse(url).path).rstrip("/")
                 for _, url in back if url.startswith("file://")}
        for b in saved:
            if b["type"] in ("file", "folder", "app"):
                assert b["path"].rstrip("/") in local, (b, local)
    print("import and export: passed")


if __name__ == "__main__":
    sys.exit(main())
