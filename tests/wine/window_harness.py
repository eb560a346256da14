#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Windows programs' windows under Wine, driven as a user drives them.

A display of its own (Xvfb, which also keeps its screen as an XWD file for
screenshots), Windows programs run in the Wine prefix of the test session
(tests/wine/wine_session.sh) on that display, their top-level windows found
by title, mouse clicks at screen positions and keys to the focused window
(xdotool), and everything stopped afterwards.

As a module:
    with Harness(state_dir) as h:
        p = h.run(exe, args...)          # p.output(), p.error_output()
        w = h.wait_window("title")
        h.click(x, y); h.drag(x0, y0, x1, y1); h.key("alt+s", window=w)
        shot = h.screenshot()            # shot.pixel(x, y) -> 0xRRGGBB
As a program (a test program that needs a display, under Wine):
    window_harness.py run STATE EXE [ARGS...]

What Wine does differently from Windows, as met here:
- A top-level window's caption and frame are left to the window manager,
  and the display has none: the X window is the client area alone, the
  caption is not drawn, and titles are found through the X window's name.
  Keys reach the window that has the X input focus (xdotool windowfocus).
- A dialog's font is whatever the prefix has for its face: the session maps
  the templates' face to the IPA P Gothic the Linux window uses, whose
  height makes 8 vertical dialog units 13 pixels instead of 12.
- All programs of a prefix share one desktop, whatever X display each
  draws on: a click goes to the window at its point on that desktop, which
  may belong to another program on another display. Programs with windows
  must take turns (each test session's ctest lock, tests/wine/CMakeLists.txt).
- The desktop stays a moment (about a second) after the last program has
  left, with the display, or the lack of one, of the program that brought it
  up; a window made meanwhile on another display fails (error 1400). The
  harness starts its programs once the desktop of the last one has gone.
- Wine's up-down control is 16 pixels wide whatever width its template gives.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def _end(popen):
    """Terminates a process still running, and kills it if it will not go."""
    if popen.poll() is not None:
        return
    popen.terminate()
    try:
        popen.wait(timeout=10)
    except subprocess.TimeoutExpired:
        popen.kill()
        popen.wait()


def run_test(main):
    """Runs a test's main(argv): a failed check or a harness error is a
    FAIL line and exit status 1."""
    try:
        sys.exit(main(sys.argv))
    except (AssertionError, HarnessError) as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)


class HarnessError(Exception):
    pass


def _wine_env(state_dir, display):
    env = dict(os.environ)
    env.update(
        WINEPREFIX=os.path.join(state_dir, "prefix"),
        WINEDEBUG="-all",
        WINEDLLOVERRIDES="mscoree,mshtml=",
        DISPLAY=display,
    )
    return env


def _desktop_running(prefix):
    """Whether the prefix's desktop process (explorer.exe /desktop) runs."""
    prefix = os.path.realpath(prefix)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
            if not (args[0].lower().endswith(b"explorer.exe") and b"/desktop" in args[1:]):
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:  # gone meanwhile
            continue
        for entry in env:
            if entry.startswith(b"WINEPREFIX=") and os.path.realpath(os.fsdecode(entry[11:])) == prefix:
                return True
    return False


def wait_desktop_gone(prefix, timeout=60):
    """Waits until the prefix's desktop, left by the programs before, has gone."""
    deadline = time.monotonic() + timeout
    while _desktop_running(prefix):
        if time.monotonic() > deadline:
            raise HarnessError(f"the desktop of {prefix} stays for {timeout} s: does another program of it run?")
        time.sleep(0.05)


class Program:
    """A Windows program started under Wine; its standard output and error go to files."""

    def __init__(self, popen, output_path, error_path):
        self.popen = popen
        self.output_path = output_path
        self.error_path = error_path

    def output(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def error_output(self):
        with open(self.error_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def lines(self):
        """The lines written so far; the last is left out while the program
        may still be writing it."""
        running = self.popen.poll() is None
        text = self.output()
        lines = text.splitlines()
        if running and lines and not text.endswith(("\n", "\r")):
            lines.pop()
        return lines

    def wait_for_line(self, predicate, what, timeout=30, after=0):
        """The first line past the first `after` lines for which predicate holds;
        `what` names it in the error."""
        deadline = time.monotonic() + timeout
        while True:
            ended = self.popen.poll() is not None
            for line in self.lines()[after:]:
                if predicate(line):
                    return line
            if ended:
                raise HarnessError(f"program ended ({self.popen.returncode}) before {what}; output:\n{self.output()}")
            if time.monotonic() > deadline:
                raise HarnessError(f"no {what} within {timeout} s; output:\n{self.output()}")
            time.sleep(0.05)

    def wait(self, timeout=30):
        return self.popen.wait(timeout=timeout)


class Screenshot:
    """The screen as Xvfb keeps it (an XWD image), read once."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size = fields[0]
        self.width, self.height = fields[4], fields[5]
        byte_order = fields[7]
        self.bits_per_pixel = fields[11]
        self.bytes_per_line = fields[12]
        self.masks = fields[14:17]
        ncolors = fields[19]
        if self.bits_per_pixel != 32:
            raise HarnessError(f"screen of {self.bits_per_pixel} bits per pixel; the harness reads 32")
        self._endian = "<" if byte_order == 0 else ">"
        self._pixels = data[header_size + 12 * ncolors:]

    def pixel(self, x, y):
        """0xRRGGBB at (x, y)."""
        offset = y * self.bytes_per_line + x * 4
        (value,) = struct.unpack_from(self._endian + "I", self._pixels, offset)
        rgb = 0
        for mask in self.masks:
            shift = (mask & -mask).bit_length() - 1
            rgb = (rgb << 8) | ((value & mask) >> shift)
        return rgb

    def save_png(self, path, box=None):
        """Writes the screen, or the part box = (x, y, width, height), as a PNG file."""
        x0, y0, w, h = box or (0, 0, self.width, self.height)
        rows = bytearray()
        for y in range(y0, y0 + h):
            rows.append(0)  # no filter
            for x in range(x0, x0 + w):
                rows += self.pixel(x, y).to_bytes(3, "big")

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
            f.write(chunk(b"IEND", b""))


class Harness:
    def __init__(self, state_dir, screen="1280x1024x24"):
        self.state_dir = os.path.abspath(state_dir)
        if not os.path.isdir(os.path.join(self.state_dir, "prefix")):
            raise HarnessError(f"no Wine prefix in {self.state_dir}: start the session first (wine_session.sh)")
        self.screen = screen
        self.programs = []
        self.pointer = None  # where the harness last put the pointer
        self.xvfb = None
        self.display = None
        self.tmp = None

    def __enter__(self):
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                raise HarnessError(f"{tool} is missing: run scripts/install-deps.sh --test")
        wait_desktop_gone(os.path.join(self.state_dir, "prefix"))
        self.tmp = tempfile.mkdtemp(prefix="velk-window-harness-")
        read_fd, write_fd = os.pipe()
        # -displayfd: the server picks a free display and says which.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen, "-fbdir", self.tmp,
             "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.tmp, "xvfb.log"), "w"))
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as r:
            while not number.endswith(b"\n"):
                piece = r.read(1)
                if not piece:
                    break
                number += piece
        if not number.strip():
            self.__exit__(None, None, None)
            raise HarnessError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        for p in self.programs:
            _end(p.popen)
        if self.xvfb:
            _end(self.xvfb)
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def env(self):
        return _wine_env(self.state_dir, self.display)

    def run(self, exe, *args):
        out = os.path.join(self.tmp, f"program{len(self.programs)}.out")
        err = os.path.join(self.tmp, f"program{len(self.programs)}.err")
        popen = subprocess.Popen(["wine", exe, *args], env=self.env(), stdin=subprocess.DEVNULL,
                                 stdout=open(out, "wb"), stderr=open(err, "wb"))
        program = Program(popen, out, err)
        self.programs.append(program)
        return program

    def xdotool(self, *args, timeout=30):
        result = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True,
                                timeout=timeout)
        if result.returncode != 0:
            raise HarnessError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def wait_window(self, title, timeout=30):
        """The X window of the top-level window titled exactly `title`."""
        pattern = "^" + "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in title) + "$"
        try:
            found = self.xdotool("search", "--sync", "--onlyvisible", "--name", pattern, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"no window titled {title!r} within {timeout} s") from None
        return found.split()[0]

    def click(self, x, y, button=1):
        # A synchronous move to where the pointer already is waits for a
        # motion that never comes (some 15 s, under Wine's windows).
        if self.pointer == (x, y):
            self.xdotool("click", str(button))
        else:
            self.xdotool("mousemove", "--sync", str(x), str(y), "click", str(button))
        self.pointer = (x, y)

    def drag(self, x0, y0, x1, y1, steps=10):
        """Presses the left button at (x0, y0), moves to (x1, y1) in steps, releases."""
        self.xdotool("mousemove", "--sync", str(x0), str(y0), "mousedown", "1")
        for i in range(1, steps + 1):
            self.xdotool("mousemove", "--sync", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps))
            time.sleep(0.03)
        self.xdotool("mouseup", "1")
        self.pointer = (x1, y1)

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def key(self, *keys, window=None):
        """Keys to the focused window, after giving it to `window` when named."""
        if window:
            self.focus(window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def screenshot(self):
        # Xvfb writes the screen into the file as it draws; a moment lets a
        # paint that has just been asked for land.
        time.sleep(0.3)
        with open(os.path.join(self.tmp, "Xvfb_screen0"), "rb") as f:
            return Screenshot(f.read())


def main(argv):
    if len(argv) < 4 or argv[1] != "run":
        print("usage: window_harness.py run STATE EXE [ARGS...]", file=sys.stderr)
        return 2
    with Harness(argv[2]) as h:
        result = subprocess.run(["wine", *argv[3:]], env=h.env(), stdin=subprocess.DEVNULL)
        return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
