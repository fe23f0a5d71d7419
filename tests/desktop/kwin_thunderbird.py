#!/usr/bin/env python3
"""Thunderbird natively on Wayland under a headless KWin (Plasma's compositor), on
the profile the X11 test makes, opened on its Inbox: one message captured by
`vesk add`, then all three by the shortcut KGlobalAccel holds for Vesk (pressed
through KWin's fake input), each message once, and a contact of the address book
by `vesk add`, read back with plistlib after Quit, chosen in the menu with keys."""

import json
import os
import plistlib
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kwin_session import run_test  # noqa: E402
from kwin_desktop import capture_done, expect, open_menu, parse_args, vesk_pid  # noqa: E402
from sway_thunderbird import BOOK_TITLE, INBOX_TITLE, mail_title  # noqa: E402
from thunderbird_profile import CARDS, MESSAGES, make_profile  # noqa: E402
import vesk_desktop  # noqa: E402


def main():
    args = parse_args()

    def body(desk, err, failures):
        home = desk.env["HOME"]
        # Natively on Wayland, on the profile of profiles.ini: the openers' too.
        desk.env.update(MOZ_ENABLE_WAYLAND="1", MOZ_LEGACY_PROFILES="1")
        vesk_desktop.write_settings(desk, "[General]\nVeskShortcut=Ctrl+Alt+B\n")
        profile = make_profile(home)
        # Opened on the Inbox: a pointer-less session cannot click its way there.
        with open(os.path.join(profile, "session.json"), "w") as f:
            json.dump({"rev": 0, "windows": [{"type": "3pane", "tabs": {
                "rev": 0, "selectedIndex": 0, "tabs": [{
                    "mode": "mail3PaneTab", "ext": {}, "state": {
                        "firstTab": True, "folderPaneVisible": True,
                        "messagePaneVisible": True,
                        "folderURI": "mailbox://nobody@Local%20Folders/Inbox"}}]}}]}, f)
        desk.give(home)

        with open(err, "wb") as f:
            vesk = desk.popen([desk.bin("vesk")], env=dict(desk.env, QT_QPA_PLATFORM="wayland"),
                              stdout=subprocess.DEVNULL, stderr=f)
        items = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item in the tray")
        pid = vesk_pid(vesk)
        tb_log = open(os.path.join(desk.dir, "thunderbird.log"), "wb")
        desk.popen(["thunderbird"], stdout=tb_log, stderr=tb_log)
        inbox = desk.wait_for_window(caption="^%s$" % INBOX_TITLE, timeout=120)
        expect(failures, "Thunderbird runs natively on Wayland", inbox["x11_id"], 0)
        desk.activate(inbox)

        # The first unread message ("n"), the newest; then all three.
        # A bare Shift after the key, which Thunderbird acts on only once another
        # follows. Nothing KWin tells shows the selection (its caption stays, and a
        # headless KWin takes no screenshot): a moment for the message list instead.
        desk.press_keys("n", "Shift_L")
        time.sleep(1)
        desk.run([desk.bin("vesk"), "add"], check=False, timeout=90)
        capture_done(desk, pid, failures, "one message by the command")
        desk.press_keys("ctrl+a", "Shift_L")
        time.sleep(1)
        desk.press_keys("ctrl+alt+b")
        capture_done(desk, pid, failures, "three messages by the shortcut")

        # The address book: from its search field to the first contact.
        desk.press_keys("ctrl+shift+b", "Shift_L")
        desk.wait_until(lambda: (desk.active_window() or {}).get("caption") == BOOK_TITLE,
                        timeout=30, what="the Address Book in front")
        time.sleep(1)
        desk.press_keys("Tab", "Tab", "Tab", "Home", "Shift_L")
        time.sleep(1)
        desk.run([desk.bin("vesk"), "add"], check=False, timeout=90)
        capture_done(desk, pid, failures, "one contact by the command")

        # Quit, chosen in the menu (its last row), saves the list.
        open_menu(desk, items[0])
        desk.press_keys("Up", "Return")
        expect(failures, "Quit ends Vesk", vesk.wait(30), 0)
        with open(vesk_desktop.data_file(desk), "rb") as f:
            saved = sorted(plistlib.load(f), key=lambda b: b["ID"])
        # The View Source windows of several come in any order.
        titles = [b["title"] for b in saved if b["type"] == "mail"]
        expect(failures, "the newest message, then the other two, each once (plistlib)",
               (titles[:1], sorted(titles[1:])),
               ([mail_title(MESSAGES[-1])], sorted(mail_title(m) for m in MESSAGES[:-1])))
        expect(failures, "the first contact (plistlib)",
               [b["title"] for b in saved if b["type"] == "vCard"], [CARDS[0]["name"]])

    return run_test("KWin Thunderbird", args.vesk, body, probe=args.probe)


if __name__ == "__main__":
    sys.exit(main())
