#!/usr/bin/env python3
"""Vesk on a headless KWin (Plasma's compositor), natively on Wayland, with
waybar's tray standing in for Plasma's panel.

The scripts' front window comes from KWin: as-get-program, through the real
script runner, names a native Wayland window and an Xwayland one (the X11
route) and gives nothing with no window active. The shortcut recorded for "Add
Bookmark" is held by KGlobalAccel under Vesk's component and its press (KWin's
fake input) gives the unsupported-window alert; one that KWin holds already is
told as taken; KGlobalAccel's own cases (a key moved to another, one of another
name, one let go, the action run once) go through the real service. The tray
item's Activate opens the menu as a borderless, kept-above, active window just
below the bar at its right end; keys reach it, not the terminal in front. Keys sent while the user holds Ctrl+Alt (another
fake keyboard holding them) arrive without them; typed text arrives as it is,
and text with a character the layout lacks types nothing. A native Firefox page
is bookmarked exactly by `vesk add` (the title from KWin, the address copied
with keys sent through fake input) and, reopened from the menu with a
native window in front and again with an Xwayland one, brings Firefox to the front; so is the same page in a native
Chromium, and so is every item selected in a native Thunar (a URI list through wl-paste); one
of its files, chosen in the menu by typing its name, opens. All is read back
with plistlib after Quit, chosen in the menu with keys."""

import argparse
import os
import plistlib
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kwin_session import DesktopError, run_test  # noqa: E402
from capture_desktop import PAGE_TITLE, install_browser_launchers, serve_page  # noqa: E402
from capture_files import TREES, expected, make_tree  # noqa: E402
from capture_helpers import record_opens  # noqa: E402
import vesk_desktop  # noqa: E402

MENU_TITLE = "^Vesk menu$"
VESK_CLASS = r"^io\.github\.vesk\.Vesk$"
# Qt's combined key codes, as KGlobalAccel holds them.
CTRL, ALT = 0x04000000, 0x08000000


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True, help="the vesk executable of the build")
    parser.add_argument("--probe", required=True, help="the vesk_kwin_probe executable")
    parser.add_argument("--script-probe", required=True, help="the vesk_script_probe executable")
    parser.add_argument("--key-holder", required=True, help="the vesk_key_holder executable")
    parser.add_argument("--artefacts", required=True, help="folder for screenshots")
    args = parser.parse_args()
    os.makedirs(args.artefacts, exist_ok=True)
    return args


def expect(failures, what, got, wanted):
    if got == wanted:
        print("%s: ok" % what)
    else:
        print("%s: got %r, wanted %r" % (what, got, wanted))
        failures.append(what)


def open_menu(desk, item):
    """Activates the tray item; the menu once it is active and has stopped moving."""
    desk.activate_tray_item(item, desk.width - 10, 15)
    last = None
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = desk.find_windows(caption=MENU_TITLE)
        menu = found[0] if found else None
        if menu and menu["active"] and last and (menu["x"], menu["y"]) == (last["x"], last["y"]):
            return menu
        last = menu
        time.sleep(0.2)
    raise DesktopError("the menu did not settle active: %r" % last)


def menu_gone(desk):
    desk.wait_until(lambda: not desk.find_windows(caption=MENU_TITLE), timeout=10,
                    what="the menu closed")


def alert_in_front(desk):
    w = desk.active_window()
    return w if w and w["resource_class"] == "io.github.vesk.Vesk" and \
        w["caption"] != "Vesk menu" else None


def children(pid):
    """The processes whose parent is pid."""
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    # "pid (comm) state ppid ...": comm may hold spaces.
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        out.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return out


def vesk_pid(proc):
    """Vesk's own process: the one started, or under root runuser's child's child."""
    pid = proc.pid
    while True:
        with open("/proc/%d/comm" % pid) as f:
            if f.read().strip() == "vesk":
                return pid
        below = children(pid)
        if not below:
            raise DesktopError("no vesk process under %d" % proc.pid)
        pid = below[0]


def capture_done(desk, pid, failures, what):
    """Waits for the capture that `vesk add` asked for (Vesk answers the command at
    once and captures from its event loop): its scripts, children of Vesk, start,
    then none has run for half a second (one script starts as the one before ends).
    Then no alert may be in front (else the windows, to tell what came up)."""
    desk.wait_until(lambda: children(pid), timeout=20, interval=0.01,
                    what="the capture's start")
    quiet = []

    def ended():
        if children(pid):
            quiet.clear()
        else:
            quiet.append(time.monotonic())
        return quiet and quiet[-1] - quiet[0] >= 0.5
    desk.wait_until(ended, timeout=60, what="the capture's end")
    alert = alert_in_front(desk)
    if alert:
        print("an alert after %s; the windows:" % what)
        for w in desk.windows():
            print("   ", w)
        failures.append("no alert after " + what)
        desk.press_keys("Return")


def get_program(desk, probe):
    done = desk.run([desk.bin(probe), "run", "as-get-program"], check=False)
    return done.stdout.splitlines()


def main():
    args = parse_args()

    def body(desk, err, failures):
        # Alt+F3 is KWin's own (the window menu), so the menu's shortcut cannot have it.
        vesk_desktop.write_plist(desk, vesk_desktop.many(desk, 5))
        vesk_desktop.write_settings(desk, "[General]\nVeskShortcut=Ctrl+Alt+B\n"
                                    "ShortcutShowMenu=Alt+F3\n")
        desk.give(desk.env["HOME"])

        # KGlobalAccel through Vesk's shortcuts, case by case, on the real service.
        told = desk.run([desk.bin(os.path.basename(args.probe)), "shortcuts"],
                        check=False).stdout.splitlines()
        expect(failures, "KGlobalAccel: a key, moved, another name's, KWin's, pressed, let go",
               told, ["A gets Ctrl+Alt+J: registered",
                      "Ctrl+Alt+J free for others: no",
                      "A moves to Ctrl+Alt+K: registered",
                      "Ctrl+Alt+J free for others: yes",
                      "Ctrl+Alt+K free for others: no",
                      "B asks for Ctrl+Alt+K: duplicate",
                      "B asks for KWin's Alt+F3: taken",
                      "A's action ran: once",
                      "Ctrl+Alt+K free for others after A let go: yes"])

        # The front window through KWin, for a native window, an Xwayland one and none.
        # Qt names a native window after its executable's file: the probe's copy.
        shutil.copy(desk.bin("vesk_script_probe"), desk.bin("pcmanfm"))
        for platform, exe, cls, wanted in (
                ("wayland", "pcmanfm", "pcmanfm", ["Finder", "PCManFM"]),
                ("xcb", "vesk_script_probe", "Thunar", ["Finder", "Thunar"])):
            probe = desk.popen([desk.bin(exe), "window", cls, cls.lower()],
                               env=dict(desk.env, QT_QPA_PLATFORM=platform),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            window = desk.wait_for_window(resource_class="(?i)^%s$" % cls)
            print("probe window on %s: x11 id %s" % (platform, window["x11_id"]))
            desk.activate(window)
            expect(failures, "as-get-program with a %s window in front" % platform,
                   get_program(desk, "vesk_script_probe"), wanted)
            desk.stop(probe)
        desk.wait_until(lambda: desk.active_window() is None, what="no window active")
        expect(failures, "as-get-program with no window active",
               get_program(desk, "vesk_script_probe"), [])

        # A terminal in front (Xwayland: foot does not start on KWin's virtual output).
        typed = os.path.join(desk.env["HOME"], "typed")
        desk.popen(["xterm", "-class", "VeskTestTerm", "-T", "a terminal", "-e", "sh", "-c",
                    "stty raw -echo; exec cat > '%s'" % typed],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        term = desk.wait_for_window(resource_class="^vesktestterm$")
        desk.wait_until(lambda: os.path.exists(typed), what="the terminal's file")
        desk.activate(term)

        # The browsers' launchers go on the PATH that Vesk, and so its openers, get.
        install_browser_launchers(desk)
        desk.give(desk.dir + "/profiles")
        desk.give(desk.dir + "/bin")
        with open(err, "wb") as f:
            # Firefox then runs natively on Wayland, and an opening reaches it there.
            vesk = desk.popen([desk.bin("vesk")], env=dict(desk.env, QT_QPA_PLATFORM="wayland",
                                                            MOZ_ENABLE_WAYLAND="1"),
                              stdout=subprocess.DEVNULL, stderr=f)
        items = desk.wait_until(desk.tray_items, timeout=30, what="Vesk's item in the tray")
        pid = vesk_pid(vesk)
        expect(failures, "one item in the tray", len(items), 1)

        # The shortcuts, in KGlobalAccel under Vesk's component.
        held = desk.wait_until(
            lambda: desk.run(["busctl", "--user", "call", "org.kde.kglobalaccel", "/kglobalaccel",
                              "org.kde.KGlobalAccel", "shortcut", "as", "4", "vesk",
                              "VeskShortcut", "Vesk", "VeskShortcut"],
                             check=False).stdout.strip() == "ai 1 %d" % (CTRL | ALT | ord("B")),
            what="Ctrl+Alt+B held by KGlobalAccel")
        expect(failures, "Ctrl+Alt+B is held by KGlobalAccel for Vesk", held, True)
        desk.wait_until(lambda: "Alt+F3 (ShortcutShowMenu) is already used by another "
                        "application" in open(err, errors="replace").read(),
                        what="KWin's Alt+F3 told as taken")
        print("KWin's own Alt+F3 is told as taken: ok")
        time.sleep(1)  # the launch lists every bookmark first

        # The menu: no frame, above the others, active, below the bar at its right end.
        menu = open_menu(desk, items[0])
        print("menu at", menu)
        expect(failures, "the menu has no frame", menu["no_border"], True)
        expect(failures, "the menu is kept above", menu["keep_above"], True)
        expect(failures, "the menu's top is the bar's bottom edge", menu["y"], 30)
        expect(failures, "the menu's right is the tray's end", menu["x"] + menu["width"],
               desk.width)
        desk.press_keys("Escape")
        menu_gone(desk)
        expect(failures, "keys reached the menu, not the terminal", open(typed, "rb").read(),
               b"")
        desk.wait_until(lambda: (desk.active_window() or {}).get("id") == term["id"],
                        what="the terminal active again")

        # The shortcut pressed (fake input through KWin): the alert, for the terminal.
        desk.press_keys("ctrl+alt+b")
        alert = desk.wait_until(lambda: alert_in_front(desk), what="the alert after the shortcut")
        print("the shortcut held by KGlobalAccel gives the alert: ok", alert["caption"])
        desk.press_keys("Return")
        desk.wait_until(lambda: not desk.find_windows(caption="^%s$" % alert["caption"],
                                                      resource_class=VESK_CLASS),
                        what="the alert closed")
        # The check above can fail: the terminal takes keys when it is active.
        desk.activate(term)
        desk.press_keys("x")
        desk.wait_until(lambda: open(typed, "rb").read() == b"x", what="a key in the terminal")
        # Keys sent while the user still holds a shortcut's modifiers: without them.
        holder = desk.popen([desk.bin(os.path.basename(args.key_holder)), "ctrl+Alt_L"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        expect(failures, "Ctrl+Alt held down", holder.stdout.readline(), b"down\n")
        desk.press_keys("y")
        holder.stdin.close()
        expect(failures, "the holder let go", holder.wait(10), 0)
        desk.wait_until(lambda: len(open(typed, "rb").read()) > 1,
                        what="the key in the terminal")
        expect(failures, "a key sent with Ctrl+Alt held comes without them",
               open(typed, "rb").read(), b"xy")
        # Typed text (the prelude's type_text): Shift where the layout needs it, and
        # nothing at all when one character has no key.
        kwin_helper = os.path.join(desk.prefix, "libexec", "vesk", "vesk-kwin")
        expect(failures, "text with a character the layout lacks is refused",
               desk.run([kwin_helper, "type", "ab\u65e5"], check=False).returncode, 1)
        desk.run([kwin_helper, "type", "A b&C-~\"'|"])
        desk.wait_until(lambda: len(open(typed, "rb").read()) >= 12,
                        what="the typed text in the terminal")
        expect(failures, "text typed through the fake keyboard arrives as it is",
               open(typed, "rb").read(), b"xyA b&C-~\"'|")

        # A Firefox page natively on Wayland, captured by `vesk add`.
        url = serve_page(desk)
        desk.popen(["firefox-esr", url], env=dict(desk.env, MOZ_ENABLE_WAYLAND="1"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        page = desk.wait_for_window(resource_class="^firefox", caption="^" + PAGE_TITLE[:8],
                                    timeout=90)
        expect(failures, "Firefox runs natively on Wayland", page["x11_id"], 0)
        desk.activate(page)
        time.sleep(1)
        done = desk.run([desk.bin("vesk"), "add"], check=False, timeout=60)
        print("vesk add:", done.returncode, done.stdout, done.stderr)
        capture_done(desk, pid, failures, "the Firefox capture")

        # The windows of a program, as the mail scripts ask for them.
        expect(failures, "vesk-kwin windows lists Firefox's window",
               desk.run([kwin_helper, "windows", "^firefox"]).stdout.split(), [page["id"]])
        other = desk.popen([desk.bin("pcmanfm"), "window", "pcmanfm", "pcmanfm"],
                           env=dict(desk.env, QT_QPA_PLATFORM="wayland"),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        other_window = desk.wait_for_window(resource_class="^pcmanfm$")
        # The page reopened from the menu with that window in front, then with the
        # Xwayland terminal (the X11 route): Firefox, asked for it by another
        # program, is brought to the front by the opener.
        for front in (other_window, term):
            desk.run([kwin_helper, "activate", front["id"]])
            desk.wait_until(lambda: (desk.active_window() or {}).get("id") == front["id"],
                            what="%s activated by vesk-kwin" % front["caption"])
            open_menu(desk, items[0])
            desk.press_keys("F", "i", "s", "h", "Return")
            try:
                desk.wait_until(lambda: (desk.active_window() or {}).get("id") == page["id"],
                                timeout=20, what="Firefox in front after the page's opening")
                print("the page opened from the menu over %s brings Firefox to the front: ok"
                      % front["caption"])
            except DesktopError:
                print("Firefox not in front after the page's opening over %s; the windows:"
                      % front["caption"])
                for w in desk.windows():
                    print("   ", w)
                failures.append("Firefox in front after the opening over " + front["caption"])
        desk.stop(other)
        expect(failures, "the menu's keys did not reach the terminal", open(typed, "rb").read(),
               b"xyA b&C-~\"'|")

        # The same page in Chromium natively on Wayland, from a server of its own.
        chromium_url = serve_page(desk)
        desk.popen(["chromium", "--ozone-platform=wayland", chromium_url],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        page = desk.wait_for_window(resource_class="^chromium", caption="^" + PAGE_TITLE[:8],
                                    timeout=90)
        expect(failures, "Chromium runs natively on Wayland", page["x11_id"], 0)
        desk.activate(page)
        time.sleep(1)
        done = desk.run([desk.bin("vesk"), "add"], check=False, timeout=60)
        print("vesk add:", done.returncode, done.stdout, done.stderr)
        capture_done(desk, pid, failures, "the Chromium capture")

        # Thunar natively on Wayland, every item of a folder selected: one bookmark each.
        several = make_tree(desk.env["HOME"], "thunar")[1]
        desk.give(os.path.join(desk.env["HOME"], "thunar"))
        desk.popen(["thunar", several], env=dict(desk.env, GDK_BACKEND="wayland"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        manager = desk.wait_for_window(resource_class="^thunar$",
                                       caption="^" + os.path.basename(several))
        expect(failures, "Thunar runs natively on Wayland", manager["x11_id"], 0)
        desk.activate(manager)
        time.sleep(1)  # the listing fills in after the window shows
        desk.press_keys("ctrl+a")
        done = desk.run([desk.bin("vesk"), "add"], check=False, timeout=60)
        print("vesk add:", done.returncode, done.stdout, done.stderr)
        capture_done(desk, pid, failures, "the Thunar capture")

        # A file of it chosen in the menu by typing its name: it opens.
        log = record_opens(desk, ["text/markdown"])
        # The recorder writes as the session's user, in a folder that is not its own.
        open(log, "w").close()
        os.chmod(log, 0o666)
        desk.give(desk.env["XDG_CONFIG_HOME"])
        desk.give(desk.env["XDG_DATA_HOME"])
        open_menu(desk, items[0])
        desk.press_keys("S", "a", "l", "t", "space", "ampersand", "Return")
        opened = desk.wait_until(lambda: open(log, encoding="utf-8").read().splitlines(),
                                 timeout=20, what="the file opened")
        expect(failures, "the file chosen in the menu by its typed name opens", opened,
               [os.path.join(several, "Salt & Pepper.md")])

        # Quit, chosen in the menu (its last row), saves the list.
        open_menu(desk, items[0])
        desk.press_keys("Up", "Return")
        code = vesk.wait(30)
        expect(failures, "Quit ends Vesk", code, 0)
        with open(vesk_desktop.data_file(desk), "rb") as f:
            saved = plistlib.load(f)
        added = [b for b in saved if b["type"] == "website" and b.get("program") == "firefox"]
        expect(failures, "the Firefox page, bookmarked exactly (plistlib)",
               [(b["title"], b["path"], b["counter"]) for b in added], [(PAGE_TITLE, url, 2)])
        expect(failures, "the Chromium page, bookmarked exactly (plistlib)",
               [(b["title"], b["path"]) for b in saved if b["path"] == chromium_url],
               [(PAGE_TITLE, chromium_url)])
        expect(failures, "Thunar's selection, each item bookmarked exactly (plistlib)",
               {(b["type"], b["path"], b["title"]) for b in saved
                if b["type"] in ("file", "folder")},
               expected(several, TREES["thunar"][1]))
        expect(failures, "the file opened from the menu has its use counted",
               [b["counter"] for b in saved
                if b["path"] == os.path.join(several, "Salt & Pepper.md")], [1])

    return run_test("KWin desktop", args.vesk, body, probe=args.probe,
                    extra_bins=[args.script_probe], fake_input_bins=[args.key_holder])


if __name__ == "__main__":
    sys.exit(main())
