#!/usr/bin/env python3
"""The Debian package as a user meets it: apt installs it, `man vesk` opens its
page, the desktop entry starts Vesk through `gio launch`, its icon docks in the
tray, "Quit" ends it, and purging the package leaves none of its files behind.

It takes the package manager's lock and changes /usr, so ctest runs it alone.
Without root (or sudo without a password) it is skipped."""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "package"))
from package_files import expected_files, find_deb  # noqa: E402
from vesk_desktop import (DesktopError, DesktopSession, open_menu, tray_icon,  # noqa: E402
                          tray_panel)

SKIP = 77
INSTALLED_VESK = "/usr/bin/vesk"


def as_root():
    if os.geteuid() == 0:
        return []
    if subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode == 0:
        return ["sudo", "-n"]
    return None


def apt(prefix, *args):
    # Waits for a lock another apt holds rather than failing at once.
    command = prefix + ["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-y", "-q",
                        "-o", "DPkg::Lock::Timeout=600"] + list(args)
    print("$", " ".join(command))
    result = subprocess.run(command, capture_output=True, text=True, timeout=900)
    print(result.stdout[-3000:], result.stderr[-3000:])
    if result.returncode != 0:
        raise DesktopError("apt-get %s failed with %d" % (args[0], result.returncode))


def installed():
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", "vesk"],
                            capture_output=True, text=True)
    return result.returncode == 0 and "installed" in result.stdout.split()


def vesk_processes(runtime_dir):
    """The installed Vesk's processes of this session: gio starts it detached."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/exe" % pid) != INSTALLED_VESK:
                continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if ("XDG_RUNTIME_DIR=" + runtime_dir).encode() in environ and state != "Z":
            found.append(int(pid))
    return found


def check_man_page():
    where = subprocess.run(["man", "-w", "vesk"], capture_output=True, text=True)
    assert where.stdout.strip() == "/usr/share/man/man1/vesk.1.gz", where
    page = subprocess.run(["man", "-P", "cat", "vesk"], capture_output=True, text=True,
                          env=dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8"))
    assert page.returncode == 0, page.stderr
    assert "vesk [add | menu | prefs]" in page.stdout, page.stdout[:2000]
    print("man vesk: opens", where.stdout.strip())


def launch_and_quit(args, entry):
    with DesktopSession(window_manager=True, tray=True) as desk:
        runtime = desk.env["XDG_RUNTIME_DIR"]
        try:
            # Vesk inherits gio's output: a file, not a pipe that would wait for it to end.
            log_path = os.path.join(desk.dir, "gio-launch.log")
            with open(log_path, "wb") as log:
                subprocess.run(["gio", "launch", entry], env=desk.env, stdout=log,
                               stderr=subprocess.STDOUT, timeout=60, check=True)
            icon = tray_icon(desk, tray_panel(desk))
            pids = vesk_processes(runtime)
            assert len(pids) == 1, "installed Vesk processes of this session: %r" % pids
            print("Vesk started from", entry, "as process", pids[0])
            menu = open_menu(desk, icon)
            shot = desk.screenshot(os.path.join(args.artefacts, "package-install-menu.png"))
            print("screenshot of the installed Vesk's menu:", shot)
            # No row is active yet, so Up goes to the last, "Quit".
            unselected = desk.pixels(menu)
            desk.run(["xdotool", "key", "--clearmodifiers", "Up"])
            desk.wait_drawn(menu, unlike=unselected, what="Quit selected")
            desk.run(["xdotool", "key", "--clearmodifiers", "Return"])
            desk.wait_until(lambda: not vesk_processes(runtime), timeout=30,
                            what="the installed Vesk to end after Quit")
            with open(log_path, "rb") as f:
                said = f.read().decode("utf-8", "replace")
            print("gio launch and Vesk said:\n" + said)
            assert "Goodbye!" in said.splitlines(), "no Goodbye! from the installed Vesk"
        finally:
            # Only the Vesk this session started, by its process id.
            for pid in vesk_processes(runtime):
                os.kill(pid, 15)


def check_purged(deb, files):
    assert not installed(), "vesk is still installed after the purge"
    left = sorted(path for path in files if os.path.lexists(path))
    assert not left, "files of the package left after the purge: %r" % left
    for folder in ("/usr/share/vesk", "/usr/share/doc/vesk"):
        assert not os.path.lexists(folder), folder + " is left after the purge"
    print("purged: none of the package's %d files is left" % len(files))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--artefacts", required=True)
    args = parser.parse_args()
    os.makedirs(args.artefacts, exist_ok=True)
    prefix = as_root()
    if prefix is None:
        print("skipped: installing a package needs root or sudo without a password")
        return SKIP
    deb = find_deb(args.deb_dir, args.version)
    listed = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                            check=True).stdout.splitlines()
    files = {line.split()[-1].lstrip(".") for line in listed if not line.startswith("d")}
    assert expected_files(args.source, args.app_id) <= files

    if installed():
        # Left by an earlier run that was stopped before it could purge.
        print("vesk is installed already: purging it first")
        apt(prefix, "purge", "vesk")
    try:
        # --no-install-recommends: the test machine has no network to fetch them.
        apt(prefix, "install", "--no-install-recommends", deb)
        assert installed(), "vesk is not installed after apt-get install"
        entry = "/usr/share/applications/%s.desktop" % args.app_id
        with open(entry, encoding="utf-8") as f:
            assert "\nExec=%s\n" % INSTALLED_VESK in f.read(), "Exec is not " + INSTALLED_VESK
        check_man_page()
        launch_and_quit(args, entry)
    finally:
        apt(prefix, "purge", "vesk")
    check_purged(deb, files)
    print("package install, launch and purge: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
