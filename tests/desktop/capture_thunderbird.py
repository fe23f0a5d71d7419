#!/usr/bin/env python3
"""Add Bookmark from the real tray menu with Thunderbird in front, on a profile
the test makes (Local Folders, an Inbox of three messages, two contacts; no
account wizard, no network): one message, then all three; one contact, then
both. The data file (plistlib) holds each once with the fields the openers
need. In a folder of odd messages the capture script answers at once when
nothing is selected, and with all selected gives each header value as it is
(a quoted name holding "<", a name ending in "_", a subject of underscores)
and the message without a Message-ID as a record without one. With Thunderbird quit, opening a mail bookmark shows that message; opening
a contact bookmark shows the Address Book with that contact selected."""

import argparse
import os
import sys
import time
import urllib.parse

from capture_helpers import (activate, add_bookmark, and_drawn, choose_row, key, menu_order,
                             menu_screenshot, read_data, run_script, window_names)
from thunderbird_profile import CARDS, MESSAGES, ODD_MESSAGES, make_profile
from vesk_desktop import (DesktopError, DesktopSession, start_vesk, terminate, tray_icon,
                          tray_panel)

TB = "^thunderbird"


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True)
    parser.add_argument("--probe", required=True, help="the vesk_script_probe executable")
    parser.add_argument("--artefacts", required=True)
    args = parser.parse_args()
    os.makedirs(args.artefacts, exist_ok=True)
    return args


def titled(desk, text):
    for wid in desk.find_windows(class_=TB) or []:
        name = desk.run(["xdotool", "getwindowname", str(wid)], check=False).stdout
        if text in name:
            return wid
    return None


def thunderbird_pids(desk):
    pids = set()
    for wid in desk.find_windows(class_=TB, visible=False) or []:
        out = desk.run(["xprop", "-id", str(wid), "_NET_WM_PID"], check=False).stdout
        if "=" in out:
            pids.add(int(out.split("=")[1]))
    return pids


def quit_thunderbird(desk, proc=None):
    """Quits Thunderbird through its own ctrl+q; one that an opener started is
    stopped by the process id of its windows."""
    main = titled(desk, "Mozilla Thunderbird")
    if main:
        activate(desk, main)
        key(desk, "ctrl+q")
    try:
        desk.wait_until(lambda: not desk.find_windows(class_=TB), timeout=30,
                        what="Thunderbird gone")
    except DesktopError:
        pass
    for pid in thunderbird_pids(desk):
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass
    if proc is not None:
        desk.stop(proc)
    # The profile is unlocked once the last process is gone.
    desk.wait_until(lambda: not thunderbird_pids(desk) and
                    not [p for p, name in desk.processes() if name.startswith("thunderbird")],
                    timeout=30, what="Thunderbird ended")


def mail_title(m):
    return "%s (%s)" % (m["subject"], m["name"])


RECORDS_HEADER = "vesk-records 1"


def records(answer):
    """The records of a script's answer in the record form; None in another form."""
    lines = answer.split("\n")
    if lines[0] != RECORDS_HEADER:
        return None
    return [[urllib.parse.unquote(f) for f in line.split("\t")] for line in lines[1:] if line]


def odd_headers(desk, main_wid, probe, check):
    """The folder "Odd": nothing selected answers at once; all selected gives each
    message's header values as they are."""
    activate(desk, main_wid)
    # The folder tree from its "Local Folders" row; "Odd" is the last folder.
    and_drawn(desk, main_wid, "mousemove", "--sync", "143", "132", "click", "1")
    key(desk, "End")
    desk.wait_until(lambda: titled(desk, "Odd - Local Folders"), timeout=30,
                    what="the folder Odd shown")
    desk.wait_drawn(main_wid, what="the folder Odd listed")
    started = time.monotonic()
    failed, got = run_script(desk, probe, "as-get-emails")
    took = time.monotonic() - started
    check("nothing selected: no record, within 3 s", not failed and got == "" and took < 3,
          "%r after %.1f s" % (got, took))

    and_drawn(desk, main_wid, "mousemove", "--sync", "420", "142", "click", "1")
    before = desk.pixels(main_wid)
    key(desk, "ctrl+a")
    desk.wait_drawn(main_wid, unlike=before, what="every odd message selected")
    failed, got = run_script(desk, probe, "as-get-emails")
    taken = records(got) or []
    print("records of the odd messages:", taken)
    check("odd headers: each message once, its values as they are",
          sorted((r[0], r[1], r[2]) for r in taken) ==
          sorted((m["id"], m["name"], m["subject"]) for m in ODD_MESSAGES), repr(got))
    check("no View Source window left open",
          not [n for n in window_names(desk, TB) if "mailbox:" in n],
          repr(window_names(desk, TB)))


def main():
    args = parse_args()
    failures = []

    def check(what, ok, detail=""):
        print("%-62s %s" % (what, "ok" if ok else "FAILED " + detail))
        if not ok:
            failures.append(what + ": " + detail)

    def shot(name):
        path = desk.screenshot(os.path.join(args.artefacts, name))
        print("screenshot:", path)

    with DesktopSession(window_manager=True, tray=True) as desk:
        # Thunderbird picks the profile of profiles.ini, as `thunderbird mid:` will.
        desk.env["MOZ_LEGACY_PROFILES"] = "1"
        profile = make_profile(desk.env["HOME"])
        inbox = os.path.join(profile, "Mail", "Local Folders", "Inbox")
        vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk.stderr"))
        icon = tray_icon(desk, tray_panel(desk))
        tb_log = os.path.join(desk.dir, "thunderbird.log")
        tb = desk.popen(["thunderbird"], stdout=open(tb_log, "ab"), stderr=open(tb_log, "ab"))

        main_wid = desk.wait_until(lambda: titled(desk, "Local Folders - Mozilla Thunderbird"),
                                   timeout=120, interval=0.3, what="Thunderbird's main window")
        activate(desk, main_wid)
        desk.wait_drawn(main_wid, what="Thunderbird's main window drawn")
        # Local Folders, opened, then its Inbox (the layout of a 1280x800 screen).
        and_drawn(desk, main_wid, "mousemove", "--sync", "143", "132", "click", "1")
        and_drawn(desk, main_wid, "key", "--clearmodifiers", "Right")
        key(desk, "Down")
        desk.wait_until(lambda: titled(desk, "Inbox - Local Folders"), timeout=30,
                        what="the Inbox shown")
        desk.wait_drawn(main_wid, what="the Inbox's messages listed")

        # One message: the first row, the newest.
        and_drawn(desk, main_wid, "mousemove", "--sync", "420", "142", "click", "1")
        add_bookmark(desk, icon)
        menu_screenshot(desk, icon, os.path.join(args.artefacts, "desktop-mail-1.png"))
        # All three: the first is taken again and refused as a duplicate.
        activate(desk, main_wid)
        desk.run(["xdotool", "mousemove", "--sync", "420", "142", "click", "1"])
        and_drawn(desk, main_wid, "key", "--clearmodifiers", "ctrl+a")
        add_bookmark(desk, icon)
        menu_screenshot(desk, icon, os.path.join(args.artefacts, "desktop-mail-3.png"))
        check("no View Source window left open",
              not [n for n in window_names(desk, TB) if "mailbox:" in n],
              repr(window_names(desk, TB)))
        odd_headers(desk, main_wid, args.probe, check)

        # The address book: one contact, then both.
        activate(desk, main_wid)
        key(desk, "ctrl+shift+b")
        desk.wait_until(lambda: titled(desk, "Address Book - Mozilla Thunderbird"), timeout=30,
                        what="the Address Book tab")
        desk.wait_drawn(main_wid, what="the Address Book drawn")
        # From the search field: its button, the layout button, then the list.
        and_drawn(desk, main_wid, "key", "--clearmodifiers", "Tab", "Tab", "Tab", "Home")
        add_bookmark(desk, icon)
        menu_screenshot(desk, icon, os.path.join(args.artefacts, "desktop-card-1.png"))
        and_drawn(desk, main_wid, "key", "--clearmodifiers", "ctrl+a")
        add_bookmark(desk, icon)
        menu_screenshot(desk, icon, os.path.join(args.artefacts, "desktop-card-2.png"))

        code = terminate(vesk, 60)
        desk.stop(vesk)
        check("vesk ended cleanly", code == 0, str(code))
        data = sorted(read_data(desk), key=lambda b: b["ID"])
        print("bookmarks in the data file:")
        for b in data:
            print("  %(ID)2d %(type)-5s %(title)r %(path)r" % b,
                  {k: b[k] for k in ("mailbox", "mailserver", "mailpath") if k in b})

        newest = MESSAGES[-1]
        wanted_mail = [newest] + [m for m in reversed(MESSAGES) if m is not newest]
        mails = [b for b in data if b["type"] == "mail"]
        check("one message, then three: each once, in the list's order",
              [(b["title"], b["path"]) for b in mails] ==
              [(mail_title(m), m["id"]) for m in wanted_mail],
              repr([(b["title"], b["path"]) for b in mails]))
        check("each message's folder, server and place",
              all((b["mailbox"], b["mailserver"], b["mailpath"]) == ("Inbox", "UNKNOWNX", inbox)
                  for b in mails))
        cards = [b for b in data if b["type"] == "vCard"]
        check("one contact, then two: each once",
              [(b["title"], b["path"]) for b in cards] ==
              [(c["name"], "UID:%s;EMAIL:%s" % (c["uid"], c["email"])) for c in CARDS],
              repr([(b["title"], b["path"]) for b in cards]))
        check("IDs 1 to 5", [b["ID"] for b in data] == [1, 2, 3, 4, 5])
        check("one date for the two new messages of the second capture",
              len(mails) == 3 and mails[1]["date"] == mails[2]["date"])

        quit_thunderbird(desk, tb)
        check("Thunderbird quit", not desk.find_windows(class_=TB))

        # Opening from the menu, Thunderbird not running: the message is shown.
        mail = next(b for b in mails if b["path"] == MESSAGES[1]["id"])
        card = cards[0]
        vesk = start_vesk(desk, args.vesk, os.path.join(desk.dir, "vesk2.stderr"))
        icon = tray_icon(desk, tray_panel(desk))
        rows = [b["ID"] for b in menu_order(data)]
        choose_row(desk, icon, rows.index(mail["ID"]) + 1)
        wid = desk.wait_until(lambda: titled(desk, MESSAGES[1]["subject"]), timeout=120,
                              interval=0.3, what="the message shown")
        desk.wait_drawn(wid, what="the message drawn")
        shot("desktop-mail-opened.png")
        check("the mail bookmark shows its message", bool(wid))

        choose_row(desk, icon, rows.index(card["ID"]) + 1)
        desk.wait_until(lambda: titled(desk, "Address Book - Mozilla Thunderbird"), timeout=60,
                        what="the Address Book tab")
        # The opener types into the tab in the background; the capture's own keys must
        # not come in between, so it asks once that is done.
        desk.wait_scripts_done()
        desk.wait_drawn(titled(desk, "Address Book - Mozilla Thunderbird"),
                        what="the contact found and shown")
        failed, got = run_script(desk, args.probe, "as-get-vCard")
        shot("desktop-card-opened.png")
        check("the contact bookmark shows that contact selected",
              got == "%s\n%s\t%s" % (RECORDS_HEADER, card["title"], card["path"]), repr(got))

        terminate(vesk, 60)
        desk.stop(vesk)
        counted = {b["ID"]: b["counter"] for b in read_data(desk)}
        check("both openings counted, nothing else",
              counted == {b["ID"]: int(b["ID"] in (mail["ID"], card["ID"])) for b in data},
              repr(counted))
        quit_thunderbird(desk)

    if failures:
        print("\n".join(["FAILED:"] + failures))
        return 1
    print("Thunderbird captures: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
