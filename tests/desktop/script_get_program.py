#!/usr/bin/env python3
""""as-get-program" under a real X server with openbox: with a window of a known
class in front it names the role and the application's own name, and with no window in front it
gives the empty result. Runs through the real script runner (vesk_script_probe)."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import DesktopSession  # noqa: E402

# (class, instance, role, title) -> what "as-get-program" must give: the role, then
# the application's own name
CASES = [
    (("Pcmanfm", "pcmanfm", None, None), "Finder\nPCManFM"),
    (("Chromium", "chromium", None, None), "Google Chrome\nChromium"),
    (("firefox-esr", "Navigator", None, None), "Firefox\nFirefox"),
    (("vlc", "vlc", None, None), "iTunes\nVLC media player"),
    (("thunderbird-default", "Mail", "3pane", "Inbox - Mozilla Thunderbird"),
     "Mail\nThunderbird"),
    (("thunderbird-default", "Mail", "addressbook", "Address Book"),
     "Address Book\nThunderbird"),
    (("Gimp-2.10", "gimp", None, None), "Gimp-2.10\nGimp-2.10"),
]


def get_program(desk, probe):
    done = desk.run([probe, "run", "as-get-program"], check=False)
    assert done.returncode in (0, 3), done
    return done.returncode == 3, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True, help="the vesk_script_probe executable")
    args = parser.parse_args()
    failures = []

    def check(what, got, expected):
        print("%-45s -> %r" % (what, got))
        if got != expected:
            failures.append("%s: expected %r, got %r" % (what, expected, got))

    with DesktopSession(window_manager=True) as desk:
        failed, out, err = get_program(desk, args.probe)
        check("no window yet", (failed, out), (False, ""))

        for (cls, instance, role, title), expected in CASES:
            cmd = [args.probe, "window", cls, instance]
            if role:
                cmd += [role, title]
            window = desk.popen(cmd)
            pattern = "^%s$" % cls.replace(".", r"\.")
            wid = desk.wait_for_window(class_=pattern)
            desk.wait_until(lambda: desk.active_window() == wid, what="%s in front" % cls)
            failed, out, err = get_program(desk, args.probe)
            check("%s / %s in front" % (instance, cls), (failed, out, err), (False, expected, ""))
            desk.stop(window)
            desk.wait_until(lambda: not desk.find_windows(class_=pattern, visible=False),
                            what="%s gone" % cls)

        # The last window closed (openbox may still name it as active, a window gone).
        failed, out, err = get_program(desk, args.probe)
        check("every window closed", (failed, out), (False, ""))

    if failures:
        print("\n".join(["FAILED:"] + failures))
        return 1
    print("all %d cases passed" % (len(CASES) + 2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
