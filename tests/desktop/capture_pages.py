"""Pages captured as people leave their browser: text typed into the address bar
and not entered, the window in fullscreen, rich text copied from a page that
the clipboard must give back whole, a page without a title. Each case is a row
of a table that a browser's own test picks from (capture_chromium.py, ...): it
brings its page up, the shortcut captures it, and what was stored and what the
browser and the clipboard hold afterwards are checked."""

import os
import plistlib
import subprocess
from urllib.parse import quote

from capture_desktop import (SHORTCUT_SETTING, DesktopSession, Probe, clipboard, expect,
                             install_browser_launchers, serve_page, set_clipboard,
                             stop_started_by_us, wait_front, window_name)
import vesk_desktop

# Targets that describe a selection rather than hold it: the owner answers them itself.
META_TARGETS = {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"}


def selection(desk, which="clipboard"):
    """{target: bytes} of every content target the selection offers."""
    def out(*extra):
        return subprocess.run(["xclip", "-o", "-selection", which] + list(extra), env=desk.env,
                              capture_output=True, timeout=10).stdout
    targets = out("-t", "TARGETS").decode("utf-8", "replace").split()
    return {t: out("-t", t) for t in targets if t not in META_TARGETS}


def fullscreen(desk, wid):
    state = desk.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False).stdout
    return "_NET_WM_STATE_FULLSCREEN" in state


def key(desk, *keys):
    # The browser takes keys in the order they come: what a key does is waited for
    # only where a check or a picture depends on it.
    for k in keys:
        desk.run(["xdotool", "key", "--clearmodifiers", k])


def and_changed(desk, wid, what, *xdotool):
    """Runs one xdotool command on the browser's window and waits until the window
    shows another picture (not a still one: the address bar's caret blinks)."""
    before = desk.pixels(wid)
    desk.run(["xdotool"] + list(xdotool))
    desk.wait_changed(wid, before, what=what)


def bar_text(desk):
    """What the address bar shows, copied as a user would."""
    set_clipboard(desk, "before the copy")
    key(desk, "ctrl+l", "ctrl+c")
    return desk.wait_until(lambda: (lambda t: t if t != "before the copy" else None)(
        clipboard(desk)), timeout=5, what="the address bar copied")


class Pages:
    """Pages of their own, each with its title, on the session's page server."""

    def __init__(self, desk):
        self.base = serve_page(desk).rsplit("/", 1)[0]
        self.root = os.path.join(desk.dir, "www")

    def add(self, name, title, body="<p>A page.</p>"):
        with open(os.path.join(self.root, name), "w", encoding="utf-8") as f:
            f.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title>"
                    "</head><body>%s</body></html>\n" % (title, body))
        return "%s/%s" % (self.base, quote(name))


# What each case does before the capture, and checks after it. Each returns the
# bookmark it expects (path, title).

def typed_text(t):
    url = t.show("typed.html", "Typed Over")
    and_changed(t.desk, t.wid, "the address selected", "key", "--clearmodifiers", "ctrl+l")
    # The capture's own keys reach the browser after the last one typed.
    and_changed(t.desk, t.wid, "the typed text shown",
                "type", "--delay", "40", "words typed, not entered")
    t.capture()
    t.check("typed text: the bar still holds it", bar_text(t.desk), "words typed, not entered")
    key(t.desk, "Escape", "Escape")
    return url, "Typed Over"


def in_fullscreen(t):
    url = t.show("fullscreen.html", "Shown Fullscreen")
    key(t.desk, "F11")
    t.desk.wait_until(lambda: fullscreen(t.desk, t.wid), timeout=10, what="fullscreen")
    t.desk.wait_drawn(t.wid, what="the page drawn in fullscreen")
    t.capture()
    # The capture leaves fullscreen to reach the address bar and asks for it back as it
    # ends; the window gets there once the browser has taken that key.
    t.desk.wait_scripts_done()
    back = t.desk.seen_within(lambda: fullscreen(t.desk, t.wid), 10)
    t.check("fullscreen: the window is in fullscreen again", bool(back), True)
    key(t.desk, "F11")
    t.desk.wait_until(lambda: not fullscreen(t.desk, t.wid), timeout=10, what="not fullscreen")
    return url, "Shown Fullscreen"


def rich_clipboard(t):
    url = t.show("rich.html", "Rich Text",
                 "<h1>Heading</h1><p>Some <b>bold</b> and <i>italic</i> text with "
                 "<a href=\"https://example.org/\">a link</a>.</p>")
    # The page's text selected and copied: the browser offers it in many forms.
    t.desk.run(["xdotool", "mousemove", "400", "400", "click", "1"])
    key(t.desk, "ctrl+a", "ctrl+c")
    copied = t.desk.wait_until(lambda: (lambda s: s if "text/html" in s else None)(
        selection(t.desk)), timeout=10, what="the page's text copied as HTML")
    primary = selection(t.desk, "primary")
    print("rich text copied as:", sorted(copied))
    t.capture()
    t.check("rich text: every target back with its bytes", selection(t.desk), copied)
    t.check("rich text: the primary selection as it was", selection(t.desk, "primary"), primary)
    return url, "Rich Text"


def no_title(t):
    url = t.show("untitled.html", "")
    return url, url


class Trial:
    """One browser with its pages and a probe Vesk, for the cases in turn."""

    def __init__(self, desk, args, command, class_pattern, name, failures):
        self.desk, self.command, self.class_pattern = desk, command, class_pattern
        self.name, self.failures = name, failures
        self.pages = Pages(desk)
        first = self.pages.add("first.html", "First Page")
        desk.popen(command + [first], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wid = wait_front(desk, class_pattern)
        desk.wait_until(lambda: window_name(desk, self.wid).startswith("First Page"),
                        timeout=60, what="the first page")
        self.probe = Probe(desk, args.probe)
        self.stored = 0
        self.shown = "First Page"

    def show(self, name, title, body="<p>A page.</p>"):
        """The page opened in the browser's window in front; its address."""
        url = self.pages.add(name, title, body)
        self.desk.popen(self.command + [url], stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
        self.wid = wait_front(self.desk, self.class_pattern)
        # An untitled page's window bears its address or the browser's name alone.
        prior = self.shown
        self.desk.wait_until(lambda: (title in window_name(self.desk, self.wid)) if title else
                             (prior not in window_name(self.desk, self.wid)), timeout=30,
                             what="the page %r shown" % name)
        self.shown = title
        self.desk.wait_drawn(self.wid, what="the page %r drawn" % name)
        return url

    def capture(self):
        self.desk.wait_until(lambda: self.desk.active_window() == self.wid,
                             what="the browser in front")
        self.probe.capture_by_shortcut(lambda: len(self.saved()) > self.stored or None,
                                       "the bookmark saved")
        self.stored = len(self.saved())

    def saved(self):
        path = vesk_desktop.data_file(self.desk)
        try:
            with open(path, "rb") as f:
                return plistlib.load(f)
        except (OSError, plistlib.InvalidFileException, ValueError):
            return []

    def check(self, what, got, wanted):
        expect(self.failures, "%s: %s" % (self.name, what), got, wanted)


def real_use(args, browser, command, class_pattern, cases):
    """Runs the cases in one session; a list of the checks that failed."""
    failures = []
    with DesktopSession(window_manager=True, tray=True) as desk:
        try:
            install_browser_launchers(desk)
            vesk_desktop.write_settings(desk, "[General]\ngrowl=false\n" + SHORTCUT_SETTING)
            trial = Trial(desk, args, command, class_pattern, browser, failures)
            for case in cases:
                before = {b["ID"] for b in trial.saved()}
                url, title = case(trial)
                if len(trial.saved()) == len(before):
                    trial.capture()
                added = [(b["path"], b["title"]) for b in trial.saved() if b["ID"] not in before]
                trial.check("%s: the bookmark" % case.__name__, added, [(url, title)])
        finally:
            stop_started_by_us(desk)
    return failures


def report(round_trip, failures):
    """The exit status of a browser's test: its round trip's and the cases'."""
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("real-use cases: passed")
    return round_trip
