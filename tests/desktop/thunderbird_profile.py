"""A Thunderbird profile for desktop tests, made without the account wizard and
without the network: Local Folders with an Inbox mbox of three messages, and
the personal address book (abook.sqlite) with two cards, and a folder "Odd" of
messages whose headers look like the capture's own separators, one of them
without a Message-ID. The profile is the
default one of the test's HOME, so a plain `thunderbird mid:...` reaches it."""

import base64
import os
import sqlite3
import subprocess

MESSAGES = [
    {"id": "<engine-1@example.org>", "from": "Ada Lovelace <ada@example.org>",
     "name": "Ada Lovelace", "subject": "Analytical engine notes",
     "raw_subject": "Analytical engine notes", "date": "Mon, 02 Mar 2026 10:00:00 +0000"},
    # A quoted name and an encoded subject, both to be decoded.
    {"id": "<bug-2@example.org>", "from": '"Hopper, Grace" <grace@example.org>',
     "name": "Hopper, Grace", "subject": "Caf\u00e9 & \u201cbugs\u201d",
     "raw_subject": "=?UTF-8?B?" + base64.b64encode(
         "Caf\u00e9 & \u201cbugs\u201d".encode()).decode() + "?=",
     "date": "Tue, 03 Mar 2026 10:00:00 +0000"},
    # No name: the address stands for it.
    {"id": "<diff-3@example.org>", "from": "charles@example.org",
     "name": "charles@example.org", "subject": "Difference engine, second part",
     "raw_subject": "Difference engine,\n second part", "date": "Wed, 04 Mar 2026 10:00:00 +0000"},
]

# Header values taken as they are: a quoted name holding "<", a name ending in
# "_", a subject of underscores, and a message without a Message-ID.
ODD_MESSAGES = [
    {"id": "<smith-4@example.org>", "from": '"Smith <ops>" <ops@example.org>',
     "name": "Smith <ops>", "subject": "a___&___b _______ c",
     "raw_subject": "a___&___b _______ c", "date": "Thu, 05 Mar 2026 10:00:00 +0000"},
    {"id": "<bob-5@example.org>", "from": "Bob_ <bob@example.org>",
     "name": "Bob_", "subject": "________",
     "raw_subject": "________", "date": "Fri, 06 Mar 2026 10:00:00 +0000"},
    {"id": "", "from": "Nemo <nemo@example.org>",
     "name": "Nemo", "subject": "No ID here",
     "raw_subject": "No ID here", "date": "Sat, 07 Mar 2026 10:00:00 +0000"},
]

CARDS = [
    {"uid": "7e3f0a52-0001-4b8e-9a51-3c0e2d1f0001", "name": "Ada Lovelace",
     "first": "Ada", "last": "Lovelace", "email": "ada@example.org"},
    {"uid": "7e3f0a52-0002-4b8e-9a51-3c0e2d1f0002", "name": "Grace Hopper",
     "first": "Grace", "last": "Hopper", "email": "grace@example.org"},
]

PREFS = {
    "mail.accountmanager.accounts": "account1",
    "mail.accountmanager.localfoldersserver": "server1",
    "mail.account.account1.server": "server1",
    "mail.server.server1.directory-rel": "[ProfD]Mail/Local Folders",
    "mail.server.server1.hostname": "Local Folders",
    "mail.server.server1.name": "Local Folders",
    "mail.server.server1.type": "none",
    "mail.server.server1.userName": "nobody",
    "mail.provider.suppress_dialog_on_startup": True,
    "mail.provider.enabled": False,
    "mail.shell.checkDefaultClient": False,
    "mail.rights.version": 1,
    "mail.winsearch.firstRunDone": True,
    "mailnews.start_page.enabled": False,
    "mailnews.start_page_override.mstone": "ignore",
    "mailnews.database.global.indexer.enabled": False,
    "mailnews.auto_config.fetchFromISP.enabled": False,
    "mailnews.auto_config.fetchFromExchange.enabled": False,
    # A steady caret, so a window's picture settles once it is drawn.
    "ui.caretBlinkTime": 0,
    "mail.biff.play_sound": False,
    "mail.biff.show_alert": False,
    "app.update.enabled": False,
    "app.update.auto": False,
    "app.update.disabledForTesting": True,
    "app.donation.eoy.version.viewed": 999,
    "browser.shell.checkDefaultBrowser": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "extensions.update.enabled": False,
    "calendar.timezone.local": "UTC",
    "network.proxy.type": 0,
    "browser.aboutConfig.showWarning": False,
}


def pref_line(name, value):
    if isinstance(value, bool):
        text = "true" if value else "false"
    elif isinstance(value, int):
        text = str(value)
    else:
        text = '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')
    return 'user_pref("%s", %s);\n' % (name, text)


def mbox(messages):
    out = []
    for m in messages:
        out.append("From - Mon Mar 02 10:00:00 2026\n"
                   + ("Message-ID: %s\n" % m["id"] if m["id"] else "") +
                   "Date: %s\nFrom: %s\nTo: you@example.org\n"
                   "Subject: %s\nMIME-Version: 1.0\n"
                   "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n"
                   "Body of %s.\n\n"
                   % (m["date"], m["from"], m["raw_subject"], m["subject"]))
    return "".join(out).encode("utf-8")


def vcard(c):
    return ("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:%s\r\nN:%s;%s;;;\r\nEMAIL;PREF=1:%s\r\n"
            "UID:%s\r\nEND:VCARD\r\n" % (c["name"], c["last"], c["first"], c["email"], c["uid"]))


def write_address_book(path, cards):
    db = sqlite3.connect(path)
    db.executescript("""
        PRAGMA journal_mode=WAL;
        CREATE TABLE properties (card TEXT, name TEXT, value TEXT);
        CREATE TABLE lists (uid TEXT PRIMARY KEY, name TEXT, nickName TEXT, description TEXT);
        CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));
        CREATE INDEX properties_card ON properties(card);
        CREATE INDEX properties_name ON properties(name);
        PRAGMA user_version = 4;
    """)
    for c in cards:
        for name, value in (("_vCard", vcard(c)), ("DisplayName", c["name"]),
                            ("FirstName", c["first"]), ("LastName", c["last"]),
                            ("PrimaryEmail", c["email"]), ("LastModifiedDate", "0")):
            db.execute("INSERT INTO properties VALUES (?, ?, ?)", (c["uid"], name, value))
    db.commit()
    db.execute("PRAGMA journal_mode=DELETE")
    db.close()


def make_profile(home, messages=MESSAGES, cards=CARDS, odd=ODD_MESSAGES):
    """Writes the profile under HOME/.thunderbird; returns its folder."""
    root = os.path.join(home, ".thunderbird")
    profile = os.path.join(root, "vesk.test")
    local = os.path.join(profile, "Mail", "Local Folders")
    os.makedirs(local, exist_ok=True)
    with open(os.path.join(root, "profiles.ini"), "w") as f:
        f.write("[Profile0]\nName=vesk\nIsRelative=1\nPath=vesk.test\nDefault=1\n\n"
                "[General]\nStartWithLastProfile=1\nVersion=2\n")
    with open(os.path.join(profile, "user.js"), "w") as f:
        for name, value in PREFS.items():
            f.write(pref_line(name, value))
    with open(os.path.join(local, "Inbox"), "wb") as f:
        f.write(mbox(messages))
    with open(os.path.join(local, "Odd"), "wb") as f:
        f.write(mbox(odd))
    for name in ("Trash", "Unsent Messages"):
        open(os.path.join(local, name), "wb").close()
    write_address_book(os.path.join(profile, "abook.sqlite"), cards)
    return profile


def thunderbird_windows(desk, name=None):
    return desk.find_windows(class_="^thunderbird", name=name) if name else \
        desk.find_windows(class_="^thunderbird")


def window_name(desk, wid):
    return desk.run(["xdotool", "getwindowname", str(wid)], check=False).stdout.strip()


def start(desk, args=(), log=None):
    """Starts Thunderbird on the profile; returns (process, main window) once
    the main window shows the Inbox."""
    out = open(log, "ab") if log else subprocess.DEVNULL
    try:
        proc = desk.popen(["thunderbird"] + list(args), stdout=out, stderr=out)
    finally:
        if log:
            out.close()
    wid = desk.wait_until(lambda: main_window(desk), timeout=120, interval=0.3,
                          what="Thunderbird's main window")
    return proc, wid


def main_window(desk):
    for wid in thunderbird_windows(desk) or []:
        if "Mozilla Thunderbird" in window_name(desk, wid) or \
                "Thunderbird" in window_name(desk, wid):
            return wid
    return None


def quit(desk, proc, timeout=60):
    """Ends Thunderbird through its own quit, so the profile is saved and unlocked."""
    wid = main_window(desk)
    if wid and proc.poll() is None:
        desk.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], check=False)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            pass  # stopped below
    desk.stop(proc)
