#!/usr/bin/env python3
"""vesk-clipboard's wait for a copy under a real X server: a copy the command makes
is seen even when it holds the text the clipboard had; nothing copied ends at the time
limit with the clipboard empty; another window in front, or no X server, runs no
command at all."""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import DesktopSession  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--helper", required=True, help="the vesk-clipboard executable")
    helper = parser.parse_args().helper
    failures = []

    def check(what, got, wanted):
        ok = got == wanted
        print("%-60s %s" % (what, "ok" if ok else "FAILED: got %r, wanted %r" % (got, wanted)))
        if not ok:
            failures.append(what)

    with DesktopSession(window_manager=True, tray=False, dbus=False) as desk:
        def put(text):
            desk.run(["sh", "-c", "printf '%s' \"$1\" | xclip -i -selection clipboard "
                      ">/dev/null 2>&1", "put", text])
            desk.wait_until(lambda: clipboard() == text, what="the clipboard holding %r" % text)

        def clipboard():
            return desk.run(["xclip", "-o", "-selection", "clipboard"], check=False).stdout

        def helper_run(*args, env=None):
            start = time.monotonic()
            done = desk.run([helper] + list(args), check=False, env=env or desk.env)
            return done.returncode, done.stdout, time.monotonic() - start

        copy_same = ["sh", "-c", "printf same | xclip -i -selection clipboard >/dev/null 2>&1"]
        put("same")
        status, text, _ = helper_run("copy", "clipboard", "5000", "", *copy_same)
        check("a copy of the text the clipboard had is seen", (status, text), (0, "same"))

        status, text, seconds = helper_run("await", "clipboard", "300", "", "true")
        check("nothing copied: the time limit's status", status, 5)
        check("nothing copied: it ends at its limit", 0.3 <= seconds < 5, True)
        check("nothing copied: the clipboard is empty then", clipboard(), "")

        canary = os.path.join(desk.dir, "canary")
        touch = ["touch", canary]
        status, _, _ = helper_run("await", "clipboard", "2000", "0x1", *touch)
        check("another window in front: its status", status, 3)
        check("another window in front: the command not run", os.path.exists(canary), False)

        no_x = {k: v for k, v in desk.env.items() if k != "DISPLAY"}
        status, _, _ = helper_run("await", "clipboard", "2000", "", *touch, env=no_x)
        check("no X server: the status that says do without", status, 1)
        check("no X server: the command not run", os.path.exists(canary), False)

        status, _, _ = helper_run("await", "clipboard", "2000", "", "false")
        check("the command failing: its status", status, 4)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
