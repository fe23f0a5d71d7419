#!/usr/bin/env python3
"""What Vesk puts into sway does not outlive it, on a headless sway.

A Vesk with the shortcut Ctrl+Alt+B is killed with SIGKILL: its binding is
still in sway then (a press gives a binding event, and the terminal in front
gets nothing). A Vesk started next with Ctrl+Alt+N takes the old binding away
(the press reaches the terminal and sway tells of no binding) and binds its
own, and binds it again after sway reloads its configuration. Over both starts
the menu's window rule is added to sway once (sway runs with -V, which logs
every command it is given). Ended with SIGTERM, Vesk takes
its binding back too."""

import json
import os
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sway_session import DesktopError, SwaySession  # noqa: E402
import vesk_desktop  # noqa: E402


def expect(failures, what, got, wanted):
    if got == wanted:
        print("%s: ok" % what)
    else:
        print("%s: got %r, wanted %r" % (what, got, wanted))
        failures.append(what)


def chord(desk, key):
    desk.run(desk.WTYPE + ["-M", "ctrl", "-M", "alt", "-k", key, "-m", "alt", "-m", "ctrl"])


class Bindings:
    """sway's binding events, read as they come (swaymsg -m, one JSON line each)."""

    def __init__(self, desk):
        self.proc = desk.popen(["swaymsg", "-r", "-m", "-t", "subscribe", '["binding", "tick"]'],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.buffer = b""
        # sway sends a first tick as soon as one subscribes.
        while not (self._line(10) or {}).get("first"):
            pass

    def _line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise DesktopError("swaymsg's subscription ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def next(self, timeout=10):
        """The next binding event: (command, symbol); None when none came in time."""
        deadline = time.monotonic() + timeout
        while True:
            event = self._line(max(0, deadline - time.monotonic()))
            if event is None:
                return None
            if isinstance(event, dict) and "binding" in event:
                return event["binding"]["command"], event["binding"]["symbol"]


def sway_said(desk, command):
    """How often sway was given the command (sway -V logs each one)."""
    with open(desk.sway_log, errors="replace") as f:
        return sum("Handling command '%s" % command in line for line in f)


def vesk_pid(desk, item):
    """The process behind the tray item (what popen gave is runuser's)."""
    out = desk.run(["busctl", "--user", "--json=short", "call", "org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", "s", item.partition("/")[0]])
    return json.loads(out.stdout)["data"][0]


def start(desk, shortcut, err):
    vesk_desktop.write_settings(desk, "[General]\nVeskShortcut=%s\n" % shortcut)
    desk.give(desk.env["HOME"])
    vesk = vesk_desktop.start_vesk(desk, desk.bin("vesk"), err)
    # The shortcuts are bound before the icon is put in the tray.
    item = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item")[0]
    return vesk, item


def main():
    args = vesk_desktop.parse_args()
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.vesk)))
    failures = []
    desk = SwaySession(build)
    desk.sway_args = ["-V"]
    with desk:
        err = os.path.join(desk.dir, "vesk.stderr")
        try:
            vesk_desktop.write_plist(desk, vesk_desktop.many(desk, 3))
            typed = os.path.join(desk.env["HOME"], "typed")
            desk.give(desk.env["HOME"])
            # The terminal keeps every byte it is given, at once.
            desk.popen(["foot", "-a", "vesk-test-term", "sh", "-c",
                        "stty raw -echo; exec cat > '%s'" % typed],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            def term_in_front():
                return (desk.focused_view() or {}).get("app_id") == "vesk-test-term" \
                    and os.path.exists(typed)
            desk.wait_until(term_in_front, what="the terminal in front")
            bindings = Bindings(desk)

            first, item = start(desk, "Ctrl+Alt+B", err)
            chord(desk, "b")
            expect(failures, "the first Vesk's shortcut is bound in sway", bindings.next(),
                   ("nop vesk-shortcut VeskShortcut", "b"))
            os.kill(vesk_pid(desk, item), signal.SIGKILL)
            first.wait(10)
            desk.wait_until(lambda: not desk.tray_items(), what="the item gone from the tray")
            desk.wait_until(term_in_front, what="the terminal in front again")
            # Left in sway by the killed Vesk: the press is sway's and no one's.
            chord(desk, "b")
            expect(failures, "a killed Vesk's binding is left in sway", bindings.next(),
                   ("nop vesk-shortcut VeskShortcut", "b"))

            second, item = start(desk, "Ctrl+Alt+N", err)
            chord(desk, "b")
            desk.wait_until(lambda: open(typed, "rb").read(), what="the key in the terminal")
            expect(failures, "the old key reaches the terminal", open(typed, "rb").read(),
                   b"\x1b\x02")
            # A reload of sway's configuration drops what was bound since it started:
            # Vesk binds its key again.
            desk.command("reload")
            desk.wait_until(lambda: sway_said(desk, "bindsym --no-warn --no-repeat Ctrl+Mod1+n")
                            == 2, what="the key bound again after the reload")
            chord(desk, "n")
            # The first binding event since the kill: none for the old key.
            expect(failures, "the second Vesk's shortcut is bound, the old one is not",
                   bindings.next(), ("nop vesk-shortcut VeskShortcut", "n"))

            # Vesk's alert for the terminal (no page to bookmark) goes with it.
            os.kill(vesk_pid(desk, item), signal.SIGTERM)
            expect(failures, "SIGTERM ends Vesk", second.wait(30), 0)
            desk.wait_until(term_in_front, what="the terminal in front at the end")
            chord(desk, "n")
            desk.wait_until(lambda: len(open(typed, "rb").read()) > 2,
                            what="the key in the terminal")
            expect(failures, "a Vesk that ended takes its binding back",
                   open(typed, "rb").read(), b"\x1b\x02\x1b\x0e")

            expect(failures, "the menu's rule is added once over two starts",
                   sway_said(desk, "for_window"), 1)
        finally:
            if os.path.exists(err):
                with open(err, errors="replace") as f:
                    print("vesk's stderr:", f.read())
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("sway bindings: passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except DesktopError as e:
        print("FAILED:", e)
        sys.exit(1)
