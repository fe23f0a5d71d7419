#!/usr/bin/env python3
"""Thunderbird natively on Wayland (MOZ_ENABLE_WAYLAND=1, headless sway), end to
end, on the profile the X11 test makes, opened on its Inbox.

One message is captured by `vesk add`, then all three by the shortcut bound in
sway (the first refused as a duplicate); one contact of the address book by
`vesk add`, then both by the shortcut. Each capture's notice is the one X11
gives and the user's clipboard is put back. Chosen from the menu, a mail
bookmark shows its message and a contact bookmark shows the Address Book with
that contact selected (a capture then finds it already a bookmark). After Quit
(chosen in the menu) plistlib reads each item once with the fields the openers
need and the two openings counted."""

import json
import os
import plistlib
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sway_session import DesktopError, SwaySession  # noqa: E402
from sway_desktop import open_menu  # noqa: E402
from sway_apps import SHORTCUT, USER_CLIP, choose, clipboard, outcome, parse_args, \
    settled  # noqa: E402
from capture_desktop import start_dunst  # noqa: E402
from capture_helpers import step  # noqa: E402
from thunderbird_profile import CARDS, MESSAGES, make_profile  # noqa: E402
import vesk_desktop  # noqa: E402

INBOX_TITLE = "Inbox - Local Folders - Mozilla Thunderbird"
BOOK_TITLE = "Address Book - Mozilla Thunderbird"


def mail_title(m):
    return "%s (%s)" % (m["subject"], m["name"])


def keys(desk, *names):
    """Keys to the window in front, each a wtype -k name or a (modifiers, key) chord.
    A bare Shift last: Thunderbird acts on a key only once another follows it."""
    args = list(desk.WTYPE)
    for k in names:
        if isinstance(k, tuple):
            mods, key = k
            args += sum((["-M", m] for m in mods), []) + ["-k", key] + \
                sum((["-m", m] for m in reversed(mods)), [])
        else:
            args += ["-k", k]
        args += ["-s", "150"]
    desk.run(args + ["-k", "Shift_L"])


def front(desk, title):
    view = desk.wait_until(lambda: (lambda v: v if v and v.get("app_id") == "thunderbird"
                                    and v.get("name") == title else None)(desk.focused_view()),
                           timeout=120, interval=0.3, what="Thunderbird in front: " + title)
    settled(desk, view)
    return view


def scripts_done(desk):
    """Waits until a shell of the session's user has run and none runs any more: an
    opener's background keys are typed. Vesk starts the opener after its menu has
    closed, so at first there may be none yet."""
    def shells():
        return [n for n in desk.run(["ps", "-u", desk.user, "-o", "comm="],
                                    check=False).stdout.split() if n in ("sh", "dash", "bash")]
    desk.wait_until(shells, timeout=20, interval=0.05, what="the opener to start")
    desk.wait_until(lambda: not shells(), timeout=60, interval=0.1, what="the scripts to end")


def main():
    args = parse_args()
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.vesk)))
    failures = []

    def check(what, got, wanted):
        ok = got == wanted
        step("%-58s %s" % (what, "ok" if ok else "FAILED: got %r, wanted %r" % (got, wanted)))
        if not ok:
            failures.append(what)

    with SwaySession(build) as desk:
        home = desk.env["HOME"]
        # Natively on Wayland, on the profile of profiles.ini: the openers' too.
        desk.env.update(MOZ_ENABLE_WAYLAND="1", MOZ_LEGACY_PROFILES="1")
        err = os.path.join(desk.dir, "vesk.stderr")
        try:
            vesk_desktop.write_settings(desk, "[General]\nVeskShortcut=Ctrl+Alt+B\ngrowl=true\n")
            profile = make_profile(home)
            inbox = os.path.join(profile, "Mail", "Local Folders", "Inbox")
            # Opened on the Inbox: a pointer-less session cannot click its way there.
            with open(os.path.join(profile, "session.json"), "w") as f:
                json.dump({"rev": 0, "windows": [{"type": "3pane", "tabs": {
                    "rev": 0, "selectedIndex": 0, "tabs": [{
                        "mode": "mail3PaneTab", "ext": {}, "state": {
                            "firstTab": True, "folderPaneVisible": True,
                            "messagePaneVisible": True,
                            "folderURI": "mailbox://nobody@Local%20Folders/Inbox"}}]}}]}, f)
            desk.give(home)

            start_dunst(desk)
            with open(err, "wb") as f:
                vesk = desk.popen([desk.bin("vesk")], stdout=subprocess.DEVNULL, stderr=f)
            items = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item in the tray")
            clip = desk.popen(["wl-copy", "--foreground", USER_CLIP],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            desk.wait_until(lambda: clipboard(desk) == USER_CLIP, what="the user's clipboard")
            tb_log = open(os.path.join(desk.dir, "thunderbird.log"), "wb")
            desk.popen(["thunderbird"], stdout=tb_log, stderr=tb_log)
            main_view = front(desk, INBOX_TITLE)
            check("Thunderbird runs natively on Wayland", main_view.get("shell"), "xdg_shell")
            shown = []

            def capture(route, wanted_notice, what):
                if route == "by command":
                    desk.run([desk.bin("vesk"), "add"], check=False, timeout=90)
                else:
                    desk.run(desk.WTYPE + SHORTCUT)
                check(what + ": the notice", outcome(desk, shown, args.artefacts),
                      ("notice", ("Vesk", wanted_notice)))
                check(what + ": the clipboard put back", clipboard(desk), USER_CLIP)

            # The first unread message ("n"), the newest; then all three.
            newest = MESSAGES[-1]
            keys(desk, "n")
            settled(desk, main_view)
            capture("by command", "'%s'\nfrom Thunderbird added." % mail_title(newest),
                    "one message by the command")
            keys(desk, (["ctrl"], "a"))
            settled(desk, main_view)
            capture("by shortcut", "2 of 3 selected items from Thunderbird added.",
                    "three messages by the shortcut")
            no_source = not desk.find_views(app_id="^thunderbird$", title="mailbox:")
            check("no View Source window left open", no_source, True)
            desk.screenshot(os.path.join(args.artefacts, "sway-thunderbird-mail.png"))

            # The address book: from its search field to the first contact, then both.
            keys(desk, (["ctrl", "shift"], "b"))
            book = front(desk, BOOK_TITLE)
            keys(desk, "Tab", "Tab", "Tab", "Home")
            settled(desk, book)
            capture("by command", "'%s'\nfrom the Thunderbird address book added."
                    % CARDS[0]["name"], "one contact by the command")
            keys(desk, (["ctrl"], "a"))
            settled(desk, book)
            capture("by shortcut", "1 of 2 selected items from Thunderbird added.",
                    "two contacts by the shortcut")

            # Opening from the menu: a message, then a contact.
            mail = MESSAGES[1]
            choose(desk, items[0], mail["subject"][:4],
                   os.path.join(args.artefacts, "sway-thunderbird-menu-mail.png"))
            message = desk.wait_until(
                lambda: desk.find_views(app_id="^thunderbird$",
                                        title="^" + re.escape(mail["subject"])),
                timeout=60, interval=0.3, what="the message shown")[0]
            settled(desk, message)
            desk.screenshot(os.path.join(args.artefacts, "sway-thunderbird-mail-opened.png"))
            step("the mail bookmark shows its message: %r" % message["name"])
            card = CARDS[1]
            choose(desk, items[0], card["name"],
                   os.path.join(args.artefacts, "sway-thunderbird-menu-card.png"))
            scripts_done(desk)
            book = front(desk, BOOK_TITLE)
            desk.screenshot(os.path.join(args.artefacts, "sway-thunderbird-card-opened.png"))
            capture("by command", "'%s' is already a bookmark." % card["name"],
                    "the contact shown is the one chosen")

            open_menu(desk, items[0])
            desk.type_keys("Up", "Return")
            check("Quit ends Vesk", vesk.wait(30), 0)
            desk.stop(clip)
            with open(vesk_desktop.data_file(desk), "rb") as f:
                saved = sorted(plistlib.load(f), key=lambda b: b["ID"])
            for b in saved:
                step("  %(ID)2d %(type)-5s %(title)r %(path)r counter %(counter)d" % b)
            mails = [b for b in saved if b["type"] == "mail"]
            # The source windows come up in any order here: the two new ones as a set.
            check("the message of the first capture, exactly (plistlib)",
                  [(b["title"], b["path"]) for b in mails[:1]],
                  [(mail_title(newest), newest["id"])])
            check("the two new messages of the second capture",
                  sorted((b["title"], b["path"]) for b in mails[1:]),
                  sorted((mail_title(m), m["id"]) for m in MESSAGES if m is not newest))
            check("each message's folder, server and place",
                  [(b["mailbox"], b["mailserver"], b["mailpath"]) for b in mails],
                  [("Inbox", "UNKNOWNX", inbox)] * 3)
            check("one contact, then the other",
                  [(b["title"], b["path"]) for b in saved if b["type"] == "vCard"],
                  [(c["name"], "UID:%s;EMAIL:%s" % (c["uid"], c["email"])) for c in CARDS])
            reopened = {mail["id"], "UID:%s;EMAIL:%s" % (card["uid"], card["email"])}
            check("both openings counted, nothing else",
                  {b["path"]: b["counter"] for b in saved},
                  {b["path"]: int(b["path"] in reopened) for b in saved})
        except DesktopError:
            desk.screenshot(os.path.join(args.artefacts, "sway-thunderbird-failed.png"))
            raise
        finally:
            if os.path.exists(err):
                with open(err, errors="replace") as f:
                    print("vesk's stderr:", f.read())
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("Thunderbird on sway: passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except DesktopError as e:
        print("FAILED:", e)
        sys.exit(1)
