#!/usr/bin/env python3
"""One running Vesk per session and per data file. Two starts at the same moment
give one tray icon and one process; a later start says Vesk runs, ends with 0 and
has the running Vesk open its preferences window;
a start from another session (a runtime folder of its own) on the same data folder
is kept out by the data file's lock. After kill -9 of the running copy, the next
start runs."""

import os
import re
import signal
import sys

from vesk_commands import (assert_one_icon, private_runtime_dir, read_text, run_vesk, start,
                           vesk_icons)
from vesk_desktop import (DesktopSession, data_file, every_kind, parse_args, tray_icon,
                          tray_panel, wait_exit, write_plist)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        before = write_plist(desk, every_kind(desk))
        panel = tray_panel(desk)

        # As when the desktop's autostart and the user start it together.
        errs = [os.path.join(desk.dir, "vesk-%d.stderr" % i) for i in range(2)]
        procs = [start(desk, args.vesk, [], path) for path in errs]
        tray_icon(desk, panel)
        desk.wait_until(lambda: any(p.poll() is not None for p in procs), timeout=30,
                        what="one of two starts to end")
        ended = [i for i, p in enumerate(procs) if p.poll() is not None]
        assert len(ended) == 1, "of two starts at once, %d ended" % len(ended)
        loser, winner = ended[0], 1 - ended[0]
        assert procs[loser].returncode == 0, "the second start ended with %r" % (
            procs[loser].returncode)
        said = read_text(errs[loser]).strip()
        print("the second start said:", said)
        running = "Vesk is already running (process %d); its preferences window opens."
        assert said == running % procs[winner].pid, said
        prefs = desk.wait_for_window(name="^Vesk Preferences$", timeout=20)
        print("the second start opened the preferences window", prefs)
        # The second start has ended: no icon of its own can come later.
        assert_one_icon(desk, panel, "after two starts at once")
        assert procs[winner].poll() is None, "the running Vesk ended"

        # A start from another session on the same data folder.
        other = dict(desk.env, XDG_RUNTIME_DIR=private_runtime_dir(desk, "other-runtime"))
        result = run_vesk(desk, args.vesk, [], env=other)
        print("a start from another session said:", result.stderr.strip())
        assert result.returncode == 0, result
        assert re.search(r"^Vesk is already running on the data folder .* \(process %d\)\.$"
                         % procs[winner].pid, result.stderr, re.M), result.stderr
        result = run_vesk(desk, args.vesk, ["menu"], env=other)
        assert result.returncode == 1, "a command that cannot be handed over: %r" % result
        assert_one_icon(desk, panel, "after a start from another session")

        # kill -9 leaves the lock files and the socket behind; the next start runs.
        procs[winner].send_signal(signal.SIGKILL)
        wait_exit(procs[winner], 10)
        desk.wait_until(lambda: not vesk_icons(desk, panel), what="the killed Vesk's icon to go")
        err = os.path.join(desk.dir, "vesk-after-kill.stderr")
        again = start(desk, args.vesk, [], err)
        tray_icon(desk, panel)
        assert again.poll() is None, "the start after kill -9 ended: " + read_text(err)
        result = run_vesk(desk, args.vesk, [])
        assert result.returncode == 0, result
        assert result.stderr.strip() == running % again.pid, result.stderr
        assert_one_icon(desk, panel, "after kill -9 and a new start")
        shot = desk.screenshot(os.path.join(args.artefacts, "desktop-single-instance.png"))
        print("screenshot of the tray after kill -9 and a new start:", shot)

        again.send_signal(signal.SIGTERM)
        assert wait_exit(again, 30) == 0
        assert "Goodbye!" in read_text(err).splitlines()
        with open(data_file(desk), "rb") as f:
            assert f.read() == before, "the data file changed"
    print("one running Vesk: passed")


if __name__ == "__main__":
    sys.exit(main())
