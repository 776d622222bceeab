"""End-to-end harness: runs the real programs in Wine on a private Xvfb and drives them with real input.

Python 3 standard library only. Typical use in a unittest:

    from harness import Session, Image, have_program

    @unittest.skipUnless(have_program("lumpush"), "lumpush.exe is not built")
    class PushTest(unittest.TestCase):
        def test_push(self):
            with Session(1024, 768, name="push") as s:
                proc = s.start("lumpush")
                info = s.wait_painted("Lumeno v1.0")      # wininfo dict, see below
                push = s.child(info, text="Push")
                s.click_center(push)
                ...
                s.close("Lumeno v1.0")
                self.assertEqual(proc.wait(20), 0)

Session(width=1024, height=768, name=None, prefix=None)
    Context manager. Starts Xvfb of that size on a free display and a persistent Wine server on the
    prefix; on exit kills what is still running in the prefix, the Wine server and the Xvfb. One
    session per prefix at a time (a lock file waits for the previous one). Each session has its own
    Wine server because Wine takes the screen size from the display its server first saw.
  .display, .width, .height, .prefix, .artifacts (directory for screenshots and program output)
  .start(program, *args, env=None) -> Proc     program: "lumpush", "lumtune", a tool name or a path
  .tool(name, *args, timeout=30) -> str       runs build/bin/NAME.exe in the prefix, returns stdout
  .tool_run(name, *args, timeout=30) -> subprocess.CompletedProcess (text)
  .wininfo(title, cls=None) -> dict | None     the window as tools/wininfo.exe reports it:
        hwnd, class, text, pid, visible, enabled, iconic, zoomed, style, exstyle,
        rect [l,t,r,b] (screen), client [x,y,w,h] (origin on screen, size), focus, active, capture,
        update_pending, owner {hwnd,class,text,visible,rect} | None,
        children [ {hwnd, parent, class, text, id, style, exstyle, visible, enabled,
                    rect [l,t,r,b] relative to the parent's client area, screen [l,t,r,b],
                    combo box: count, selected, selected_text, items;
                    track bar: pos, min, max, thumb, channel (control coordinates);
                    up-down: pos, min, max, buddy; check box / radio: check} ] in Z order, a
        child's own children following it.
  .child(info, text=None, cls=None, id=None) -> dict   first child that matches (AssertionError if none)
  .windows() -> list of dict                  every top-level window (wininfo --list)
  .msgbox_text(caption) -> str | None         the message of a message box
  .screen_size() -> (w, h)                    the screen size the programs see
  .find_window(title) -> bool                 a visible X window with exactly that title exists now
  .wait_window(title, timeout=30) -> dict     waits until it is visible; returns wininfo
  .wait_painted(title, timeout=30) -> dict    visible, nothing left to paint, screen still
  .wait_gone(title, timeout=30)
  .wait_stable(rect=None, timeout=15) -> Image   screen (or rect l,t,r,b) unchanged over two grabs
  .wait_for(predicate, timeout=30, what="...") -> the predicate's first true value
  .grab(rect=None) -> Image                   the screen now (or the rect l,t,r,b), clipped
  .screenshot(name=None) -> path              a PNG of the whole screen in .artifacts
  .pixel(x, y) -> (r, g, b)                   one screen pixel now
  .move(x, y), .click(x, y, button=1), .click_center(child_or_info), .double_click(x, y)
  .mouse_down(x, y, button=1), .mouse_up(x, y, button=1), .drag(x1, y1, x2, y2, steps=8)
  .key(*keys)   xdotool key names: "Tab", "shift+Tab", "Return", "space", "Right"...
  .type_text(text)
  .close(title, cls=None) -> bool             posts WM_CLOSE through tools/closewin.exe
  .clipboard() -> str | None                  the clipboard's text as X programs read it (xclip), None when empty
  .taskbar(action, title=MAIN_TITLE)          does what a taskbar does with a program's button to its
        application window (class APP_CLASS): "minimise", "restore" or "close" (WM_SYSCOMMAND SC_...,
        the last as the button's menu does) or "activate" (made the foreground window)

Proc: .pid, .poll() -> code | None, .wait(timeout=30) -> exit code (WaitTimeout on time-out),
      .kill(), .stdout_path, .stderr_path.

Image(width, height, data) holds 8-bit RGB rows: .pixel(x, y), .crop(x, y, w, h), .save(path)
(PNG), Image.load(path) (any format ImageMagick reads), .diff(other) -> (max channel difference,
number of differing pixels), .count(color, tolerance=0), .bytes (raw RGB).

Helpers: have_program(name), program_path(name), wait_for(...), WaitTimeout (an AssertionError),
caption_box(info, n) -> (x, y)  centre of a Wine-drawn caption box of a top-level window: 0 close,
        1 maximise (or restore), 2 minimise.
Window classes: FORM_CLASS (a program's main window), APP_CLASS (its application window, which carries
the taskbar button; both carry MAIN_TITLE).

Environment (scripts/test and CMake set these; without them the harness finds the build tree
beside it and makes a prefix from the project's template through scripts/prefix):
  LUMENO_BUILD          build directory (default: <repo>/build); programs in its bin/
  LUMENO_PREFIX         Wine prefix of the sessions (default: <build>/prefix-e2e)
  LUMENO_ARTIFACTS      where sessions keep screenshots and output (default: <build>/e2e-artifacts)
  LUMENO_TIMEOUT_SCALE  multiplies every time-out (slow machines)

Command line (used by scripts/run without a display):
  python3 harness.py run [--prefix DIR] [--screen WxH] [--screenshot PNG] PROGRAM [ARGS...]
"""

import ctypes
import fcntl
import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("LUMENO_BUILD") or REPO / "build")
BIN = BUILD / "bin"
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"
TIMEOUT_SCALE = float(os.environ.get("LUMENO_TIMEOUT_SCALE") or 1)
MAIN_TITLE = "Lumeno v1.0"
FORM_CLASS = "LumenoForm"
APP_CLASS = "LumenoApplication"
WM_SYSCOMMAND = 0x0112
SYSTEM_COMMANDS = {"minimise": 0xF020, "restore": 0xF120, "close": 0xF060}


class WaitTimeout(AssertionError):
    """A condition a test waited for did not come true in time."""


def program_path(name):
    """build/bin/NAME.exe, or NAME itself when it is a path."""
    if "/" in name or name.endswith(".exe"):
        return Path(name)
    return BIN / f"{name}.exe"


def have_program(name):
    return program_path(name).is_file()


def wait_for(predicate, timeout=30, interval=0.1, what="a condition"):
    """Polls predicate until it returns a true value and returns that value."""
    deadline = time.monotonic() + timeout * TIMEOUT_SCALE
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise WaitTimeout(f"timed out after {timeout * TIMEOUT_SCALE:.0f} s waiting for {what}")
        time.sleep(interval)


class Image:
    """An 8-bit RGB picture: rows top to bottom, pixels left to right."""

    def __init__(self, width, height, data):
        assert len(data) == width * height * 3, "RGB data does not match the size"
        self.width, self.height, self.bytes = width, height, bytes(data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.bytes[i:i + 3])

    def crop(self, x, y, w, h):
        rows = [self.bytes[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3] for r in range(h)]
        return Image(w, h, b"".join(rows))

    def diff(self, other):
        """(largest channel difference, number of pixels that differ); sizes must match."""
        assert (self.width, self.height) == (other.width, other.height), "images differ in size"
        worst = count = 0
        a, b = self.bytes, other.bytes
        if a == b:
            return 0, 0
        for i in range(0, len(a), 3):
            d = max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
            if d:
                count += 1
                worst = max(worst, d)
        return worst, count

    def count(self, color, tolerance=0):
        """Number of pixels within tolerance (per channel) of color."""
        n = 0
        data = self.bytes
        for i in range(0, len(data), 3):
            if all(abs(data[i + c] - color[c]) <= tolerance for c in range(3)):
                n += 1
        return n

    def save(self, path):
        """Writes a PNG."""
        raw = b"".join(b"\0" + self.bytes[r * self.width * 3:(r + 1) * self.width * 3] for r in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        return Path(path)

    @staticmethod
    def from_ppm(data):
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        assert m and m.group(3) == b"255", "not an 8-bit PPM"
        w, h = int(m.group(1)), int(m.group(2))
        return Image(w, h, data[m.end():m.end() + w * h * 3])

    @staticmethod
    def load(path):
        """Reads any picture ImageMagick understands (alpha is dropped)."""
        out = subprocess.run(["/usr/bin/convert", str(path), "-alpha", "off", "-depth", "8", "ppm:-"],
                             check=True, capture_output=True).stdout
        return Image.from_ppm(out)


class Proc:
    """A program started in a session."""

    def __init__(self, popen, stdout_path, stderr_path):
        self.popen, self.pid = popen, popen.pid
        self.stdout_path, self.stderr_path = stdout_path, stderr_path

    def poll(self):
        return self.popen.poll()

    def wait(self, timeout=30):
        try:
            return self.popen.wait(timeout * TIMEOUT_SCALE)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"program {self.popen.args[1]} did not end within {timeout * TIMEOUT_SCALE:.0f} s") from None

    def kill(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait()


def _end_with_parent():
    """Asks Linux to end this child when the test process dies, even without clean-up."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def caption_box(info, n):
    """Centre of a Wine-drawn caption box, counted from the right: 0 close, 1 maximise, 2 minimise.
    The boxes are one caption height less one pixel wide."""
    l, t, r, b = info["rect"]
    frame = info["client"][0] - l
    caption = info["client"][1] - t - frame
    return r - frame - (caption - 1) * n - caption // 2 - 1, t + frame + caption // 2


def _center(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


class Session:
    def __init__(self, width=1024, height=768, name=None, prefix=None):
        self.width, self.height = width, height
        self.name = name or "session"
        self.prefix = Path(prefix or os.environ.get("LUMENO_PREFIX") or BUILD / "prefix-e2e").resolve()
        base = Path(os.environ.get("LUMENO_ARTIFACTS") or BUILD / "e2e-artifacts")
        self.artifacts = base / re.sub(r"[^\w.-]", "_", self.name)
        self.display = None
        self._xvfb = None
        self._lock = None
        self._procs = []
        self._keeper = None
        self._shots = 0

    # -- set-up and tear-down -------------------------------------------------------------------

    def __enter__(self):
        try:
            self._open()
        except BaseException:
            self._shutdown()
            raise
        return self

    def __exit__(self, *exc):
        self._shutdown()
        return False

    def _open(self):
        if not (self.prefix / ".lumeno-stamp").is_file():
            subprocess.run(["bash", str(REPO / "scripts" / "prefix"), str(self.prefix)], check=True,
                           stdout=subprocess.DEVNULL)
        self._lock = open(f"{self.prefix}.lock", "w")
        fcntl.flock(self._lock, fcntl.LOCK_EX)
        shutil.rmtree(self.artifacts, ignore_errors=True)
        self.artifacts.mkdir(parents=True)
        self._start_xvfb()
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES=DLL_OVERRIDES, DISPLAY=self.display)
        # A server left from an earlier session would still carry that session's screen size.
        self._wineserver("-k")
        self._wineserver("-w", timeout=30)
        (self.prefix / ".lumeno-display").unlink(missing_ok=True)
        # Persistent, but it goes 30 s after its last program should a killed test leave it.
        self._wineserver("-p30")
        # Wine's background services and desktop process start with the first program that needs
        # them and inherit its output; keepdesk starts them with output going nowhere and keeps
        # the desktop up for the whole session, so programs started later start faster.
        self._keeper = subprocess.Popen([WINE, str(program_path("keepdesk"))], env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.tool_run("wininfo", "--screen", timeout=60)

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        with open(self.artifacts / "xvfb.log", "w") as log:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                preexec_fn=_end_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(0.0, left))
                if not ready:
                    raise RuntimeError("Xvfb did not report a display number")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended before it was ready")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def _wineserver(self, flag, timeout=10):
        env = dict(os.environ, WINEPREFIX=str(self.prefix))
        try:
            subprocess.run([WINESERVER, flag], env=env, timeout=timeout,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass

    def _shutdown(self):
        if self.display:
            # Ends every process of the prefix, ours or left behind, and the server itself.
            self._wineserver("-k")
            self._wineserver("-w", timeout=30)
        for proc in self._procs:
            proc.kill()
        if self._keeper:
            if self._keeper.poll() is None:
                self._keeper.kill()
            self._keeper.wait()
            self._keeper = None
        if self._xvfb:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
                self._xvfb.wait()
            self._xvfb = None
        self.display = None
        if self._lock:
            self._lock.close()
            self._lock = None

    # -- programs and tools ---------------------------------------------------------------------

    def start(self, program, *args, env=None):
        path = program_path(program)
        assert path.is_file(), f"{path} is not built"
        n = len(self._procs)
        out = self.artifacts / f"{path.stem}-{n}.out"
        err = self.artifacts / f"{path.stem}-{n}.err"
        with open(out, "wb") as stdout, open(err, "wb") as stderr:
            popen = subprocess.Popen([WINE, str(path), *args], env=dict(self.env, **(env or {})),
                                     stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)
        proc = Proc(popen, out, err)
        self._procs.append(proc)
        return proc

    def tool_run(self, name, *args, timeout=30):
        # Output goes through files, not pipes: a Wine process started on the way could inherit a
        # pipe and hold it open after the tool has ended.
        command = [WINE, str(program_path(name)), *args]
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=timeout * TIMEOUT_SCALE).returncode
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(command, code, out.read().decode("utf-8", "replace"),
                                               err.read().decode("utf-8", "replace"))

    def tool(self, name, *args, timeout=30):
        return self.tool_run(name, *args, timeout=timeout).stdout

    def wininfo(self, title, cls=None):
        result = self.tool_run("wininfo", title, *([cls] if cls else []))
        if result.returncode != 0 or not result.stdout.strip():
            return None
        return json.loads(result.stdout)

    def windows(self):
        return [json.loads(line) for line in self.tool("wininfo", "--list").splitlines() if line.strip()]

    def msgbox_text(self, caption):
        result = self.tool_run("wininfo", "--msgbox", caption)
        return result.stdout.rstrip("\n") if result.returncode == 0 else None

    def screen_size(self):
        size = json.loads(self.tool("wininfo", "--screen"))
        return size["width"], size["height"]

    def close(self, title, cls=None):
        return self.tool_run("closewin", title, *([cls] if cls else [])).returncode == 0

    def clipboard(self):
        try:
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env, capture_output=True,
                                    timeout=10 * TIMEOUT_SCALE, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None

    def taskbar(self, action, title=MAIN_TITLE):
        if action == "activate":
            args = ["--activate", APP_CLASS, title]
        else:
            args = [APP_CLASS, title, str(WM_SYSCOMMAND), str(SYSTEM_COMMANDS[action]), "0"]
        result = self.tool_run("sendmsg", *args)
        assert result.returncode == 0, f"no application window {title!r} to {action}"

    @staticmethod
    def child(info, text=None, cls=None, id=None):
        for c in info["children"]:
            if (text is None or c["text"] == text) and (cls is None or c["class"].lower() == cls.lower()) \
                    and (id is None or c["id"] == id):
                return c
        raise AssertionError(f"no child with text={text!r} class={cls!r} id={id!r} in {info['text']!r}")

    # -- waiting --------------------------------------------------------------------------------

    def wait_for(self, predicate, timeout=30, interval=0.1, what="a condition"):
        return wait_for(predicate, timeout, interval, what)

    def _xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                              timeout=30 * TIMEOUT_SCALE, check=check, stdin=subprocess.DEVNULL)

    def find_window(self, title):
        pattern = "^" + re.escape(title) + "$"
        return self._xdotool("search", "--onlyvisible", "--name", pattern, check=False).returncode == 0

    def wait_window(self, title, timeout=30):
        self.wait_for(lambda: self.find_window(title), timeout, what=f"window {title!r} to show")
        return self.wait_for(lambda: (lambda i: i if i and i["visible"] else None)(self.wininfo(title)),
                             timeout, what=f"window {title!r} to be visible")

    def wait_gone(self, title, timeout=30):
        self.wait_for(lambda: not self.find_window(title), timeout, what=f"window {title!r} to go")

    def wait_painted(self, title, timeout=30):
        """Waits until the window shows, has nothing left to paint and looks the same twice running."""
        def painted():
            if not self.find_window(title):
                return None
            info = self.wininfo(title)
            return info if info and info["visible"] and not info["update_pending"] else None

        info = self.wait_for(painted, timeout, what=f"window {title!r} to show and finish painting")
        self.wait_stable(info["rect"], timeout)
        return info

    def wait_stable(self, rect=None, timeout=15, interval=0.15):
        last = [None]

        def settled():
            now = self.grab(rect)
            same = last[0] is not None and now.bytes == last[0].bytes
            last[0] = now
            return now if same else None

        return self.wait_for(settled, timeout, interval, what="the screen to settle")

    # -- screen ---------------------------------------------------------------------------------

    def grab(self, rect=None):
        """The screen now as an Image; rect (l, t, r, b) is clipped to the screen."""
        out = subprocess.run(["/usr/bin/import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True, check=True, timeout=30).stdout
        image = Image.from_ppm(out)
        if rect is None:
            return image
        l, t = max(0, rect[0]), max(0, rect[1])
        r, b = min(image.width, rect[2]), min(image.height, rect[3])
        return image.crop(l, t, max(0, r - l), max(0, b - t))

    def screenshot(self, name=None):
        self._shots += 1
        path = self.artifacts / (name or f"shot-{self._shots:03d}.png")
        self.grab().save(path)
        return path

    def pixel(self, x, y):
        return self.grab((x, y, x + 1, y + 1)).pixel(0, 0)

    # -- input ----------------------------------------------------------------------------------

    def move(self, x, y):
        self._xdotool("mousemove", "--sync", x, y)

    def click(self, x, y, button=1):
        self._xdotool("mousemove", "--sync", x, y, "click", button)

    def double_click(self, x, y, button=1):
        self._xdotool("mousemove", "--sync", x, y, "click", "--repeat", 2, "--delay", 80, button)

    def click_center(self, window, button=1):
        """Clicks the middle of a child (its "screen" rect) or of a top-level window ("rect")."""
        self.click(*_center(window.get("screen") or window["rect"]), button=button)

    def mouse_down(self, x, y, button=1):
        self._xdotool("mousemove", "--sync", x, y, "mousedown", button)

    def mouse_up(self, x, y, button=1):
        self._xdotool("mousemove", "--sync", x, y, "mouseup", button)

    def drag(self, x1, y1, x2, y2, steps=8, button=1):
        args = ["mousemove", "--sync", x1, y1, "mousedown", button]
        for i in range(1, steps + 1):
            args += ["mousemove", "--sync", x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps]
        self._xdotool(*args, "mouseup", button)

    def key(self, *keys):
        self._xdotool("key", "--delay", 40, *keys)

    def type_text(self, text):
        self._xdotool("type", "--delay", 40, text)


# -- command line: one run of a program with a screenshot, for scripts/run -----------------------

def run_program(program, args, prefix=None, size=(1024, 768), screenshot=None, timeout=60):
    """Starts PROGRAM, waits for its main window (or a message box), takes a screenshot, closes
    it the way a user would and returns the program's exit code."""
    name = Path(program).stem
    shot = Path(screenshot or BUILD / "screenshots" / f"{name}.png")
    shot.parent.mkdir(parents=True, exist_ok=True)
    with Session(*size, name=f"run-{name}", prefix=prefix) as s:
        proc = s.start(program, *args)
        shown = False
        deadline = time.monotonic() + timeout * TIMEOUT_SCALE
        while proc.poll() is None:
            if time.monotonic() > deadline:
                s.grab().save(shot)
                print(f"error: {name} showed no window within {timeout} s (screen: {shot})", file=sys.stderr)
                return 124
            if s.find_window(MAIN_TITLE):
                info = s.wait_painted(MAIN_TITLE)
                s.grab().save(shot)
                print(f"screenshot: {shot}")
                s.close(MAIN_TITLE, info["class"])
                shown = True
                break
            boxes = [w for w in s.windows() if w["class"] == "#32770" and w["visible"]]
            if boxes:
                box = s.wait_painted(boxes[0]["text"])
                s.grab().save(shot)
                print(f"screenshot: {shot} (message box {box['text']!r}: {s.msgbox_text(box['text'])!r})")
                shown = True
                buttons = [c for c in box["children"] if c["class"].lower() == "button"]
                if buttons:
                    s.click_center(buttons[0])
                else:
                    s.key("Return")
                s.wait_for(lambda: proc.poll() is not None or not s.find_window(box["text"]), 20,
                           what="the message box to close")
                continue
            time.sleep(0.1)
        if not shown:
            s.grab().save(shot)
            print(f"note: {name} ended before showing a window", file=sys.stderr)
        try:
            code = proc.wait(30)
        except WaitTimeout:
            print(f"error: {name} did not end after its window was closed", file=sys.stderr)
            return 124
        for stream in (proc.stdout_path, proc.stderr_path):
            sys.stdout.buffer.write(Path(stream).read_bytes())
        sys.stdout.flush()
        return code if code >= 0 else 128 - code


def main(argv):
    if len(argv) < 2 or argv[0] != "run":
        print(__doc__.split("\n\n")[-1], file=sys.stderr)
        return 2
    argv = argv[1:]
    prefix = screenshot = None
    size = (1024, 768)
    while argv and argv[0].startswith("--"):
        option, value = argv[0], argv[1]
        argv = argv[2:]
        if option == "--prefix":
            prefix = value
        elif option == "--screen":
            size = tuple(int(v) for v in value.lower().split("x"))
        elif option == "--screenshot":
            screenshot = value
        else:
            print(f"unknown option {option}", file=sys.stderr)
            return 2
    return run_program(argv[0], argv[1:], prefix, size, screenshot)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main(sys.argv[1:]))
