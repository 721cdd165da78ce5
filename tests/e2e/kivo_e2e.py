"""End-to-end harness: the real kivo executable in a real X display with a window manager.

Every test gets its own Xvfb display (chosen by the server through -displayfd), an openbox on it,
and its own HOME, XDG_DATA_HOME and XDG_CONFIG_HOME, so tests run side by side under `ctest -j`
and never touch a real user's data. Everything started here is killed at teardown, also when a
test fails. Waits poll a condition against a deadline; nothing sleeps for a fixed time.

Environment (set by tests/e2e/CMakeLists.txt): KIVO_BINARY, KIVO_SOURCE_DIR, KIVO_BUILD_DIR.
Set KIVO_E2E_KEEP=1 to keep a failed test's folder (logs, state files) for a look afterwards.
"""

import contextlib
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = os.environ.get("KIVO_BINARY", "")
SOURCE_DIR = os.environ.get("KIVO_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD_DIR = os.environ.get("KIVO_BUILD_DIR", "")
# In a build under AddressSanitizer, the sanitizer's runtime library: the web engine's own
# processes are not built with it, so they must load it first to host the page bridge, and it
# goes to every program the tests start kivo through (see with_sanitizer()).
SANITIZER_RUNTIME = os.environ.get("KIVO_E2E_SANITIZER_RUNTIME", "")
# Where the test builds are (kivo_failing_setup, kivo_state_probe, kivo_drag_source ...).
HELPERS_DIR = os.environ.get("KIVO_E2E_HELPERS", os.path.join(BUILD_DIR, "tests", "e2e"))


def helper(name):
    """Path of a test build made by tests/e2e/CMakeLists.txt."""
    return os.path.join(HELPERS_DIR, name)

APP_ID = "app.kivo.desktop"
STATE_FILE_NAME = ".window-state.json"
# The web engine's folder inside the application's data (and cache) folder.
ENGINE_FOLDER = "webview"
HUB_URL = "kivo://localhost/hub/index.html"
STATE_MEMBERS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"]

SCREEN = (1920, 1200)

# The menu bar comes on top of the page's area, so the client window is taller than the page by
# the bar's height, which depends on the theme; a test without a page to ask allows this range.
MENU_BAR_HEIGHTS = range(10, 60)

# Keys after F10 that reach each menu item. The menu bar reads kivo, File, Edit, Window, Help;
# kivo: About, -, Hide, Hide Others, Show All, -, Quit; File: Close Window; Edit: Undo, Redo, -,
# Cut, Copy, Paste, Select All; Window: Minimize, Maximize, -; Help: kivo Website.
MENU_KEYS = {
    "About": ("Down",),
    "Hide": ("Down", "Down"),
    "Show All": ("Down", "Down", "Down", "Down"),
    "Quit": ("Up",),
    "Close Window": ("Right", "Down"),
    "Undo": ("Right", "Right", "Down"),
    "Cut": ("Right", "Right", "Up", "Up", "Up", "Up"),
    "Copy": ("Right", "Right", "Up", "Up", "Up"),
    "Paste": ("Right", "Right", "Up", "Up"),
    "Select All": ("Right", "Right", "Up"),
    "Minimize": ("Right", "Right", "Right", "Down"),
    "Maximize": ("Right", "Right", "Right", "Down", "Down"),
    "kivo Website": ("Left", "Down"),
    # Five steps right wrap around to the first menu again: there are exactly five.
    "Quit after a round": ("Right", "Right", "Right", "Right", "Right", "Up"),
}


class Timeout(AssertionError):
    pass


def wait_until(predicate, timeout=10.0, interval=0.05, message="condition"):
    """Polls `predicate` until it answers something truthy, and returns that; raises Timeout
    (with the last exception, if the predicate kept raising) once `timeout` seconds pass."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
            last_error = None
        except Exception as e:  # the thing polled may not exist yet
            last_error = e
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Timeout(f"timed out after {timeout:.0f} s waiting for {message}{detail}")
        time.sleep(interval)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _kill_group(proc, grace=3.0):
    """Ends a process started by this harness in a session of its own, with everything it
    started (web processes, the app launched by the driver)."""
    if proc is None:
        return
    try:
        pgid = os.getpgid(proc.pid)
    except ProcessLookupError:
        pgid = None
    if proc.poll() is None:
        try:
            os.killpg(pgid if pgid is not None else proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    # Children may outlive their leader: the group goes either way.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        pass


def run(args, env=None, check=True, timeout=20):
    """Runs a short helper command (xdotool, xprop, xwininfo) and answers its stdout."""
    r = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)
    if check and r.returncode != 0:
        raise RuntimeError(f"{args[0]} failed ({r.returncode}): {r.stderr.strip()}")
    return r.stdout


# Watches over a test's processes from outside: if the test itself is killed (a CTest timeout
# kills it outright, so its own teardown never runs), the reaper sees its pipe close, kills every
# process group the test started and removes the test's folder. A finished test says "done".
_REAPER = r"""
import os, shutil, signal, sys
groups, root = [], None
for line in sys.stdin:
    cmd, _, arg = line.strip().partition(" ")
    if cmd == "pgid":
        groups.append(int(arg))
    elif cmd == "root":
        root = arg
    elif cmd == "done":
        sys.exit(0)
for g in reversed(groups):
    try:
        os.killpg(g, signal.SIGKILL)
    except OSError:
        pass
if root:
    shutil.rmtree(root, ignore_errors=True)
"""


class Session:
    """One test's world: a display with a window manager, private user folders, and the
    processes started in it. Use as `with kivo_e2e.session() as s:`."""

    def __init__(self, root, screen=SCREEN):
        self.root = root
        self.screen = screen
        self.home = os.path.join(root, "home")
        self.data_home = os.path.join(root, "data")
        self.config_home = os.path.join(root, "config")
        self.cache_home = os.path.join(root, "cache")
        self.runtime_dir = os.path.join(root, "runtime")
        self.logs = os.path.join(root, "logs")
        for d in (self.home, self.data_home, self.config_home, self.cache_home, self.runtime_dir, self.logs):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.display = None
        self._procs = []  # (name, Popen), newest last
        self._log_files = []
        self._reaper = subprocess.Popen([sys.executable, "-c", _REAPER], stdin=subprocess.PIPE, text=True,
                                        start_new_session=True)
        self._tell_reaper("root " + root)

    def _tell_reaper(self, line):
        try:
            self._reaper.stdin.write(line + "\n")
            self._reaper.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    # ----- environment -----
    @property
    def app_data_dir(self):
        return os.path.join(self.data_home, APP_ID)

    @property
    def state_file(self):
        return os.path.join(self.app_data_dir, STATE_FILE_NAME)

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "WAYLAND", "DBUS_", "KIVO_STATE_PROBE"))
               and k not in ("DISPLAY", "XAUTHORITY", "WEBKIT_INSPECTOR_SERVER")}
        env.update({
            "DISPLAY": self.display or "",
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_STATE_HOME": os.path.join(self.root, "state"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "GDK_BACKEND": "x11",
            # No session bus and no accessibility bus: nothing reaches the real desktop, and
            # nothing is started on demand that would outlive the test.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.runtime_dir, "no-bus"),
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
        })
        env.update(extra)
        return env

    # ----- processes -----
    def spawn(self, name, args, env=None, **kw):
        log = open(os.path.join(self.logs, f"{name}-{len(self._procs)}.log"), "w+b")
        self._log_files.append((name, log))
        proc = subprocess.Popen(args, env=env if env is not None else self.env(), stdin=subprocess.DEVNULL,
                                stdout=kw.pop("stdout", log), stderr=kw.pop("stderr", log),
                                start_new_session=True, **kw)
        proc.log_path = log.name
        self._procs.append((name, proc))
        self._tell_reaper(f"pgid {proc.pid}")
        return proc

    def output_of(self, proc):
        with open(proc.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def close(self):
        for _, proc in reversed(self._procs):
            _kill_group(proc)
        self._procs.clear()
        for _, f in self._log_files:
            f.close()
        self._tell_reaper("done")
        with contextlib.suppress(Exception):
            self._reaper.stdin.close()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self._reaper.wait(5)

    def sanitizer_reports(self):
        """What the sanitizers reported in any process of the test (kivo, its web processes),
        from the logs: a report in the web process ends nothing that a test would see."""
        found = []
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), "rb") as f:
                text = f.read().decode("utf-8", "replace")
            for m in re.finditer(r"^.*(ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:).*$", text, re.M):
                found.append(f"{name}: {text[m.start():m.start() + 3000]}")
        return found

    def dump_logs(self, stream=sys.stderr):
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), "rb") as f:
                text = f.read().decode("utf-8", "replace")
            if text.strip():
                tail = text[-4000:]
                stream.write(f"----- {name} (last {len(tail)} chars) -----\n{tail}\n")

    # ----- display -----
    def start_display(self):
        read_fd, write_fd = os.pipe()
        try:
            xvfb = self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                       f"{self.screen[0]}x{self.screen[1]}x24", "-nolisten", "tcp", "-noreset"],
                              env=self.env(), pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            number = b""
            deadline = time.monotonic() + 15
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or xvfb.poll() is not None:
                    raise RuntimeError("Xvfb did not report a display:\n" + self.output_of(xvfb))
                ready, _, _ = select.select([read_fd], [], [], left)
                if ready:
                    chunk = os.read(read_fd, 64)
                    if not chunk:
                        raise RuntimeError("Xvfb closed -displayfd:\n" + self.output_of(xvfb))
                    number += chunk
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.display = ":" + number.decode().strip()
        wm = self.spawn("openbox", ["openbox", "--sm-disable"])

        def wm_ready():
            if wm.poll() is not None:
                raise RuntimeError("openbox ended:\n" + self.output_of(wm))
            out = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(), check=False)
            return "window id" in out
        wait_until(wm_ready, 15, message="openbox to manage the screen")

    # ----- X helpers -----
    def x(self, *args, check=True):
        return run(list(args), env=self.env(), check=check)

    def find_windows(self, name="^kivo$", visible_only=False):
        args = ["xdotool", "search"]
        if visible_only:
            args.append("--onlyvisible")
        args += ["--name", name]
        out = self.x(*args, check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, name="^kivo$", timeout=20, visible=True):
        """The id of the one visible top-level window named `name` (the app's own, by default)."""
        def found():
            ids = [w for w in self.find_windows(name, visible_only=visible) if self.is_client_window(w)]
            return ids[0] if len(ids) == 1 else None
        return wait_until(found, timeout, message=f"a window named {name!r}")

    def is_client_window(self, wid):
        # GTK's hidden leader window carries the name too, but never a WM_STATE of its own
        # once the window manager has taken the real one.
        out = self.x("xprop", "-id", str(wid), "WM_STATE", "_NET_WM_PID", check=False)
        return "WM_STATE" in out and "not found" not in out.split("\n")[0]

    def geometry(self, wid):
        """True geometry of a client window: position on the root (below the frame), size, map state."""
        out = self.x("xwininfo", "-id", str(wid))
        def field(label):
            m = re.search(rf"^\s*{re.escape(label)}:\s*(\S+)", out, re.M)
            if not m:
                raise RuntimeError(f"xwininfo has no {label!r}:\n{out}")
            return m.group(1)
        return {"x": int(field("Absolute upper-left X")), "y": int(field("Absolute upper-left Y")),
                "width": int(field("Width")), "height": int(field("Height")),
                "map_state": field("Map State")}

    def size(self, wid):
        g = self.geometry(wid)
        return g["width"], g["height"]

    def wait_size(self, wid, width, height, timeout=10):
        return wait_until(lambda: self.size(wid) == (width, height), timeout,
                          message=f"window {wid} to be {width}x{height} (now {self.size(wid)})")

    def wait_page_window(self, wid, width, height, timeout=10):
        """Waits until the client window holds a page of width x height below a menu bar (whose
        height is in MENU_BAR_HEIGHTS); answers the bar's height."""
        def fits():
            w, h = self.size(wid)
            return w == width and h - height in MENU_BAR_HEIGHTS and h - height
        return wait_until(fits, timeout,
                          message=f"window {wid} to hold a page of {width}x{height} (now {self.size(wid)})")

    def net_wm_state(self, wid):
        out = self.x("xprop", "-id", str(wid), "_NET_WM_STATE", check=False)
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))

    def is_maximized(self, wid):
        s = self.net_wm_state(wid)
        return "_NET_WM_STATE_MAXIMIZED_VERT" in s and "_NET_WM_STATE_MAXIMIZED_HORZ" in s

    def activate(self, wid):
        """Gives the window the keyboard focus (through the window manager) and waits for it."""
        def focused():
            self.x("xdotool", "windowactivate", str(wid), check=False)
            return self.x("xdotool", "getactivewindow", check=False).strip() == str(wid)
        wait_until(focused, 10, interval=0.1, message=f"window {wid} to take the focus")

    def keys(self, *keys):
        """Types key chords into the focused window, one by one (XTEST, like a keyboard)."""
        for k in keys:
            self.x("xdotool", "key", "--clearmodifiers", k)

    def menu(self, wid, item):
        """Chooses a menu item with the keyboard, as a user without a mouse would: F10 opens the
        menu bar's first menu ("kivo") with nothing selected; Left and Right move between the
        menus (wrapping around), Down selects the first item and Up the last, separators are
        skipped, Return chooses. The sequences are in MENU_KEYS."""
        self.activate(wid)
        before = set(self.mapped_toplevels())
        self.keys("F10")
        wait_until(lambda: set(self.mapped_toplevels()) - before, 10, message="the first menu to open")
        self.keys(*MENU_KEYS[item], "Return")

    def mapped_toplevels(self):
        """Ids of the viewable children of the root: window frames, open menus, tooltips."""
        out = self.x("xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--name", "", check=False)
        return [int(w) for w in out.split()]

    def drag_files(self, paths, target_wid, points):
        """Starts dragging `paths` from another application (kivo_drag_source, a window at the
        screen's right edge) and moves the pointer, button held, over the window `target_wid`
        through `points` (x, y relative to its client area), as a user's mouse would. Answers
        the source process; finish_drag() lets go."""
        source = self.spawn("drag-source", [helper("kivo_drag_source"), str(SCREEN[0] - 220), "40", *paths],
                            stdout=subprocess.PIPE)
        line = source.stdout.readline().decode().strip()
        if line != "ready":
            raise RuntimeError(f"drag source did not start ({line!r}):\n{self.output_of(source)}")
        sw = self.wait_window("^kivo-drag-source$")
        sg = self.geometry(sw)
        tg = self.geometry(target_wid)
        sx, sy = sg["x"] + sg["width"] // 2, sg["y"] + sg["height"] // 2

        def move(x, y):
            self.x("xdotool", "mousemove", str(x), str(y))
        move(sx, sy)
        self.x("xdotool", "mousedown", "1")
        # Past GTK's drag threshold while still on the source: the drag begins.
        for i in range(1, 6):
            move(sx - 4 * i, sy + 4 * i)
        x0, y0 = sx - 20, sy + 20
        for px, py in points:
            tx, ty = tg["x"] + px, tg["y"] + py
            for i in range(1, 9):
                move(x0 + (tx - x0) * i // 8, y0 + (ty - y0) * i // 8)
            x0, y0 = tx, ty
        return source

    def finish_drag(self, source, drop=True):
        """Lets the button go (on the window, or back on the source when drop is False) and
        waits for the drag source to see the drag end."""
        if not drop:
            sw = self.wait_window("^kivo-drag-source$")
            sg = self.geometry(sw)
            self.x("xdotool", "mousemove", str(sg["x"] + 10), str(sg["y"] + 10))
        self.x("xdotool", "mouseup", "1")
        try:
            out, _ = source.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            raise Timeout("the drag source did not see the drag end:\n" + self.output_of(source))
        # "cancelled <n>" comes before "ended" when nobody took the drop.
        return out.decode().split()

    def screenshot(self, path):
        self.x("import", "-window", "root", path)
        return path

    # ----- files -----
    def state_file_exists(self):
        return os.path.exists(self.state_file)

    def read_state_file(self):
        with open(self.state_file, "rb") as f:
            return f.read().decode("utf-8")

    def state_entry(self):
        """The window-state file, checked for its form: one entry "main" with exactly the ten
        members in order, each of its type, in the pretty form with a two-space indent.
        Answers the entry as a dict."""
        text = self.read_state_file()
        pairs = json.loads(text, object_pairs_hook=lambda p: p)
        if not isinstance(pairs, list) or [k for k, _ in pairs] != ["main"]:
            raise AssertionError(f"the state file is not one entry \"main\":\n{text}")
        members = pairs[0][1]
        if not isinstance(members, list) or [k for k, _ in members] != STATE_MEMBERS:
            raise AssertionError(f"the entry's members are not {STATE_MEMBERS}:\n{text}")
        entry = dict(members)
        kinds = {"width": int, "height": int, "x": int, "y": int, "prev_x": int, "prev_y": int,
                 "maximized": bool, "visible": bool, "decorated": bool, "fullscreen": bool}
        for k, kind in kinds.items():
            if type(entry[k]) is not kind:
                raise AssertionError(f"{k} is not of type {kind.__name__}:\n{text}")
        if entry["width"] <= 0 or entry["height"] <= 0:
            raise AssertionError(f"an empty window was saved:\n{text}")
        if text != json.dumps({"main": entry}, indent=2):
            raise AssertionError(f"the state file is not in the pretty two-space form:\n{text!r}")
        return entry

    def write_state_file(self, text):
        os.makedirs(self.app_data_dir, exist_ok=True)
        with open(self.state_file, "w", encoding="utf-8") as f:
            f.write(text)

    def write_app_file(self, name, text):
        os.makedirs(self.app_data_dir, exist_ok=True)
        path = os.path.join(self.app_data_dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def install_default_handler(self, schemes=("http", "https")):
        """A desktop default handler for the schemes that records every target it is given.
        Answers the file it records into (one target a line)."""
        record = os.path.join(self.root, "opened.txt")
        script = os.path.join(self.root, "record-open.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n")
        os.chmod(script, 0o755)
        apps = os.path.join(self.data_home, "applications")
        os.makedirs(apps, exist_ok=True)
        mimes = ";".join("x-scheme-handler/" + s for s in schemes) + ";"
        with open(os.path.join(apps, "kivo-test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recording browser\n"
                    f"Exec={script} %u\nMimeType={mimes}\nNoDisplay=true\n")
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in schemes:
                f.write(f"x-scheme-handler/{s}=kivo-test-browser.desktop\n")
        return record

    # ----- the application -----
    def copy_program(self, name, binary=None):
        """A copy of the executable (the product, by default) under another file name, in a
        folder of the test's own, with the web-process extension folder that the executable
        loads from beside itself, when it has one."""
        source = binary or BINARY
        folder = os.path.join(self.root, "programs", name)
        os.makedirs(folder)
        target = os.path.join(folder, name)
        shutil.copy2(source, target)
        for entry in os.listdir(os.path.dirname(source)):
            path = os.path.join(os.path.dirname(source), entry)
            if os.path.isdir(path) and entry.endswith("-extension"):
                shutil.copytree(path, os.path.join(folder, entry))
        return target

    def exit_recorder(self, binary=None):
        """A program that runs the executable (the product, by default) with its own arguments
        and then writes its exit status to a file: for starts that another program makes
        (WebDriver). Answers (program, status file); see wait_status()."""
        n = len(os.listdir(self.root))
        program = os.path.join(self.root, f"record-exit-{n}.sh")
        status = os.path.join(self.root, f"exit-status-{n}")
        with open(program, "w") as f:
            f.write("#!/bin/sh\n"
                    f"'{binary or BINARY}' \"$@\"\n"
                    f"echo $? > '{status}.part' && mv '{status}.part' '{status}'\n")
        os.chmod(program, 0o755)
        return program, status

    def wait_status(self, status, timeout=15):
        """The exit status that an exit_recorder() program wrote, once the executable has ended."""
        def written():
            with open(status) as f:
                return f.read().strip() or None
        return int(wait_until(written, timeout, message="the program to exit"))

    def with_sanitizer(self, env):
        """The environment for kivo: in a sanitized build, with the sanitizer's runtime loaded
        first into every process it starts (the engine's own processes are not built with it,
        and they load the page bridge, which is)."""
        if not SANITIZER_RUNTIME:
            return env
        return dict(env, LD_PRELOAD=SANITIZER_RUNTIME)

    def sanitized_program(self, binary):
        """The program WebDriver is to start: in a sanitized build, one that starts `binary` with
        the sanitizer's runtime preloaded, so that the driver itself (which hangs with it) runs
        without it."""
        if not SANITIZER_RUNTIME:
            return binary
        n = len(os.listdir(self.root))
        program = os.path.join(self.root, f"sanitized-{n}.sh")
        with open(program, "w") as f:
            f.write(f"#!/bin/sh\nLD_PRELOAD='{SANITIZER_RUNTIME}' exec '{binary}' \"$@\"\n")
        os.chmod(program, 0o755)
        return program

    def launch(self, binary=None, args=(), env=None, name="kivo"):
        """Starts the app directly (no automation) and answers its Popen; stdout and stderr go
        to one log, read back with output_of()."""
        return self.spawn(name, [binary or BINARY, *args],
                          env=self.with_sanitizer(env if env is not None else self.env()))

    def wait_exit(self, proc, timeout=15):
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f"{proc.args[0]} still runs after {timeout} s:\n{self.output_of(proc)}")

    def automate(self, binary=None, env=None):
        """Starts WebKitWebDriver on a free port and opens a session that launches the app with
        --automation. Answers an Automation; driver.quit() closes the app, which exits 0."""
        from selenium import webdriver
        from selenium.webdriver.common.options import ArgOptions

        port = free_port()
        driver_proc = self.spawn("webdriver", ["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1"],
                                 env=env if env is not None else self.env())

        def listening():
            if driver_proc.poll() is not None:
                raise RuntimeError("WebKitWebDriver ended:\n" + self.output_of(driver_proc))
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        wait_until(listening, 15, message="WebKitWebDriver to listen")

        options = ArgOptions()
        options.set_capability("browserName", "kivo")
        options.set_capability("webkitgtk:browserOptions",
                               {"binary": self.sanitized_program(binary or BINARY), "args": ["--automation"]})
        driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options)
        return Automation(self, driver, driver_proc)


class Automation:
    """A WebDriver session on the app's one window."""

    def __init__(self, session, driver, driver_proc):
        self.session = session
        self.driver = driver
        self.driver_proc = driver_proc
        self._closed = False

    def script(self, body, *args):
        return self.driver.execute_script(body, *args)

    def run_async(self, body, *args):
        """Runs `body` (an async function body; `arguments` as given) and answers what its
        promise resolves to; a rejection answers {"error": text}."""
        wrapper = ("const done = arguments[arguments.length - 1];"
                   "const args = Array.prototype.slice.call(arguments, 0, -1);"
                   "(async function() { " + body + " }).apply(null, args)"
                   ".then(v => done({ok: v === undefined ? null : v}), e => done({error: String(e)}));")
        result = self.driver.execute_async_script(wrapper, *args)
        return result

    def hub_state(self):
        return self.script("return window.hubState ? JSON.parse(JSON.stringify(window.hubState)) : null;")

    def wait_hub_ready(self, timeout=20):
        return wait_until(lambda: (self.hub_state() or {}).get("ready"), timeout, message="the hub page to be ready")

    def log_keys(self):
        """Starts recording the page's key presses; see keys_seen()."""
        self.script("window.__e2eKeys = window.__e2eKeys || [];"
                    "document.addEventListener('keydown', e => window.__e2eKeys.push(e.key), true);")

    def keys_seen(self):
        return self.script("return window.__e2eKeys || [];")

    def sync_input(self, key="F9"):
        """Types `key` and waits until the page has it: every keyboard and menu action typed
        before it has then been handled by the app."""
        n = len(self.keys_seen())
        self.session.keys(key)
        wait_until(lambda: len(self.keys_seen()) > n and self.keys_seen()[-1] == key, 10,
                   message=f"the page to see the key {key}")

    def url(self):
        return self.driver.current_url

    def quit(self):
        """Ends the session the WebDriver way (the app closes its view and exits)."""
        if not self._closed:
            self._closed = True
            with contextlib.suppress(Exception):
                self.driver.quit()


@contextlib.contextmanager
def session(screen=SCREEN):
    """A test's world on a screen of `screen` (width, height) pixels."""
    root = tempfile.mkdtemp(prefix="kivo-e2e-")
    s = Session(root, screen)
    ok = False
    try:
        s.start_display()
        yield s
        ok = True
    finally:
        try:
            s.close()
            if SANITIZER_RUNTIME and ok:
                reports = s.sanitizer_reports()
                if reports:
                    ok = False
                    raise AssertionError("the sanitizers reported:\n" + "\n".join(reports))
        finally:
            if not ok:
                s.dump_logs()
            if ok or not os.environ.get("KIVO_E2E_KEEP"):
                shutil.rmtree(root, ignore_errors=True)
            else:
                sys.stderr.write(f"kept {root}\n")


@contextlib.contextmanager
def automated(s, binary=None, env=None):
    """`with automated(session) as app:` an Automation whose session ends at the block's end."""
    a = s.automate(binary=binary, env=env)
    try:
        yield a
    finally:
        a.quit()


def main():
    if not BINARY or not os.access(BINARY, os.X_OK):
        sys.stderr.write(f"KIVO_BINARY is not an executable: {BINARY!r}\n")
        sys.exit(1)
    unittest.main(verbosity=2)
