#!/usr/bin/env python3
"""The global shortcuts with real key presses (xdotool through the X server):
the capture shortcut with an xterm in front gives the unsupported-application
alert, the menu shortcut pops the tray menu up, both still fire with NumLock and
CapsLock on and after the keyboard's layout moved the capture key, a
combination another client grabbed first is said once on standard error and
taken over once that client lets go, and the preferences shortcut then opens
the window on its general view after another view was shown last. The capture
keys held for 3 s (the server's key repeat running) give one alert; while it is
open, the shortcut again and `vesk add` are dropped, not queued (`vesk add`
exits 1 saying why). Last, a new combination typed into the menu's recorder
replaces the old one at once."""

import argparse
import os
import re
import subprocess
import sys
import time

from vesk_desktop import (DesktopError, DesktopSession, geometry, start_vesk, terminate,
                          tray_icon, tray_panel, write_settings)

CAPTURE_KEYS = "ctrl+alt+b"
MENU_KEYS = "super+space"
PREFS_KEYS = "ctrl+shift+F12"
# What the other client grabs: F12 with Ctrl and Shift (X's Control 4 | Shift 1).
PREFS_KEYSYM, PREFS_MASK = "0xffc9", "5"
TAKEN_LINE = ("Vesk: the shortcut Ctrl+Shift+F12 (ShortcutShowPrefs) is already used by "
              "another application")


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesk", required=True)
    parser.add_argument("--artefacts", required=True)
    parser.add_argument("--grabber", required=True, help="the vesk_key_grabber helper")
    args = parser.parse_args()
    os.makedirs(args.artefacts, exist_ok=True)
    return args


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def press(desk, keys):
    desk.run(["xdotool", "key", keys])


def locks(desk, grabber):
    out = desk.run([grabber, "locks"]).stdout.split()
    return dict(item.split("=") for item in out)


def vesk_windows(desk, icon, name=None):
    """Vesk's visible windows other than its tray icon, by id, with their heights."""
    found = desk.find_windows(classname="^vesk$") or []
    if name is not None:
        named = desk.find_windows(name=name) or []
        found = [w for w in found if w in named]
    return [w for w in found if w != icon]


def wait_menu(desk, icon, timeout=10):
    def menu():
        for wid in vesk_windows(desk, icon):
            if geometry(desk, wid)["h"] > 40:
                return wid
        return None
    return desk.wait_until(menu, timeout=timeout, interval=0.05, what="Vesk's menu")


def wait_gone(desk, wid, timeout=10):
    desk.wait_until(lambda: wid not in (desk.find_windows(classname="^vesk$") or []),
                    timeout=timeout, what="window %d to close" % wid)


def bring_to_front(desk, wid):
    desk.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
    desk.wait_until(lambda: desk.active_window() == wid, what="xterm in front")


def capture_gives_alert(desk, icon, xterm, shot):
    bring_to_front(desk, xterm)
    press(desk, CAPTURE_KEYS)
    alert = desk.wait_until(lambda: (vesk_windows(desk, icon, name="^Vesk$") or [None])[0],
                            what="the unsupported-application alert")
    desk.wait_drawn(alert, what="the alert drawn")
    desk.screenshot(shot)
    print("screenshot of the alert:", shot)
    desk.run(["xdotool", "windowactivate", "--sync", str(alert)], check=False)
    press(desk, "Return")
    wait_gone(desk, alert)


def alerts_open(desk, icon):
    return vesk_windows(desk, icon, name="^Vesk$")


def one_alert_for_held_keys(desk, icon, xterm, vesk, stderr_path, artefacts):
    """A 3 s hold of the capture keys: one alert, no capture asked for again; then,
    with that alert open, the shortcut and `vesk add` give no second one, then or
    after it closes."""
    bring_to_front(desk, xterm)
    before = read(stderr_path)
    desk.run(["xdotool", "keydown", CAPTURE_KEYS])
    try:
        time.sleep(3)
    finally:
        desk.run(["xdotool", "keyup", "b"])
        desk.run(["xdotool", "keyup", "ctrl+alt"])
    alert = desk.wait_until(lambda: (alerts_open(desk, icon) or [None])[0],
                            what="the unsupported-application alert")
    time.sleep(1.5)  # room for more to come
    shot = desk.screenshot(os.path.join(artefacts, "desktop-shortcut-held.png"))
    print("screenshot after the hold:", shot)
    held = read(stderr_path)[len(before):]
    assert alerts_open(desk, icon) == [alert], \
        "a 3 s hold gave %d alerts" % len(alerts_open(desk, icon))
    assert "Capture dropped" not in held, "the held key asked again:\n" + held

    # The alert is still open: the shortcut again, then the command line.
    bring_to_front(desk, xterm)
    press(desk, CAPTURE_KEYS)
    desk.wait_until(lambda: "Capture dropped" in read(stderr_path)[len(before):],
                    what="the shortcut during the alert to be dropped")
    result = desk.run([vesk, "add"], check=False, timeout=60)
    print("vesk add during the alert:", result.returncode, repr(result.stderr))
    assert result.returncode == 1, result
    assert re.search(r"alert is still open", result.stderr), result
    assert alerts_open(desk, icon) == [alert], "a second alert during the first"

    desk.run(["xdotool", "windowactivate", "--sync", str(alert)], check=False)
    press(desk, "Return")
    wait_gone(desk, alert)
    time.sleep(1.5)
    assert not alerts_open(desk, icon), "a dropped capture came after the alert closed"


def menu_opens(desk, icon, xterm, shot=None):
    bring_to_front(desk, xterm)
    press(desk, MENU_KEYS)
    menu = wait_menu(desk, icon)
    if shot:
        desk.wait_drawn(menu, what="the menu drawn")
        desk.screenshot(shot)
        print("screenshot of the menu:", shot)
    press(desk, "Escape")
    wait_gone(desk, menu)


def settled_geometry(desk, wid, timeout=10):
    """The window's geometry once it has stopped changing (the view switch animates)."""
    last = [None, 0]

    def steady():
        g = geometry(desk, wid)
        if g == last[0]:
            last[1] += 1
        else:
            last[:] = [g, 0]
        return g if last[1] >= 4 else None
    return desk.wait_until(steady, timeout=timeout, interval=0.1, what="the window to settle")


def prefs_open_on_general(desk, icon, xterm, artefacts):
    bring_to_front(desk, xterm)
    press(desk, PREFS_KEYS)
    prefs = desk.wait_for_window(name="^Vesk Preferences$")
    desk.wait_until(lambda: desk.active_window() == prefs, what="the preferences in front")
    general = settled_geometry(desk, prefs)
    # Another view, chosen from the window's own keys, then the window closed.
    press(desk, "ctrl+3")
    desk.wait_until(lambda: geometry(desk, prefs)["h"] != general["h"],
                    what="the shortcuts view")
    shortcuts_view = settled_geometry(desk, prefs)
    shot = desk.screenshot(os.path.join(artefacts, "desktop-shortcut-prefs-other-view.png"))
    print("screenshot of the other view:", shot)
    press(desk, "Escape")
    desk.wait_until(lambda: prefs not in (desk.find_windows(name="^Vesk Preferences$") or []),
                    what="the preferences to close")

    bring_to_front(desk, xterm)
    press(desk, PREFS_KEYS)
    again = desk.wait_for_window(name="^Vesk Preferences$")
    desk.wait_until(lambda: desk.active_window() == again, what="the preferences in front")
    shown = settled_geometry(desk, again)
    shot = desk.screenshot(os.path.join(artefacts, "desktop-shortcut-prefs-general.png"))
    print("screenshot of the preferences by shortcut:", shot)
    assert (shown["w"], shown["h"]) == (general["w"], general["h"]), \
        "the shortcut showed %r, not the general view's %r (other view %r)" % (
            shown, general, shortcuts_view)
    press(desk, "Escape")


def record_new_menu_keys(desk, icon, xterm, grabber, artefacts, stderr_path):
    """A taken combination typed into the menu's recorder is said beside it at once;
    a free one typed next replaces the menu's grab."""
    conf_path = os.path.join(desk.env["XDG_CONFIG_HOME"], "Vesk", "Vesk.conf")
    other = desk.popen([grabber, "grab", "0x6b", "12"],  # Ctrl+Alt+K
                       stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert other.stdout.readline().decode().strip() == "grabbed"

    bring_to_front(desk, xterm)
    press(desk, PREFS_KEYS)
    prefs = desk.wait_for_window(name="^Vesk Preferences$")
    desk.wait_until(lambda: desk.active_window() == prefs, what="the preferences in front")
    press(desk, "ctrl+3")
    settled_geometry(desk, prefs)
    press(desk, "alt+m")  # the menu recorder's label mnemonic gives it the focus

    # With a recorder in focus Vesk holds the keyboard and lets go of its own grabs.
    def recording():
        probe = desk.run([grabber, "grab", "0x20", "64"],  # Super+Space
                         stdin=subprocess.DEVNULL, check=False)
        return probe.returncode == 0 and probe.stdout.strip() == "grabbed"
    desk.wait_until(recording, interval=0.1, what="the menu recorder to have the keyboard")
    press(desk, "ctrl+alt+k")
    # The recorder takes a sequence as done one second after the keys; Vesk then tries it.
    desk.wait_until(lambda: "Ctrl+Alt+K (ShortcutShowMenu)" in read(stderr_path),
                    what="the taken recording to be tried")
    desk.wait_drawn(prefs, what="the taken recording shown")
    shot = desk.screenshot(os.path.join(artefacts, "desktop-shortcut-recorded-taken.png"))
    print("screenshot of a taken recording:", shot)
    press(desk, "ctrl+alt+m")
    desk.wait_until(lambda: "ShortcutShowMenu=Ctrl+Alt+M" in read(conf_path),
                    what="the new recording to be stored")
    desk.wait_drawn(prefs, what="the new recording shown")
    shot = desk.screenshot(os.path.join(artefacts, "desktop-shortcut-recorded.png"))
    print("screenshot of the new recording:", shot)
    press(desk, "Escape")
    desk.wait_until(lambda: prefs not in (desk.find_windows(name="^Vesk Preferences$") or []),
                    what="the preferences to close")

    bring_to_front(desk, xterm)
    press(desk, "ctrl+alt+m")
    menu = wait_menu(desk, icon)
    press(desk, "Escape")
    wait_gone(desk, menu)
    # The menu opened by the new keys, so Vesk has let go of the old ones by now: they
    # are free for another client, and a press of them reaches the window in front.
    probe = desk.run([grabber, "grab", "0x20", "64"], stdin=subprocess.DEVNULL, check=False)
    assert probe.returncode == 0 and probe.stdout.strip() == "grabbed", \
        "Vesk still holds the old menu shortcut: %r" % probe
    other.stdin.close()
    other.wait(10)
    desk.stop(other)


def main():
    args = parse_args()
    with DesktopSession(window_manager=True, tray=True) as desk:
        write_settings(desk, "[General]\n"
                             "VeskShortcut=Ctrl+Alt+B\n"
                             "ShortcutShowMenu=Meta+Space\n"
                             "ShortcutShowPrefs=Ctrl+Shift+F12\n")
        # Another client holds the preferences shortcut before Vesk starts.
        other = desk.popen([args.grabber, "grab", PREFS_KEYSYM, PREFS_MASK],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        first = other.stdout.readline().decode().strip()
        assert first == "grabbed", "the other client could not grab: %r" % first

        stderr_path = os.path.join(desk.dir, "vesk.stderr")
        vesk = start_vesk(desk, args.vesk, stderr_path)
        icon = tray_icon(desk, tray_panel(desk))
        desk.wait_until(lambda: TAKEN_LINE in read(stderr_path), what="the taken message")

        xterm_proc = desk.popen(["xterm", "-title", "front", "-geometry", "80x20+40+80"])
        xterm = desk.wait_for_window(name="^front$")

        # The keyboard changes at the first synthetic key (the server switches to its
        # test keyboard, as it would to a second real one) and at a new key map; Vesk
        # grabs again then, and must never let go of a combination that stays on its
        # key, or a press in that moment is typed into the xterm instead.
        watcher = desk.popen([args.grabber, "watch", "0x62", "12"],  # Ctrl+Alt+B
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        assert watcher.stdout.readline().decode().strip() == "watching"
        capture_gives_alert(desk, icon, xterm,
                            os.path.join(args.artefacts, "desktop-shortcut-capture-alert.png"))
        menu_opens(desk, icon, xterm, os.path.join(args.artefacts, "desktop-shortcut-menu.png"))
        XK_F1 = "0xffbe"
        desk.run([args.grabber, "remap", XK_F1, XK_F1])  # a new map, b where it was
        # Vesk sees the new map before the menu's key, so it has grabbed again by now.
        menu_opens(desk, icon, xterm)
        watcher.stdin.close()
        verdict = watcher.stdout.readline().decode().strip()
        desk.stop(watcher)
        assert verdict == "held", "a keyboard change let go of Ctrl+Alt+B for a moment"
        one_alert_for_held_keys(desk, icon, xterm, args.vesk, stderr_path, args.artefacts)

        press(desk, "Num_Lock")
        desk.wait_until(lambda: locks(desk, args.grabber)["numlock"] == "1", what="NumLock on")
        menu_opens(desk, icon, xterm)
        press(desk, "Caps_Lock")
        desk.wait_until(lambda: locks(desk, args.grabber)["capslock"] == "1", what="CapsLock on")
        menu_opens(desk, icon, xterm,
                   os.path.join(args.artefacts, "desktop-shortcut-menu-locks.png"))
        capture_gives_alert(desk, icon, xterm,
                            os.path.join(args.artefacts, "desktop-shortcut-alert-locks.png"))
        print("shortcuts fired with", locks(desk, args.grabber))

        # B moves to another key (as a new layout would move it): Vesk grabs that key
        # once it has seen the change, so a press may come too early and be typed.
        XK_b, XK_x = "0x62", "0x78"
        moved = desk.run([args.grabber, "remap", XK_b, XK_x]).stdout.strip()
        print("b is now on keycode", moved)
        # Vesk takes the new map before the menu's key, as above.
        menu_opens(desk, icon, xterm)
        capture_gives_alert(desk, icon, xterm,
                            os.path.join(args.artefacts, "desktop-shortcut-alert-moved.png"))

        # The other client lets go: Vesk takes the combination over on a later try, so a
        # third client now finds it taken.
        other.stdin.close()
        other.wait(10)
        desk.stop(other)

        def vesk_holds_it():
            probe = desk.run([args.grabber, "grab", PREFS_KEYSYM, PREFS_MASK],
                             stdin=subprocess.DEVNULL, check=False)
            return probe.returncode == 3 and probe.stdout.strip() == "taken"
        desk.wait_until(vesk_holds_it, timeout=20, interval=0.5,
                        what="Vesk to grab the freed combination")
        prefs_open_on_general(desk, icon, xterm, args.artefacts)
        record_new_menu_keys(desk, icon, xterm, args.grabber, args.artefacts, stderr_path)

        assert vesk.poll() is None, "vesk ended early"
        code = terminate(vesk)
        desk.stop(vesk)
        desk.stop(xterm_proc)
        err = read(stderr_path)
        print("vesk's standard error:\n" + err)
        assert code == 0, "vesk ended with %r" % code
        # Each taken combination once, however often it was tried again.
        assert err.count("already used by another application") == 2, \
            "the taken combinations were not said once each"
        assert err.count(TAKEN_LINE) == 1, "no line for the preferences shortcut"
        assert err.count("Vesk: the shortcut Ctrl+Alt+K (ShortcutShowMenu) is already used by "
                         "another application") == 1, "no line for the taken recording"
        with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "Vesk", "Vesk.conf")) as f:
            conf = f.read()
        assert "ShortcutShowMenu=Ctrl+Alt+M" in conf, conf
    print("global shortcuts: passed")


if __name__ == "__main__":
    try:
        sys.exit(main())
    except DesktopError as e:
        sys.exit("global shortcuts: " + str(e))
