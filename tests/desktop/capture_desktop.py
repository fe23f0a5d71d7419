"""Helpers for the desktop tests of the captures: a page served from 127.0.0.1,
the browsers started with throw-away profiles, the probe build of Vesk with its
test-only capture trigger, the notification daemon, and the tray icon's frames.

The probe (vesk_capture_probe app) is Vesk, tray menu and global shortcuts
included, with one test-only addition: on request it prints the titles of its
tray menu's items. Captures are started as a user starts them: "Add Bookmark"
in the tray menu, or the global shortcut (Ctrl+Alt+B here) pressed while the
browser is in front, its Ctrl and Alt held until the capture is done.
"""

SHORTCUT_SETTING = "VeskShortcut=Ctrl+Alt+B\n"

import argparse
import html
import json
import os
import plistlib
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import DesktopError, DesktopSession  # noqa: E402,F401
import vesk_desktop  # noqa: E402

# "&", both quotes, a backslash and non-ASCII: each must come through unchanged.
PAGE_TITLE = 'Fish & Chips "Caf\u00e9" \u2014 it\'s na\u00efve \\ \u65e5\u672c'
# A file name that the browser must percent-encode in the URL it gives.
PAGE_FILE = "p\u00e4ge one.html"
PAGE_QUERY = "?q=a&b=1"


def display(title):
    """The menu's display title: at most 42 UTF-16 units, "..." where it was cut."""
    units = title.encode("utf-16-le")
    if len(units) <= 84:
        return title
    return units[:84].decode("utf-16-le", "replace") + "..."


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True, help="the vesk_capture_probe executable")
    parser.add_argument("--artefacts", required=True, help="folder for screenshots")
    args = parser.parse_args()
    os.makedirs(args.artefacts, exist_ok=True)
    return args


def html_escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def serve_page(desk, title=PAGE_TITLE):
    """Serves one page from 127.0.0.1 on a free port; returns its URL as a browser
    copies it (path percent-encoded, query as written)."""
    root = os.path.join(desk.dir, "www")
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, PAGE_FILE), "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
                "<body><h1>%s</h1></body></html>\n" % (html_escape(title), html_escape(title)))
    server = desk.popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                         "--directory", root], stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL)
    ready, _, _ = select.select([server.stdout], [], [], 20)
    line = server.stdout.readline().decode() if ready else ""
    # "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
    if "port " not in line:
        raise DesktopError("the page server did not start: %r" % line)
    port = int(line.split("port ", 1)[1].split()[0])
    from urllib.parse import quote
    return "http://127.0.0.1:%d/%s%s" % (port, quote(PAGE_FILE), PAGE_QUERY)


def add_bin(desk, name, text):
    """A command in the session's own bin folder, first on its PATH."""
    folder = os.path.join(desk.dir, "bin")
    if not os.path.isdir(folder):
        os.makedirs(folder)
        desk.env["PATH"] = folder + ":" + desk.env.get("PATH", "/usr/bin:/bin")
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)
    return path


def install_browser_launchers(desk):
    """`chromium` and `firefox-esr` on the session's PATH run the real browsers with
    a throw-away profile and without first-run pages; the openers start them by
    these names as they would start a user's own."""
    profiles = os.path.join(desk.dir, "profiles")
    chromium_dir = os.path.join(profiles, "chromium")
    firefox_dir = os.path.join(profiles, "firefox")
    os.makedirs(chromium_dir, exist_ok=True)
    os.makedirs(firefox_dir, exist_ok=True)
    with open(os.path.join(firefox_dir, "user.js"), "w") as f:
        for pref, value in [
                ("browser.shell.checkDefaultBrowser", "false"),
                ("browser.startup.homepage_override.mstone", '"ignore"'),
                ("browser.startup.page", "0"),
                ("browser.aboutwelcome.enabled", "false"),
                ("datareporting.policy.dataSubmissionEnabled", "false"),
                ("datareporting.policy.firstRunURL", '""'),
                ("toolkit.telemetry.reportingpolicy.firstRun", "false"),
                ("browser.sessionstore.resume_from_crash", "false"),
                ("app.update.enabled", "false"),
                ("extensions.update.enabled", "false"),
                ("browser.tabs.warnOnClose", "false"),
                ("network.captive-portal-service.enabled", "false"),
                ("network.connectivity-service.enabled", "false")]:
            f.write("user_pref(%s, %s);\n" % (json.dumps(pref), value))
    sandbox = "--no-sandbox " if os.geteuid() == 0 else ""
    add_bin(desk, "chromium",
            'exec /usr/bin/chromium %s--no-first-run --no-default-browser-check '
            '--password-store=basic --user-data-dir="%s" --disable-background-networking '
            '--disable-component-update --disable-sync "$@"\n' % (sandbox, chromium_dir))
    add_bin(desk, "firefox-esr",
            'exec /usr/bin/firefox-esr --profile "%s" "$@"\n' % firefox_dir)


def start_dunst(desk):
    proc = desk.popen(["dunst"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desk.wait_until(lambda: desk.run(["dunstctl", "is-paused"], check=False).returncode == 0,
                    what="dunst")
    return proc


def notifications(desk):
    """Summary and body of every notification dunst has shown, oldest first."""
    shown = []
    for source in (["dunstctl", "history"],):
        out = desk.run(source, check=False).stdout
        if not out.strip():
            continue
        data = json.loads(out)
        for entry in data.get("data", [[]])[0]:
            # The body is markup; the user reads it with the entities resolved.
            shown.append((entry["summary"]["data"], html.unescape(entry["body"]["data"])))
    # Those still on screen are not in the history yet.
    desk.run(["dunstctl", "close-all"], check=False)
    return list(reversed(shown))


class Probe:
    """The probe build of Vesk, running in a session."""

    def __init__(self, desk, probe):
        self.desk = desk
        self.stderr_path = os.path.join(desk.dir, "vesk.stderr")
        err = open(self.stderr_path, "wb")
        try:
            self.proc = desk.popen([probe, "app"], stdout=subprocess.PIPE, stderr=err)
        finally:
            err.close()
        os.set_blocking(self.proc.stdout.fileno(), False)
        self._buffer = b""
        self.icon = vesk_desktop.tray_icon(desk, vesk_desktop.tray_panel(desk))

    def _line(self, prefix, timeout):
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self._buffer:
                line, self._buffer = self._buffer.split(b"\n", 1)
                text = line.decode("utf-8")
                if text.startswith(prefix):
                    return text
            left = deadline - time.monotonic()
            if left <= 0:
                raise DesktopError("no %r from the probe" % prefix)
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = self.proc.stdout.read()
                if chunk:
                    self._buffer += chunk
                elif self.proc.poll() is not None:
                    raise DesktopError("the probe ended")

    def _trigger(self, name):
        path = os.path.join(self.desk.env["XDG_RUNTIME_DIR"], name)
        open(path, "w").close()

    def capture_by_shortcut(self, done, what, timeout=40):
        """Presses the global shortcut and keeps its Ctrl and Alt down until done()
        gives something (the capture's visible end), which it returns."""
        self.desk.run(["xdotool", "keydown", "ctrl", "alt"])
        try:
            self.desk.run(["xdotool", "key", "b"])
            return self.desk.wait_until(done, timeout=timeout, interval=0.05, what=what)
        finally:
            self.desk.run(["xdotool", "keyup", "alt", "ctrl"])

    def choose_first_bookmark(self):
        """The first bookmark row of the real tray menu, chosen by the keyboard."""
        vesk_desktop.open_menu(self.desk, self.icon)
        self.desk.run(["xdotool", "key", "Down", "Down", "Return"])

    def menu_titles(self):
        self._trigger("vesk-probe-menu")
        line = self._line("menu: ", 10)
        return line[len("menu: "):].split("\t")

    def choose_add_bookmark(self):
        """"Add Bookmark" chosen in the real tray menu, by the keyboard."""
        vesk_desktop.open_menu(self.desk, self.icon)
        self.desk.run(["xdotool", "key", "Down", "Return"])

    def icon_image(self):
        out = subprocess.run(["import", "-window", str(self.icon), "rgb:-"], env=self.desk.env,
                             capture_output=True, timeout=10)
        return out.stdout

    def quit(self):
        """"Quit" from the tray menu; returns the data file's Bookmarks (plistlib)."""
        vesk_desktop.open_menu(self.desk, self.icon)
        self.desk.run(["xdotool", "key", "Up", "Return"])
        code = vesk_desktop.wait_exit(self.proc, 30)
        self.desk.stop(self.proc)
        if code != 0:
            raise DesktopError("vesk ended with %r" % code)
        path = vesk_desktop.data_file(self.desk)
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            return plistlib.load(f)

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


def wait_front(desk, class_pattern, timeout=60):
    """The browser's window, once it is the active one."""
    def front():
        for wid in desk.find_windows(class_=class_pattern) or []:
            if desk.active_window() == wid:
                return wid
        return None
    return desk.wait_until(front, timeout=timeout, interval=0.2,
                           what="a %s window in front" % class_pattern)


def window_name(desk, wid):
    return desk.run(["xdotool", "getwindowname", str(wid)], check=False).stdout.rstrip("\n")


def which(name):
    return shutil.which(name)


def set_clipboard(desk, text, selection="clipboard"):
    # xclip stays to serve the selection: nothing of ours may wait for its output.
    subprocess.run(["xclip", "-i", "-selection", selection], input=text.encode(),
                   env=desk.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, timeout=10)


def clipboard(desk, selection="clipboard"):
    out = subprocess.run(["xclip", "-o", "-selection", selection], env=desk.env,
                         capture_output=True, timeout=10)
    return out.stdout.decode("utf-8", "replace")


def stop_started_by_us(desk):
    """Ends the processes whose command line or environment holds the session's
    folder (it is in XAUTHORITY) and that the session does not stop itself: the
    browsers and players that the openers started on their own, the clipboard
    keepers."""
    import signal

    for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, 2)):
        for pid, _ in desk.processes():
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        try:
            desk.wait_until(lambda: not desk.processes(), timeout=wait, interval=0.1,
                            what="the started processes to end")
        except DesktopError:
            pass  # SIGKILL next


def icon_changed(probe, idle):
    """A predicate: the tray icon shows another picture than idle."""
    return lambda: probe.icon_image() != idle


def expect(failures, what, got, wanted):
    ok = got == wanted
    print("%-60s %s" % (what, "ok" if ok else "FAILED: got %r, wanted %r" % (got, wanted)))
    if not ok:
        failures.append(what)


# Names a Linux user never reads in Vesk's texts.
FOREIGN_NAMES = ("Safari", "iTunes", "Finder", "Address Book", "AdressBook", "vCard")


def browser_round_trip(args, browser, command, class_pattern, program, notice_name):
    """One browser, end to end: the shortcut's capture with "growl" on (the
    notification), "Add Bookmark" from the tray menu, the shortcut again (the page is
    already a bookmark, and the notice says so), the capture with "growl" off (the
    icon animation), one bookmark in all, the data file after Quit, and the page
    opened again in that browser, after it was closed, by choosing the bookmark."""
    failures = []
    with DesktopSession(window_manager=True, tray=True) as desk:
        try:
            install_browser_launchers(desk)
            start_dunst(desk)
            url = serve_page(desk)
            vesk_desktop.write_settings(desk, "[General]\ngrowl=true\n" + SHORTCUT_SETTING)
            page = desk.popen(command + [url], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
            wid = wait_front(desk, class_pattern)
            desk.wait_until(lambda: window_name(desk, wid).startswith(PAGE_TITLE), timeout=60,
                            what="the page's title on the window")
            users_clip = "the user's own text\nwith two lines\n"
            set_clipboard(desk, users_clip)
            users_primary = "words the user selected"
            set_clipboard(desk, users_primary, "primary")

            probe = Probe(desk, args.probe)
            desk.wait_until(lambda: desk.active_window() == wid, what="the browser in front")
            title = PAGE_TITLE.replace('"', "'")
            shown = probe.capture_by_shortcut(lambda: notifications(desk) or None,
                                              "the notification")
            expect(failures, "%s: shortcut capture with growl on: the notification" % browser,
                   shown, [("Vesk", "'%s'\nfrom %s added." % (title, notice_name))])
            expect(failures, "%s: the notice names no program of another platform" % browser,
                   [w for w in FOREIGN_NAMES if w in shown[0][1]], [])
            expect(failures, "%s: clipboard text put back after the shortcut" % browser,
                   clipboard(desk), users_clip)

            desk.wait_until(lambda: desk.active_window() == wid, what="the browser in front")
            before = len(notifications(desk))
            probe.choose_add_bookmark()
            titles = desk.wait_until(
                lambda: (lambda t: t if display(PAGE_TITLE) in t else None)(
                    probe.menu_titles()), timeout=30, interval=0.3,
                what="the bookmark in the menu")
            expect(failures, "%s: the same page from the menu gives one bookmark" % browser,
                   titles.count(display(PAGE_TITLE)), 2)  # the row and its alternate
            # A notice would have been shown before the capture's end, and so before the
            # probe answered with the menu.
            expect(failures, "%s: menu capture gives no notice" % browser,
                   notifications(desk)[before:], [])
            expect(failures, "%s: clipboard text put back after the menu capture" % browser,
                   clipboard(desk), users_clip)
            expect(failures, "%s: primary selection put back after the menu capture" % browser,
                   clipboard(desk, "primary"), users_primary)

            desk.wait_until(lambda: desk.active_window() == wid, what="the browser in front")
            before = len(notifications(desk))
            shown = probe.capture_by_shortcut(lambda: notifications(desk)[before:] or None,
                                              "the notification")
            expect(failures, "%s: a page already bookmarked is told so" % browser,
                   shown, [("Vesk", "'%s' is already a bookmark." % title)])
            expect(failures, "%s: the same page again gives one bookmark in the menu" % browser,
                   probe.menu_titles().count(display(PAGE_TITLE)), 2)

            saved = probe.quit()
            expect(failures, "%s: the data file after Quit (plistlib)" % browser,
                   [{k: v for k, v in b.items() if k != "date"} for b in saved],
                   [{"type": "website", "path": url, "title": PAGE_TITLE, "counter": 0,
                     "ID": 1, "program": program}])

            vesk_desktop.write_settings(desk, "[General]\ngrowl=false\n" + SHORTCUT_SETTING)
            probe = Probe(desk, args.probe)
            idle = desk.wait_drawn(probe.icon, what="the tray icon drawn")
            before = len(notifications(desk))
            desk.wait_until(lambda: desk.active_window() == wid, what="the browser in front")
            probe.capture_by_shortcut(icon_changed(probe, idle), "the icon animation")
            print("%s: shortcut capture with growl off: the icon animates: ok" % browser)
            # The animation starts where a notice would have been shown.
            expect(failures, "%s: with growl off no notification" % browser,
                   notifications(desk)[before:], [])

            desk.stop(page)
            desk.wait_until(lambda: not desk.find_windows(class_=class_pattern), timeout=30,
                            what="the browser closed")
            probe.choose_first_bookmark()
            again = wait_front(desk, class_pattern)
            desk.wait_until(lambda: window_name(desk, again).startswith(PAGE_TITLE), timeout=60,
                            what="the page open again")
            print("%s: the bookmark chosen in the menu shows the page again: ok" % browser)
            desk.wait_drawn(again, what="the page drawn")
            shot = desk.screenshot(os.path.join(args.artefacts,
                                                "capture-%s-reopened.png" % browser.lower()))
            print("screenshot:", shot)

            saved = probe.quit()
            expect(failures, "%s: still one bookmark after the third capture, opened once" %
                   browser, [(b["title"], b["counter"]) for b in saved], [(PAGE_TITLE, 1)])
        finally:
            stop_started_by_us(desk)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("%s round trip: passed" % browser)
    return 0
