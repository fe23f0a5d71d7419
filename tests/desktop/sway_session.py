"""A throw-away headless sway desktop for Wayland desktop tests.

    with SwaySession(build_dir) as desk:
        app = desk.popen([desk.bin("vesk")])
        desk.wait_for_view(app_id="^vesk$")
        desk.screenshot("/tmp/shot.png")

sway will not run as root, so under root (CI) the session makes an ordinary
user of its own and runs everything as that user: the D-Bus session bus, sway
(headless, pixman, no input devices, one 1280x800 output, Xwayland), waybar
with its tray and every process a test starts. The build is installed into a
prefix in the session's folder that the user can read. On exit the session
stops exactly the processes it started, in reverse order, removes its folder
and the user.

`env` is the environment of the session's processes: WAYLAND_DISPLAY,
SWAYSOCK, DISPLAY (Xwayland), XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS.
"""

import json
import os
import pwd
import re
import secrets
import shutil
import subprocess
import sys
import tempfile

from desktop_session import DesktopError, Session, _stop

SWAY_CONFIG = """\
output HEADLESS-1 resolution {width}x{height} position 0 0
xwayland enable
# The session's environment, as sway gives it to what it starts.
exec env > {envfile}
"""

WAYBAR_CONFIG = {
    "layer": "top",
    "position": "top",
    "height": 30,
    "modules-left": [],
    "modules-center": [],
    "modules-right": ["tray"],
    "tray": {"icon-size": 20, "spacing": 6},
}
WAYBAR_STYLE = "* { font-family: DejaVu Sans; font-size: 13px; }\n" \
               "window#waybar { background: #c0c0c0; }\n"


class SwaySession(Session):
    sway_args = ()

    def __init__(self, build_dir=None, extra_bins=(), bar=True, width=1280, height=800,
                 config="", keep_dir=False):
        self.build_dir = build_dir
        self.extra_bins = extra_bins
        self.want_bar = bar
        self.extra_config = config
        self.width, self.height = width, height
        self.keep_dir = keep_dir
        self.dir = None
        self.env = None
        self.user = None
        self.prefix = None
        self._made_user = False
        self._procs = []

    # ---- lifetime -------------------------------------------------------

    def _start(self):
        self.dir = tempfile.mkdtemp(prefix="vesk-sway-")
        os.chmod(self.dir, 0o755)
        self._make_user()
        entry = pwd.getpwnam(self.user)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(home, 0o700)
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "QT_", "WAYLAND_", "SWAY", "WLR_"))
               and k not in ("DISPLAY", "XAUTHORITY", "HOME", "USER", "LOGNAME", "MAIL")}
        env.update({
            "HOME": home,
            "USER": self.user,
            "LOGNAME": self.user,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "XDG_SESSION_TYPE": "wayland",
            "XDG_CURRENT_DESKTOP": "sway",
            "LC_ALL": env.get("LC_ALL") or "C.UTF-8",
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
        })
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(env[key], exist_ok=True)
        self.env = env
        self._give_to_user(home)
        self._give_to_user(runtime)
        if self.build_dir:
            self._install_build()
        self._start_dbus()
        self._start_sway()
        if self.want_bar:
            self._start_waybar()

    def close(self):
        for proc, own_group in reversed(self._procs):
            _stop(proc, own_group)
        self._procs = []
        if self.dir and not self.keep_dir:
            shutil.rmtree(self.dir, ignore_errors=True)
        self.dir = None
        if self._made_user:
            subprocess.run(["userdel", self.user], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            self._made_user = False

    # ---- the pieces -----------------------------------------------------

    def _make_user(self):
        if os.getuid() != 0:
            self.user = pwd.getpwuid(os.getuid()).pw_name
            return
        # No home of its own: the session's folder is its home.
        self.user = "vesk-wl-" + secrets.token_hex(4)
        subprocess.run(["useradd", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", "--user-group", self.user],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self._made_user = True

    def give(self, path):
        """Hands a file or folder the test made (and all in it) to the session's user."""
        self._give_to_user(path)

    def _give_to_user(self, path):
        if os.getuid() != 0:
            return
        if not os.path.isdir(path):
            os.chown(path, self.uid, self.gid)
            return
        for top, dirs, files in os.walk(path):
            os.chown(top, self.uid, self.gid)
            for name in files:
                os.chown(os.path.join(top, name), self.uid, self.gid)

    def _install_build(self):
        """The build, installed where the user can read and run it."""
        self.prefix = os.path.join(self.dir, "prefix")
        done = subprocess.run(["cmake", "--install", self.build_dir, "--prefix", self.prefix],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            raise DesktopError("cmake --install: " + done.stderr)
        for path in self.extra_bins:
            shutil.copy(path, os.path.join(self.prefix, "bin"))
        for top, dirs, files in os.walk(self.prefix):
            os.chmod(top, 0o755)
            for name in files:
                full = os.path.join(top, name)
                os.chmod(full, 0o755 if os.access(full, os.X_OK) else 0o644)

    def bin(self, name):
        return os.path.join(self.prefix, "bin", name)

    def _start_sway(self):
        envfile = os.path.join(self.env["XDG_RUNTIME_DIR"], "sway-env")
        config = os.path.join(self.dir, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(width=self.width, height=self.height, envfile=envfile))
            f.write(self.extra_config)
        os.chmod(config, 0o644)
        self.sway_log = os.path.join(self.dir, "sway.log")
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman")
        with open(self.sway_log, "wb") as log:
            # A test may set sway_args before the start (["-V"]: every command logged).
            self.sway = self._spawn(["sway", "--config", config] + list(self.sway_args),
                                    env=env, stdout=log, stderr=subprocess.STDOUT)

        def session_env():
            if self.sway.poll() is not None:
                raise DesktopError("sway ended at start:\n" + self.log_tail())
            try:
                with open(envfile) as f:
                    text = f.read()
            except FileNotFoundError:
                return None
            values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
            return values if "SWAYSOCK" in values and "WAYLAND_DISPLAY" in values else None

        values = self.wait_until(session_env, what="sway")
        for key in ("WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY"):
            if key in values:
                self.env[key] = values[key]
        self.wait_until(lambda: self.swaymsg("-t", "get_outputs", check=False) is not None,
                        what="sway's IPC")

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
        # The bar's space is taken from the workspace once it is up; its tray then
        # owns the watcher name.
        self.wait_until(lambda: self.usable_area()[1] > 0, what="waybar")
        self.wait_until(lambda: self.bus_has("org.kde.StatusNotifierWatcher"),
                        what="waybar's tray")

    # ---- for tests ------------------------------------------------------

    def run(self, args, check=True, timeout=30, **kw):
        """Runs a command as the session's user to its end; text output."""
        kw.setdefault("env", self.env)
        kw.setdefault("stdout", subprocess.PIPE)
        kw.setdefault("stderr", subprocess.PIPE)
        return subprocess.run(self._as_user(args, kw["env"]), check=check, timeout=timeout,
                              text=True, **kw)

    def swaymsg(self, *args, check=True):
        """sway's answer (JSON) to one IPC message; None when it gave none."""
        out = self.run(["swaymsg", "-r"] + list(args), check=False)
        if out.returncode != 0:
            if check:
                raise DesktopError("swaymsg %s: %s%s" % (args, out.stdout, out.stderr))
            return None
        return json.loads(out.stdout) if out.stdout.strip() else None

    def command(self, text):
        """Runs one sway command; fails unless every part of it succeeded."""
        answers = self.swaymsg(text)
        if not all(a.get("success") for a in answers):
            raise DesktopError("sway command %r: %r" % (text, answers))
        return answers

    def views(self):
        """Every window (tiled or floating) in the tree, with its "floating" flag."""
        out = []

        def walk(node, floating):
            if node.get("type") in ("con", "floating_con") and (
                    node.get("app_id") is not None or node.get("window") is not None):
                out.append(dict(node, floating=floating))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)

        walk(self.swaymsg("-t", "get_tree"), False)
        return out

    def focused_view(self):
        return next((v for v in self.views() if v.get("focused")), None)

    def find_views(self, app_id=None, title=None, pid=None, class_=None):
        """Windows that match every given term (regular expressions; pid exact)."""
        found = []
        for v in self.views():
            props = v.get("window_properties") or {}
            if app_id is not None and not re.search(app_id, v.get("app_id") or ""):
                continue
            if title is not None and not re.search(title, v.get("name") or ""):
                continue
            if class_ is not None and not re.search(class_, props.get("class") or ""):
                continue
            if pid is not None and v.get("pid") != pid:
                continue
            found.append(v)
        return found

    def wait_for_view(self, timeout=30, **terms):
        return self.wait_until(lambda: self.find_views(**terms), timeout=timeout,
                               what="window " + repr(terms))[0]

    def usable_area(self):
        """(x, y, width, height) of the first output's workspace: the output less the bar."""
        for ws in self.swaymsg("-t", "get_workspaces"):
            if ws.get("visible"):
                r = ws["rect"]
                return (r["x"], r["y"], r["width"], r["height"])
        return (0, 0, 0, 0)

    def bus_has(self, name):
        out = self.run(["busctl", "--user", "--no-pager", "status", name], check=False)
        return out.returncode == 0

    def tray_items(self):
        """The items waybar's tray watcher holds ("SERVICE/PATH" each)."""
        out = self.run(["busctl", "--user", "--json=short", "get-property",
                        "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                        "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"],
                       check=False)
        if out.returncode != 0:
            return []
        return json.loads(out.stdout)["data"]

    def activate_tray_item(self, item, x, y, method="Activate"):
        """What a click on the item does: the tray host calls Activate with the point."""
        service, _, path = item.partition("/")
        self.run(["busctl", "--user", "call", service, "/" + path,
                  "org.kde.StatusNotifierItem", method, "ii", str(x), str(y)])

    # Each wtype run is a new virtual keyboard, whose first key may be lost: a bare
    # Shift goes first.
    WTYPE = ["wtype", "-M", "shift", "-m", "shift", "-s", "50"]

    def type_keys(self, *keys):
        """Key presses to the focused window (wtype's -k names: Down, Return, Escape)."""
        args = list(self.WTYPE)
        for k in keys:
            args += ["-k", k]
        self.run(args)

    def type_text(self, text):
        self.run(self.WTYPE + ["--", text])

    def screenshot(self, path):
        # Taken where the user may write, then moved to the test's folder.
        shot = os.path.join(self.env["HOME"], "screenshot.png")
        self.run(["grim", "-t", "png", shot])
        shutil.move(shot, path)
        return path

    def picture(self, rect):
        """The pixels of the output inside sway's rect (x, y, width, height), as PPM."""
        geometry = "%d,%d %dx%d" % (rect["x"], rect["y"], rect["width"], rect["height"])
        return subprocess.run(self._as_user(["grim", "-g", geometry, "-t", "ppm", "-"], self.env),
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=20).stdout

    def log_tail(self, lines=30):
        try:
            with open(self.sway_log, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    # ---- internals ------------------------------------------------------

    def _as_user(self, args, env):
        if os.getuid() != 0:
            return list(args)
        args = list(args)
        # The test's own Python may sit in root's home; the system's serves the user.
        if args and args[0] == sys.executable:
            args[0] = "/usr/bin/python3"
        # runuser resets nothing with --preserve-environment left off but the
        # variables given again through env(1).
        return ["runuser", "-u", self.user, "--", "env", "-i"] + \
            ["%s=%s" % kv for kv in env.items()] + list(args)

    def _spawn(self, args, **kw):
        env = kw.pop("env", self.env)
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("cwd", self.env["HOME"])
        proc = subprocess.Popen(self._as_user(args, env), start_new_session=True, env=env, **kw)
        self._procs.append((proc, True))
        return proc

