"""A throw-away headless KWin (Plasma's compositor) for Wayland desktop tests.

    with KwinSession(build_dir, probe=probe_path) as desk:
        app = desk.popen([desk.bin("vesk")])
        win = desk.wait_for_window(resource_class="^io.github.vesk")
        desk.activate(win)

Made as the sway session is, whose pieces it takes (an ordinary user of its own
under root, its own bus and runtime folder, the build installed into a prefix the
user can read, run/popen/give/bin), with kwin_wayland in place of sway:
virtual backend, no lock screen, one 1280x800 output, Xwayland, and waybar's
tray. kwin_wayland carries a file capability that keeps it from starting here, so a copy of it
(which drops the capability) is run. The prefix's share folder is on
XDG_DATA_DIRS, where KWin reads the desktop entries that grant programs its
restricted interfaces (fake_input_bins: test programs that get fake input).

KWin tells no client about its windows; the session asks it through KWin
scripts run by the probe (tests/desktop/kwin_probe.cpp), which print what the
script reports. There is no pointer to click a window with, so a test makes the
window it wants in front active (`activate`) as a click would.

When kwin_wayland is missing or will not start here, starting the session
raises KwinUnavailable; `SKIP` is ctest's skip code for it.
"""

import json
import os
import re
import shutil
import subprocess

from desktop_session import DesktopError
from sway_session import WAYBAR_CONFIG, WAYBAR_STYLE, SwaySession

SKIP = 77

# The fields of a window a test reads, one JSON object a window.
WINDOW_FIELDS = """
function info(c) {
    const g = c.frameGeometry;
    return JSON.stringify({id: String(c.internalId), pid: c.pid,
        resource_class: String(c.resourceClass), resource_name: String(c.resourceName),
        caption: c.caption, x11_id: c.windowId || 0, active: c.active,
        keep_above: c.keepAbove, no_border: c.noBorder, normal: c.normalWindow,
        x: g.x, y: g.y, width: g.width, height: g.height});
}
"""


class KwinUnavailable(DesktopError):
    pass


class KwinSession(SwaySession):
    def __init__(self, build_dir=None, probe=None, extra_bins=(), fake_input_bins=(), bar=True,
                 width=1280, height=800, keep_dir=False):
        super().__init__(build_dir, extra_bins=([probe] if probe else []) + list(extra_bins) +
                         list(fake_input_bins), bar=bar, width=width, height=height,
                         keep_dir=keep_dir)
        self.probe = os.path.basename(probe) if probe else None
        self.fake_input_bins = [os.path.basename(p) for p in fake_input_bins]

    def _start(self):
        self._kwin_path = shutil.which("kwin_wayland")
        if not self._kwin_path:
            raise KwinUnavailable("kwin_wayland is not installed")
        super()._start()

    # In place of the sway session's sway.
    def _start_sway(self):
        folder = os.path.join(self.dir, "kwin")
        os.mkdir(folder)
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, "kwin_wayland")
        shutil.copy(self._kwin_path, copy)
        os.chmod(copy, 0o755)
        envfile = os.path.join(self.env["XDG_RUNTIME_DIR"], "kwin-env")
        self.sway_log = os.path.join(self.dir, "kwin.log")
        self.env.update({"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true",
                         "KDE_SESSION_VERSION": "5"})
        if self.prefix:
            self.env["XDG_DATA_DIRS"] = os.path.join(self.prefix, "share") + \
                ":/usr/local/share:/usr/share"
            # KWin reads the entries once, when a program first asks for fake input.
            for name in self.fake_input_bins:
                entry = os.path.join(self.prefix, "share", "applications",
                                     "vesk-test-%s.desktop" % name)
                with open(entry, "w") as f:
                    f.write("[Desktop Entry]\nType=Application\nName=%s\nNoDisplay=true\n"
                            "Exec=%s\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"
                            % (name, self.bin(name)))
                os.chmod(entry, 0o644)
        # QPainter compositing: no GPU here.
        env = dict(self.env, KWIN_COMPOSE="Q")
        with open(self.sway_log, "wb") as log:
            # KWin starts the program it is given with the session's environment.
            self.kwin = self._spawn(
                [copy, "--virtual", "--no-lockscreen", "--width", str(self.width),
                 "--height", str(self.height), "--socket", "wayland-vesk", "--xwayland",
                 "/bin/sh -c 'env > %s'" % envfile],
                env=env, stdout=log, stderr=subprocess.STDOUT)

        def session_env():
            if self.kwin.poll() is not None:
                raise KwinUnavailable("kwin_wayland ended at start:\n" + self.log_tail())
            try:
                with open(envfile) as f:
                    text = f.read()
            except FileNotFoundError:
                return None
            values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
            return values if "WAYLAND_DISPLAY" in values and "DISPLAY" in values else None

        try:
            values = self.wait_until(session_env, timeout=30, what="KWin")
        except KwinUnavailable:
            raise
        except DesktopError as e:  # it never came up
            raise KwinUnavailable(str(e) + "\n" + self.log_tail())
        for key in ("WAYLAND_DISPLAY", "DISPLAY"):
            self.env[key] = values[key]
        self.wait_until(lambda: self.bus_has("org.kde.KWin"), what="KWin on the bus")

    # Plasma's panel is not here: waybar (a layer-shell bar, which KWin takes) holds
    # the StatusNotifierItem tray in its place, at the top right.
    def _start_waybar(self):
        folder = os.path.join(self.dir, "waybar")
        os.mkdir(folder)
        with open(os.path.join(folder, "config"), "w") as f:
            json.dump(WAYBAR_CONFIG, f)
        with open(os.path.join(folder, "style.css"), "w") as f:
            f.write(WAYBAR_STYLE)
        for name in os.listdir(folder):
            os.chmod(os.path.join(folder, name), 0o644)
        os.chmod(folder, 0o755)
        self.waybar_log = os.path.join(self.dir, "waybar.log")
        with open(self.waybar_log, "wb") as log:
            self._spawn(["waybar", "-c", os.path.join(folder, "config"), "-s",
                         os.path.join(folder, "style.css")], stdout=log,
                        stderr=subprocess.STDOUT)
        self.wait_until(lambda: self.bus_has("org.kde.StatusNotifierWatcher"),
                        what="waybar's tray")

    # ---- for tests ------------------------------------------------------

    def kwin_script(self, body):
        """Runs JavaScript inside KWin; what it passed to report(), in order."""
        if not self.probe:
            raise DesktopError("the session was made without the KWin probe")
        path = os.path.join(self.env["HOME"], "probe.js")
        with open(path, "w") as f:
            f.write(body)
        self._give_to_user(path)
        out = self.run([self.bin(self.probe), path])
        return out.stdout.splitlines()

    def windows(self):
        """Every ordinary window KWin manages (WINDOW_FIELDS each)."""
        lines = self.kwin_script(WINDOW_FIELDS + """
for (const c of workspace.clientList()) report(info(c));
""")
        return [json.loads(line) for line in lines]

    def find_windows(self, resource_class=None, caption=None, pid=None):
        """Windows that match every given term (regular expressions; pid exact)."""
        found = []
        for w in self.windows():
            if resource_class is not None and not re.search(resource_class, w["resource_class"]):
                continue
            if caption is not None and not re.search(caption, w["caption"]):
                continue
            if pid is not None and w["pid"] != pid:
                continue
            found.append(w)
        return found

    def wait_for_window(self, timeout=30, **terms):
        return self.wait_until(lambda: self.find_windows(**terms), timeout=timeout,
                               what="window " + repr(terms))[0]

    def active_window(self):
        lines = self.kwin_script(WINDOW_FIELDS + """
if (workspace.activeClient) report(info(workspace.activeClient));
""")
        return json.loads(lines[0]) if lines else None

    def press_keys(self, *chords):
        """Key presses (xdotool's names) through KWin's fake input, as Vesk's helper
        sends them: KWin gives them to the active window."""
        self.run([os.path.join(self.prefix, "libexec", "vesk", "vesk-kwin"), "key"] +
                 list(chords))

    def activate(self, window):
        """Makes the window (from windows()) the active one, as a click on it would."""
        self.kwin_script("""
const c = workspace.clientList().find(w => String(w.internalId) == %s);
if (c) workspace.activeClient = c;
""" % json.dumps(window["id"]))
        self.wait_until(lambda: (self.active_window() or {}).get("id") == window["id"],
                        timeout=10, what="window %s active" % window["caption"])


def run_test(name, vesk, body, **session_terms):
    """A KWin desktop test's frame: a session on vesk's build (ctest's skip code when
    KWin cannot start here), body(desk, err, failures) inside it, where err is the
    file for Vesk's stderr, printed afterwards; 1 when failures holds any or the body
    raised DesktopError, else 0."""
    build = os.path.dirname(os.path.dirname(os.path.abspath(vesk)))
    failures = []
    try:
        session = KwinSession(build, **session_terms)
        desk = session.__enter__()
    except KwinUnavailable as e:
        print("SKIPPED: KWin cannot run here:", e)
        return SKIP
    err = os.path.join(desk.dir, "vesk.stderr")
    try:
        body(desk, err, failures)
    except DesktopError as e:
        failures.append(str(e))
    finally:
        if os.path.exists(err):
            with open(err, errors="replace") as f:
                print("vesk's stderr:", f.read())
        session.__exit__(None, None, None)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("%s: passed" % name)
    return 0
