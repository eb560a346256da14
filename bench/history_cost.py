#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the level history window costs velk while readings stream in.

Starts an X server (Xvfb) and velk, plays the board on a pseudo-terminal
(velk gets the handshake it asks for and is connected by a click on its
Connect button through the X server's input), feeds reading lines at a fixed
rate, and measures velk's share of one core (from /proc/<pid>/stat) in turns:
the main window alone, then with the level history window open (Alt+Space,
then L, through the X server's input), alternating so that the machine's
other load falls on both alike. Prints each turn, the medians and their
difference, and the median of the differences of each turn's pair.

    bench/history_cost.py [--build build] [--rate 20] [--seconds 10] [--turns 3]

Needs Xvfb and xdotool.
"""
import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time
import tty

CLK_TCK = os.sysconf("SC_CLK_TCK")


def frame(body):
    check = 0
    for ch in body[1:]:
        check ^= ord(ch)
    return "%s*%02X\n" % (body, check)


def reading_lines():
    """Endless and repeatable: each level wanders by a few counts."""
    k = 0
    while True:
        r = 500 + (k * 7) % 40
        g = 300 + (k * 3) % 25
        b = 200 + (k * 5) % 30
        c = 700 + (k * 11) % 50
        yield frame("$ADD%04X,%04X,%04X,%04X" % (r, g, b, c)).encode()
        k += 1


class Board:
    """The far end of velk's terminal: answers the handshake, notes "$ACS"."""

    def __init__(self, master):
        self.master = master
        self.started = threading.Event()
        self.stop = False
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        pending = b""
        while not self.stop:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if not ready:
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:
                time.sleep(0.05)
                continue
            pending += data
            while b"\r" in pending:
                command, pending = pending.split(b"\r", 1)
                if command.startswith(b"$ACV"):
                    os.write(self.master, b"$VELK RGBC colour sensor board\nMODEL RGBC-4\nFIRMWARE 1.00\n")
                elif command.startswith(b"$ACS"):
                    self.started.set()


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def xdotool(env, *args):
    return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True, text=True).stdout


def windows_of(env, pid):
    return xdotool(env, "search", "--all", "--pid", str(pid), "--onlyvisible", "--name", ".").split()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--rate", type=float, default=20.0, help="readings a second")
    parser.add_argument("--seconds", type=float, default=10.0, help="length of one turn")
    parser.add_argument("--turns", type=int, default=3, help="turns of each kind")
    parser.add_argument("--warmup", type=float, default=3.0)
    parser.add_argument("--keep", action="store_true", help="keep the working folder")
    args = parser.parse_args()

    velk_bin = os.path.join(os.path.abspath(args.build), "velk")
    if not os.access(velk_bin, os.X_OK):
        raise SystemExit("missing %s (cmake --build %s --target velk)" % (velk_bin, args.build))
    for tool in ["Xvfb", "xdotool"]:
        if shutil.which(tool) is None:
            raise SystemExit("needs %s" % tool)

    work = tempfile.mkdtemp(prefix="velk-history-")
    children = []
    try:
        xvfb, display = start_xvfb()
        children.append(xvfb)
        master, slave = os.openpty()
        tty.setraw(master)
        config = os.path.join(work, "config")
        os.makedirs(config)
        with open(os.path.join(config, "velk.INI"), "w") as f:
            f.write("[Device]\nPort=COM1\n\n[Ports]\nCOM1=%s\n" % os.ttyname(slave))
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env.update(DISPLAY=display, NO_AT_BRIDGE="1", XDG_CONFIG_HOME=config)

        command = [velk_bin]
        board = Board(master)
        velk = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "velk.err"), "w"))
        children.append(velk)

        # Connect: a click on the Connect button (123,7 dialog units, 44 x 16;
        # 7/4 and 12/8 pixels a unit).
        deadline = time.time() + 30
        main_window = None
        while not board.started.is_set() and time.time() < deadline:
            found = windows_of(env, velk.pid)
            if found:
                main_window = found[0]
                where = dict(line.split("=", 1) for line in xdotool(env, "getwindowgeometry", "--shell", main_window).split())
                x = int(where["X"]) + (123 + 22) * 7 // 4
                y = int(where["Y"]) + (7 + 8) * 12 // 8
                xdotool(env, "mousemove", str(x), str(y), "click", "1")
            board.started.wait(2.0)
        if not board.started.is_set():
            raise SystemExit("velk did not connect (see %s)" % work)

        lines = reading_lines()
        done = threading.Event()
        sent = [0]

        def feed():
            period = 1.0 / args.rate
            next_at = time.monotonic()
            while not done.is_set():
                os.write(master, next(lines))
                sent[0] += 1
                next_at += period
                delay = next_at - time.monotonic()
                if delay > 0:
                    time.sleep(delay)

        threading.Thread(target=feed, daemon=True).start()
        time.sleep(args.warmup)

        def history_open():
            return len(windows_of(env, velk.pid)) > 1

        def set_history(open_it):
            for _ in range(20):
                if history_open() == open_it:
                    return
                if open_it:
                    xdotool(env, "windowactivate", "--sync", main_window)
                    xdotool(env, "windowfocus", "--sync", main_window)
                    xdotool(env, "key", "alt+space")
                    time.sleep(0.5)
                    xdotool(env, "key", "l")
                else:
                    others = [w for w in windows_of(env, velk.pid) if w != main_window]
                    if others:
                        xdotool(env, "windowactivate", "--sync", others[0])
                        xdotool(env, "windowfocus", "--sync", others[0])
                        xdotool(env, "key", "Escape")
                time.sleep(1.0)
            raise SystemExit("the history window did not %s (see %s)" % ("open" if open_it else "close", work))

        def measure():
            t0, c0 = time.monotonic(), cpu_ticks(velk.pid)
            time.sleep(args.seconds)
            return 100.0 * (cpu_ticks(velk.pid) - c0) / CLK_TCK / (time.monotonic() - t0)

        unit = "% of a core"
        print("display %s, %d cores, %.0f readings/s, %.0f s turns; velk %s" %
              (display, os.cpu_count(), args.rate, args.seconds, unit), flush=True)
        results = {False: [], True: []}
        for turn in range(args.turns):
            for open_it in (False, True):
                set_history(open_it)
                time.sleep(1.0)  # settled: opened, drawn whole, shown
                value = measure()
                results[open_it].append(value)
                print("turn %d  %-22s %12.2f  RSS %.1f MB  load %.2f" %
                      (turn + 1, "history window open" if open_it else "main window alone", value,
                       rss_kib(velk.pid) / 1024.0, os.getloadavg()[0]), flush=True)
        alone, with_history = statistics.median(results[False]), statistics.median(results[True])
        pairs = statistics.median(o - a for a, o in zip(results[False], results[True]))
        print("median: main window alone %.2f, with the history window %.2f, difference %+.2f %s;"
              " median of the turns' differences %+.2f" % (alone, with_history, with_history - alone, unit, pairs))
        done.set()
    finally:
        for p in reversed(children):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(children):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
