#!/usr/bin/env python3
"""The browsers natively on Wayland (headless sway): Firefox ESR, Chromium with
the Wayland platform and GNOME Web. For each, one page is captured by
`vesk add` and another by the shortcut Vesk bound in sway (pressed with wtype);
the clipboard and the primary selection the user had are there again after
each capture, text copied from a page with every type it offered; Chromium's
is taken in fullscreen, which it is in again afterwards. The first page, chosen
in Vesk's menu (typed to filter, Return) while a terminal is in front (an
Xwayland one for Chromium), comes back in the browser's window, which sway then
has in front. After Quit (chosen in the menu) plistlib reads every bookmark back exactly: titles
with "&", both quotes, a backslash and non-ASCII, URLs with a query."""

import argparse
import os
import plistlib
import signal
import subprocess
import sys
import time
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sway_session import DesktopError, SwaySession  # noqa: E402
from capture_desktop import (PAGE_QUERY, PAGE_TITLE, add_bin, html_escape,  # noqa: E402
                             install_browser_launchers, serve_page)
from sway_desktop import open_menu, menu_gone  # noqa: E402
import vesk_desktop  # noqa: E402

START = time.monotonic()

# name, the command the openers find, the window's app_id, the stored program, the
# tag that starts its pages' titles (what the menu is filtered by).
BROWSERS = [
    ("Firefox", "firefox-esr", r"^firefox", "firefox", "fx"),
    ("Chromium", "chromium", r"^[Cc]hromium", "chrome", "cr"),
    ("GNOME Web", "epiphany", r"^(org\.gnome\.)?[Ee]piphany", "safari", "gw"),
]
DEFAULT = ("Firefox", "Chromium", "GNOME Web")


def step(text):
    print("[%6.1f s] %s" % (time.monotonic() - START, text), flush=True)


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True, help="the vesk executable of the build")
    parser.add_argument("--artefacts", required=True, help="folder for screenshots")
    parser.add_argument("--only", help="one browser's name, for a quicker run")
    args = parser.parse_args()
    os.makedirs(args.artefacts, exist_ok=True)
    return args


def expect(failures, what, got, wanted):
    if got == wanted:
        print("%s: ok" % what, flush=True)
    else:
        print("%s: got %r, wanted %r" % (what, got, wanted), flush=True)
        failures.append(what)


def install_wayland_launchers(desk):
    """The X11 tests' launchers (throw-away profiles), each made to run natively on
    Wayland; the openers start the browsers by these names."""
    install_browser_launchers(desk)
    folder = os.path.join(desk.dir, "bin")
    with open(os.path.join(folder, "chromium")) as f:
        chromium = f.read().replace("/usr/bin/chromium ", "/usr/bin/chromium --ozone-platform=wayland ")
    add_bin(desk, "chromium", chromium.split("\n", 1)[1])
    with open(os.path.join(folder, "firefox-esr")) as f:
        firefox = f.read().split("\n", 1)[1]
    add_bin(desk, "firefox-esr", "MOZ_ENABLE_WAYLAND=1; export MOZ_ENABLE_WAYLAND\n" + firefox)
    add_bin(desk, "epiphany", "GDK_BACKEND=wayland exec /usr/bin/epiphany \"$@\"\n")
    desk.give(folder)
    desk.give(os.path.join(desk.dir, "profiles"))


def add_page(desk, base, name, title):
    root = os.path.join(desk.dir, "www")
    with open(os.path.join(root, name), "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
                "<body><h1>%s</h1><p>Some <b>bold</b> text.</p></body></html>\n"
                % (html_escape(title), html_escape(title)))
    return "%s/%s%s" % (base, quote(name), PAGE_QUERY)


# X's names for asking about a selection, which GTK offers as types too and may not
# answer.
META_TYPES = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE"}


def selection(desk, primary=False):
    """{type: bytes} of every type the selection offers that holds content and comes
    within three seconds (Firefox never answers some text forms). All types are
    asked for at once."""
    flag = ["-p"] if primary else []
    types = desk.run(["wl-paste", "-l"] + flag, check=False, timeout=10).stdout.split()
    readers = {}
    for t in types:
        if t in META_TYPES or t in readers:
            continue
        readers[t] = subprocess.Popen(desk._as_user(["wl-paste", "-n", "-t", t] + flag, desk.env),
                                      env=desk.env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
    out = {}
    deadline = time.monotonic() + 3
    for t, proc in readers.items():
        try:
            data, _ = proc.communicate(timeout=max(0.1, deadline - time.monotonic()))
            out[t] = data
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
    return out


def set_selection(desk, text, primary=False):
    flag = ["-p"] if primary else []
    desk.popen(["wl-copy"] + flag + [text], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desk.wait_until(lambda: selection(desk, primary).get("text/plain") == text.encode(),
                    what="the selection set")


def text_of(selection_types):
    return selection_types.get("text/plain;charset=utf-8", selection_types.get("text/plain"))


def saved(desk):
    try:
        with open(vesk_desktop.data_file(desk), "rb") as f:
            return plistlib.load(f)
    except (OSError, plistlib.InvalidFileException, ValueError):
        return []


def view(desk, con_id):
    return next(v for v in desk.views() if v["id"] == con_id)


def front(desk):
    v = desk.focused_view() or {}
    return v.get("id"), v.get("name") or ""


def main():
    args = parse_args()
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.vesk)))
    failures = []
    browsers = [b for b in BROWSERS if b[0] == args.only or not args.only and b[0] in DEFAULT]
    with SwaySession(build) as desk:
        err = os.path.join(desk.dir, "vesk.stderr")
        try:
            vesk_desktop.write_settings(desk, "[General]\ngrowl=false\nVeskShortcut=Ctrl+Alt+B\n")
            install_wayland_launchers(desk)
            base = serve_page(desk).rsplit("/", 1)[0]
            desk.give(desk.env["HOME"])
            desk.give(os.path.join(desk.dir, "www"))
            typed = os.path.join(desk.env["HOME"], "typed")
            term = desk.popen(["foot", "-a", "vesk-test-term", "-T", "a terminal", "sh", "-c",
                               "stty raw -echo; exec cat > '%s'" % typed],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            term_view = desk.wait_for_view(app_id="^vesk-test-term$")
            # An Xwayland terminal too: with it in front the openers take the X11 route,
            # and sway must still bring the native browser to the front.
            typed_x = os.path.join(desk.env["HOME"], "typed-x")
            xterm = desk.popen(["xterm", "-class", "VeskTestX", "-T", "an X terminal", "-e",
                                "sh", "-c", "stty raw -echo; exec cat > '%s'" % typed_x],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            xterm_view = desk.wait_for_view(class_="^VeskTestX$")
            desk.wait_until(lambda: os.path.exists(typed_x), what="the X terminal's file")
            with open(err, "wb") as f:
                vesk = desk.popen([desk.bin("vesk")], stdout=subprocess.DEVNULL, stderr=f)
            items = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item in the tray")
            wanted = []
            for name, command, app_id, program, tag in browsers:
                step("%s: starting" % name)
                first = ("%s-one: " % tag) + PAGE_TITLE
                second = ("%s-two: " % tag) + "R&D \u00ab\u00fcber\u00bb \"x\" 'y'"
                url1 = add_page(desk, base, "p\u00e4ge %s one.html" % tag, first)
                url2 = add_page(desk, base, "p\u00e4ge %s two.html" % tag, second)
                proc = desk.popen([command, url1], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
                page = desk.wait_for_view(app_id=app_id, title="^" + first[:8], timeout=90)
                expect(failures, "%s runs natively on Wayland" % name, page.get("shell"),
                       "xdg_shell")
                desk.wait_until(lambda: front(desk)[0] == page["id"] and
                                front(desk)[1].startswith(first), what="%s in front" % name)

                users_clip = "the user's own text\nwith two lines\n"
                users_primary = "words the user selected"
                set_selection(desk, users_clip)
                set_selection(desk, users_primary, primary=True)
                step("%s: vesk add" % name)
                count = len(saved(desk))
                done = desk.run([desk.bin("vesk"), "add"], check=False, timeout=60)
                expect(failures, "%s: vesk add ends well" % name, done.returncode, 0)
                # The running Vesk captures once the command has reached it.
                desk.wait_until(lambda: len(saved(desk)) > count, timeout=40,
                                what="the bookmark of vesk add saved")
                expect(failures, "%s: clipboard text back after vesk add" % name,
                       text_of(selection(desk)), users_clip.encode())
                expect(failures, "%s: primary selection back after vesk add" % name,
                       text_of(selection(desk, primary=True)), users_primary.encode())

                # The second page in the same window, its text (the page has the focus
                # once loaded) copied as the user's clipboard: the capture must give
                # every type back.
                desk.run([command, url2], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                desk.wait_until(lambda: front(desk)[0] == page["id"] and
                                front(desk)[1].startswith(second), timeout=30,
                                what="%s's second page in front" % name)
                # GTK acts on a virtual keyboard's key once another follows it: a bare Shift last.
                desk.run(desk.WTYPE + ["-M", "ctrl", "-k", "a", "-k", "c", "-m", "ctrl", "-k",
                                       "Shift_L"])
                rich = desk.wait_until(lambda: (lambda s: s if "text/html" in s else None)(
                    selection(desk)), timeout=10, what="the page's text copied as HTML")
                print("%s copies page text as: %s" % (name, sorted(rich)), flush=True)
                # Chromium hides its address bar in fullscreen: the capture leaves it
                # for the copy and goes back.
                fullscreen = program == "chrome"
                if fullscreen:
                    desk.type_keys("F11")
                    desk.wait_until(lambda: view(desk, page["id"])["fullscreen_mode"] == 1,
                                    what="Chromium in fullscreen")
                count = len(saved(desk))
                step("%s: the shortcut" % name)
                desk.run(desk.WTYPE + ["-M", "ctrl", "-M", "alt", "-k", "b", "-m", "alt",
                                       "-m", "ctrl"])
                desk.wait_until(lambda: len(saved(desk)) > count, timeout=40,
                                what="the shortcut's bookmark saved")
                # The URL, read before the title, came after the clipboard was back.
                expect(failures, "%s: every clipboard type back after the shortcut" % name,
                       selection(desk), rich)
                wanted += [(first, url1, program, 1), (second, url2, program, 0)]
                if fullscreen:
                    desk.wait_until(lambda: view(desk, page["id"])["fullscreen_mode"] == 1,
                                    timeout=10, what="Chromium back in fullscreen")
                    print("Chromium: in fullscreen again after the capture: ok", flush=True)
                    desk.type_keys("F11")
                    desk.wait_until(lambda: view(desk, page["id"])["fullscreen_mode"] == 0,
                                    what="Chromium out of fullscreen")

                # A terminal in front (Chromium's an Xwayland one), the first page chosen
                # in the menu.
                in_front = xterm_view if name == "Chromium" else term_view
                desk.command("[con_id=%d] focus" % in_front["id"])
                desk.wait_until(lambda: front(desk)[0] == in_front["id"],
                                what="the terminal in front")
                step("%s: reopening %r from the menu" % (name, first))
                open_menu(desk, items[0])
                # Typed, the row's tag leaves it the only one; Return chooses it.
                desk.run(desk.WTYPE + ["%s-one" % tag, "-k", "Return"])
                menu_gone(desk)
                desk.wait_until(lambda: (desk.focused_view() or {}).get("id") == page["id"] and
                                front(desk)[1].startswith(first), timeout=30,
                                what="%s's window in front showing the first page again" % name)
                print("%s: the bookmark reopened in the browser's window, in front: ok" % name)
                time.sleep(0.5)  # for the picture only
                desk.screenshot(os.path.join(args.artefacts, "sway-%s-reopened.png" % tag))
                desk.stop(proc)
                desk.wait_until(lambda: not desk.find_views(app_id=app_id), timeout=30,
                                what="%s closed" % name)

            step("quit")
            open_menu(desk, items[0])
            desk.type_keys("Up", "Return")
            expect(failures, "Quit ends Vesk", vesk.wait(30), 0)
            got = sorted((b["title"], b["path"], b.get("program"), b["counter"])
                         for b in saved(desk))
            expect(failures, "every page bookmarked exactly, reopened once (plistlib)", got,
                   sorted(wanted))
            expect(failures, "no key reached the terminals",
                   (open(typed, "rb").read(), open(typed_x, "rb").read()), (b"", b""))
            desk.stop(xterm)
            del term
        finally:
            if os.path.exists(err):
                with open(err, errors="replace") as f:
                    print("vesk's stderr:", f.read())
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("sway browsers: passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except DesktopError as e:
        print("FAILED:", e)
        sys.exit(1)
