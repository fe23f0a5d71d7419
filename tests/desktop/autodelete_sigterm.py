#!/usr/bin/env python3
"""With "autodeleting" on, SIGTERM saves a data file without the "file"
Bookmark whose path is gone, and with every other Bookmark as it was, in value
and in type (read back with plistlib)."""

import os
import plistlib
import sys

from vesk_desktop import (MISSING_FILE_ID, DesktopSession, by_id, data_file, every_kind,
                          open_menu, parse_args, start_vesk, terminate, tray_icon, tray_panel,
                          write_plist, write_settings)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        bookmarks = every_kind(desk)
        write_plist(desk, bookmarks)
        write_settings(desk, "[General]\nautodeleting=true\n")
        stderr_path = os.path.join(desk.dir, "vesk.stderr")
        vesk = start_vesk(desk, args.vesk, stderr_path)

        # A menu that opens has been built, so the pruning has run.
        open_menu(desk, tray_icon(desk, tray_panel(desk)))
        desk.run(["xdotool", "key", "Escape"])
        code = terminate(vesk)
        desk.stop(vesk)

        with open(stderr_path, "rb") as f:
            err = f.read().decode("utf-8", "replace")
        print("vesk's standard error:\n" + err)
        assert code == 0, "vesk ended with %r after SIGTERM" % code
        lines = err.splitlines()
        assert "Data saved!" in lines and "Goodbye!" in lines, "no save or no Goodbye!"
        assert lines.index("Data saved!") < lines.index("Goodbye!")

        with open(data_file(desk), "rb") as f:
            saved = plistlib.load(f)
        assert isinstance(saved, list) and all(isinstance(b, dict) for b in saved)
        ids = [b.get("ID") for b in saved]
        assert len(ids) == len(set(ids)), "a Bookmark was written twice: %r" % ids

        expected = by_id(b for b in bookmarks if b["ID"] != MISSING_FILE_ID)
        got = by_id(saved)
        assert MISSING_FILE_ID not in got, "the missing file's Bookmark is still there"
        assert set(got) == set(expected), "Bookmarks lost or added: %r" % (
            set(got) ^ set(expected))
        for ident, value in expected.items():
            assert got[ident] == value, "Bookmark %d changed:\n  was %r\n  now %r" % (
                ident, value, got[ident])
    print("autodeleting and SIGTERM: passed")


if __name__ == "__main__":
    sys.exit(main())
