#!/usr/bin/env python3
"""Vesk docks in a real tray, its menu opens on a click, again on a click right
after Escape closed it (a moment when the closed menu still has the focus, and a
press Qt takes for a double click), and "Quit" from that menu ends it with
"Goodbye!" and leaves the untouched data file as it was."""

import os
import sys

from vesk_desktop import (DesktopSession, close_menu, data_file, every_kind, open_menu,
                          parse_args, start_vesk, tray_icon, tray_panel, wait_exit, write_plist)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        before = write_plist(desk, every_kind(desk))
        stderr_path = os.path.join(desk.dir, "vesk.stderr")
        vesk = start_vesk(desk, args.vesk, stderr_path)

        icon = tray_icon(desk, tray_panel(desk))
        menu = open_menu(desk, icon)
        shot = desk.screenshot(os.path.join(args.artefacts, "desktop-tray-menu.png"))
        print("screenshot of the open menu:", shot)
        for _ in range(3):
            close_menu(desk, menu)
            menu = open_menu(desk, icon, timeout=10)

        # No item is active yet, so Up goes to the last row, "Quit".
        unselected = desk.pixels(menu)
        desk.run(["xdotool", "key", "--clearmodifiers", "Up"])
        desk.wait_drawn(menu, unlike=unselected, what="Quit selected")
        shot_quit = desk.screenshot(os.path.join(args.artefacts, "desktop-tray-menu-quit.png"))
        print("screenshot with Quit selected:", shot_quit)
        desk.run(["xdotool", "key", "--clearmodifiers", "Return"])
        code = wait_exit(vesk, 30)
        desk.stop(vesk)

        with open(stderr_path, "rb") as f:
            err = f.read().decode("utf-8", "replace")
        print("vesk's standard error:\n" + err)
        assert code == 0, "vesk ended with %r" % code
        assert "Goodbye!" in err.splitlines(), "no Goodbye! on standard error"
        assert "Data saved!" not in err, "the data file was written without a change"
        with open(data_file(desk), "rb") as f:
            after = f.read()
        assert after == before, "the data file changed although no bookmark did"
    print("tray menu and quit: passed")


if __name__ == "__main__":
    sys.exit(main())
