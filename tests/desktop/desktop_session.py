"""A throw-away X desktop for desktop tests.

    with DesktopSession(window_manager=True, tray=True) as desk:
        app = desk.popen([bin_dir + "/vesk"])
        desk.wait_for_window(classname="vesk")
        desk.screenshot("/tmp/shot.png")

The session makes a temporary HOME with XDG_CONFIG_HOME, XDG_DATA_HOME and
XDG_RUNTIME_DIR inside, starts Xvfb on a free display (with its own
authorisation cookie), optionally openbox and trayer, and a private D-Bus
session bus. `env` is the environment for child processes. On exit it stops
exactly the processes it started, in reverse order, and removes the folder.
"""

import os
import secrets
import select
import shutil
import signal
import subprocess
import tempfile
import time


class DesktopError(RuntimeError):
    pass


class Session:
    """What every test session shares: it starts on entering and stops every
    process it started on leaving, and tests start, stop and wait through it.
    A session sets self._procs and self.env, and has _start, close and _spawn."""

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def popen(self, args, **kw):
        """Starts a process in the session (own process group); stopped on exit."""
        kw.setdefault("env", self.env)
        return self._spawn(args, **kw)

    def stop(self, proc, timeout=5):
        """Stops one process started by popen() and forgets it."""
        for i, (p, own_group) in enumerate(self._procs):
            if p is proc:
                _stop(p, own_group, timeout)
                del self._procs[i]
                return p.returncode
        raise ValueError("not a process of this session")

    def _start_dbus(self):
        """A session bus of the session's own, in its runtime folder."""
        bus = os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")
        proc = self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--address=unix:path=" + bus, "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([proc.stdout], [], [], 20)
        line = proc.stdout.readline().decode().strip() if ready else ""
        proc.stdout.close()
        if not line:
            raise DesktopError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = line


    def wait_until(self, predicate, timeout=20, interval=0.05, what="condition"):
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise DesktopError("timed out waiting for " + what)
            time.sleep(interval)


class DesktopSession(Session):
    def __init__(self, window_manager=True, tray=False, dbus=True, screen="1280x800x24",
                 keep_dir=False):
        self.want_wm = window_manager
        self.want_tray = tray
        self.want_dbus = dbus
        self.screen = screen
        self.keep_dir = keep_dir
        self.dir = None
        self.env = None
        self.display = None
        self._procs = []  # (Popen, own process group?) in start order

    # ---- lifetime -------------------------------------------------------

    def _start(self):
        self.dir = tempfile.mkdtemp(prefix="vesk-desktop-")
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(home, 0o700)
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "QT_", "WAYLAND_"))
               and k not in ("DISPLAY", "XAUTHORITY")}
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "XAUTHORITY": os.path.join(self.dir, "Xauthority"),
            "LC_ALL": env.get("LC_ALL") or "C.UTF-8",
        })
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(env[key], exist_ok=True)
        # No bus unless we start one: a Qt app would otherwise spawn a stray daemon.
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        self.env = env

        self._start_xvfb()
        if self.want_dbus:
            self._start_dbus()
        if self.want_wm:
            self._start_openbox()
        if self.want_tray:
            self._start_trayer()

    def close(self):
        for proc, own_group in reversed(self._procs):
            _stop(proc, own_group)
        self._procs = []
        if self.dir and not self.keep_dir:
            shutil.rmtree(self.dir, ignore_errors=True)
        self.dir = None

    # ---- the pieces -----------------------------------------------------

    def _start_xvfb(self):
        cookie = secrets.token_hex(16)
        auth = self.env["XAUTHORITY"]
        open(auth, "wb").close()
        # The server loads every cookie in the file; the display number is not known yet.
        self.run(["xauth", "-q", "-f", auth, "add", ":0", "MIT-MAGIC-COOKIE-1", cookie])
        read_end, write_end = os.pipe()
        try:
            # No key repeat (-r): a test descheduled between xdotool's press and release
            # would otherwise type the key twice.
            proc = self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                                "-nolisten", "tcp", "-auth", auth, "-noreset", "-r"],
                               pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = -1
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or proc.poll() is not None:
                    raise DesktopError("Xvfb did not start")
                ready, _, _ = select.select([read_end], [], [], left)
                if ready:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        raise DesktopError("Xvfb did not report a display")
                    number += chunk
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display
        self.run(["xauth", "-q", "-f", auth, "add", self.display, "MIT-MAGIC-COOKIE-1", cookie])
        self.wait_until(lambda: self.run(["xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW"],
                                         check=False).returncode == 0, what="X server")

    def _start_openbox(self):
        self._spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        self.wait_until(lambda: "window id" in self.root_property("_NET_SUPPORTING_WM_CHECK"),
                        what="openbox")

    def _start_trayer(self):
        self._spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                     "--height", "32", "--transparent", "false", "--tint", "0xc0c0c0"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for_window(classname="^panel$", class_="^trayer$", visible=False)

    # ---- for tests ------------------------------------------------------

    def run(self, args, check=True, timeout=30, **kw):
        """Runs a command to its end in the session's environment; text output."""
        kw.setdefault("env", self.env)
        kw.setdefault("stdout", subprocess.PIPE)
        kw.setdefault("stderr", subprocess.PIPE)
        return subprocess.run(args, check=check, timeout=timeout, text=True, **kw)

    def root_property(self, name):
        return self.run(["xprop", "-root", "-notype", name], check=False).stdout.strip()

    def find_windows(self, name=None, classname=None, class_=None, visible=True):
        """Window ids (ints) that match every given term (xdotool regular expressions)."""
        terms = [("--name", name), ("--classname", classname), ("--class", class_)]
        given = [(flag, value) for flag, value in terms if value is not None]
        if not given:
            raise ValueError("give a name, classname or class")
        found = None
        for flag, pattern in given:
            args = ["xdotool", "search"] + (["--onlyvisible"] if visible else [])
            out = self.run(args + [flag, pattern], check=False).stdout
            ids = [int(w) for w in out.split()]
            found = ids if found is None else [w for w in found if w in ids]
        return found

    def wait_for_window(self, timeout=20, **terms):
        """The first window that matches, once it exists (see find_windows)."""
        return self.wait_until(lambda: self.find_windows(**terms), timeout=timeout,
                               what="window " + repr(terms))[0]

    def active_window(self):
        """The window id in _NET_ACTIVE_WINDOW, or 0 when none."""
        value = self.root_property("_NET_ACTIVE_WINDOW")
        if "#" not in value:
            return 0
        return int(value.split("#", 1)[1].split(",")[0].strip(), 16)

    def pixels(self, wid):
        """What a window shows, as raw RGB bytes (empty when it cannot be read).
        import can block for good on a window being reparented as it reads it (a
        tray icon as the tray embeds it): such a read counts as unread."""
        try:
            return subprocess.run(["import", "-window", str(wid), "rgb:-"], env=self.env,
                                  capture_output=True, timeout=5).stdout
        except subprocess.TimeoutExpired:
            return b""

    def wait_drawn(self, wid, unlike=None, timeout=30, what=None):
        """Waits until a window shows something other than one flat colour (and other
        than the picture unlike) and the same picture in three grabs in a row: drawn,
        and done changing. Returns that picture."""
        shots = []

        def still():
            shots.append(self.pixels(wid))
            del shots[:-3]
            shot = shots[0]
            return (len(shots) == 3 and shot == shots[1] == shots[2] and shot != unlike and
                    len(set(shot[i:i + 3] for i in range(0, len(shot), 3))) > 1 and shot)
        return self.wait_until(still, timeout=timeout,
                               what=what or "window %d to be drawn" % wid)

    def wait_changed(self, wid, unlike, timeout=30, what=None):
        """Waits until a window shows another picture than unlike, without waiting for
        it to hold still: for a window with a blinking caret. Returns that picture."""
        return self.wait_until(lambda: (lambda shot: shot != unlike and shot)(self.pixels(wid)),
                               timeout=timeout, what=what or "window %d to change" % wid)

    def seen_within(self, predicate, seconds, interval=0.05):
        """Watches for something that must not happen: the first true value predicate
        gives within `seconds`, or None when it stayed false all along."""
        deadline = time.monotonic() + seconds
        while True:
            value = predicate()
            if value or time.monotonic() > deadline:
                return value or None
            time.sleep(interval)

    def screenshot(self, path):
        self.run(["import", "-window", "root", path])
        return path

    def processes(self):
        """(pid, program name) of the processes that carry this session's folder in
        their command line or environment (it is in XAUTHORITY), other than those the
        session started and this test: what the programs under test started."""
        own = {proc.pid for proc, _ in self._procs} | {os.getpid()}
        marker = self.dir.encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in own:
                continue
            try:
                for part in ("cmdline", "environ"):
                    with open("/proc/%s/%s" % (entry, part), "rb") as f:
                        if marker in f.read():
                            with open("/proc/%s/comm" % entry) as f:
                                found.append((int(entry), f.read().strip()))
                            break
            except OSError:
                pass
        return found

    def wait_scripts_done(self, timeout=60):
        """Waits until no shell started in the session runs: a script that put work in
        the background (an opener typing into the window it opened) is done."""
        self.wait_until(lambda: not [p for p, name in self.processes()
                                     if name in ("sh", "dash", "bash")],
                        timeout=timeout, interval=0.1, what="the scripts to end")

    # ---- internals ------------------------------------------------------

    def _spawn(self, args, **kw):
        kw.setdefault("env", self.env)
        kw.setdefault("stdin", subprocess.DEVNULL)
        proc = subprocess.Popen(args, start_new_session=True, **kw)
        self._procs.append((proc, True))
        return proc


def _stop(proc, own_group, timeout=5):
    """Ends one child we started: SIGTERM, then SIGKILL, to its own group.

    Signals go only while the child is unreaped, so its id cannot have been reused.
    """
    def send(sig):
        try:
            if own_group:
                os.killpg(proc.pid, sig)
            else:
                proc.send_signal(sig)
        except (ProcessLookupError, PermissionError):
            pass

    if proc.poll() is None:
        send(signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            send(signal.SIGKILL)
            proc.wait()
    for stream in (proc.stdin, proc.stdout, proc.stderr):
        if stream:
            stream.close()
