#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the level history window costs velk while readings stream in.

Starts an X server (Xvfb) and velk, plays the board on a pseudo-terminal
(velk gets the handshake it asks for and is connected by a click on its
Connect button through the X server's input), feeds reading lines at a fixed
rate, and measures velk's share of one core (from /proc/<pid>/task/*/schedstat) in turns:
the main window alone, then with the level history window open (Alt+Space,
then L, through the X server's input), alternating so that the machine's
other load falls on both alike. Prints each turn, the medians and their
difference, and the median of the differences of each turn's pair.

    bench/history_cost.py [--build build] [--rate 20] [--seconds 10] [--turns 3] [--steady]
    bench/history_cost.py --wine build-windows/velk.exe [--prefix DIR] ...

With --wine, velk.exe runs under Wine in a prefix (by default the one the
Windows build's tests made), its COM port a link in the prefix's dosdevices
to the board's terminal; velk.exe is connected by Alt+S, and the Wine
server's share is given beside velk.exe's, since every message of the
window passes through it.

Needs Xvfb and xdotool (and wine for --wine).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import threading
import time
import tty

from desktop_rig import (Board, connect, desktop_env, frame, rss_kib, run_ns, start_xvfb, stop_all, velk_terminal,
                         windows_of, xdotool)

TITLE = "VELK-C4-M210ｻﾝﾌﾟﾙ"
HISTORY = "ﾚﾍﾞﾙ履歴"
HIST_REF_TEXT = 1221
RECEIVED = 1009
WINE_PORT = 19  # COM19 in the prefix: clear of the ports the tests link


def pids_named(name):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/comm" % entry) as f:
                    if f.read().strip() == name:
                        found.append(int(entry))
            except OSError:
                pass
    return found


def titled(env, title):
    return xdotool(env, "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$").split()


def start_wine(args, work, display):
    """velk.exe under Wine on COM19, linked to a terminal of our own; returns
    the board's end, the environment, the process, velk.exe's pid and the Wine
    server's pid."""
    prefix = os.path.abspath(args.prefix)
    if not os.path.isdir(os.path.join(prefix, "dosdevices")):
        raise SystemExit("no Wine prefix at %s (run the Windows build's tests once, or give --prefix)" % prefix)
    master, slave = os.openpty()
    tty.setraw(master)
    link = os.path.join(prefix, "dosdevices", "com%d" % WINE_PORT)
    if os.path.islink(link):
        os.remove(link)
    os.symlink(os.ttyname(slave), link)
    env = desktop_env(display, os.path.join(work, "config"))
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    before = set(pids_named("velk.exe"))
    process = subprocess.Popen(["wine", os.path.abspath(args.wine), "--port", "COM%d" % WINE_PORT], env=env,
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "velk.err"), "w"))
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not titled(env, TITLE):
        time.sleep(0.2)
    found = [p for p in pids_named("velk.exe") if p not in before]
    servers = pids_named("wineserver") + pids_named("wineserver64")
    if not titled(env, TITLE) or not found or not servers:
        raise SystemExit("velk.exe did not start (see %s)" % work)
    return master, env, process, found[0], servers[0]


def reading_lines(steady):
    """Endless and repeatable: each level wanders by a few counts, or (steady)
    stays where it is, as a board reads a still sample."""
    k = 0
    while True:
        step = 0 if steady else k
        r = 500 + (step * 7) % 40
        g = 300 + (step * 3) % 25
        b = 200 + (step * 5) % 30
        c = 700 + (step * 11) % 50
        yield frame("$ADD%04X,%04X,%04X,%04X" % (r, g, b, c)).encode()
        k += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--rate", type=float, default=20.0, help="readings a second")
    parser.add_argument("--seconds", type=float, default=10.0, help="length of one turn")
    parser.add_argument("--turns", type=int, default=3, help="turns of each kind")
    parser.add_argument("--warmup", type=float, default=3.0)
    parser.add_argument("--steady", action="store_true", help="the same reading over and over")
    parser.add_argument("--keep", action="store_true", help="keep the working folder")
    parser.add_argument("--wine", metavar="VELK_EXE", help="velk.exe of the Windows build, under Wine")
    parser.add_argument("--prefix", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                         "build-windows", "wine", "prefix"),
                        help="the Wine prefix (with --wine)")
    args = parser.parse_args()

    velk_bin = os.path.join(os.path.abspath(args.build), "velk")
    if args.wine:
        velk_bin = args.wine
        if shutil.which("wine") is None:
            raise SystemExit("needs wine")
    if not os.access(velk_bin, os.R_OK):
        raise SystemExit("missing %s (cmake --build %s --target velk)" % (velk_bin, args.build))
    for tool in ["Xvfb", "xdotool"]:
        if shutil.which(tool) is None:
            raise SystemExit("needs %s" % tool)

    work = tempfile.mkdtemp(prefix="velk-history-")
    children = []
    try:
        xvfb, display = start_xvfb()
        children.append(xvfb)
        server = None
        if args.wine:
            master, env, process, pid, server = start_wine(args, work, display)
            children.append(process)
            board = Board(master)
            main_window = titled(env, TITLE)[0]
            deadline = time.monotonic() + 30
            while not board.started.is_set() and time.monotonic() < deadline:
                xdotool(env, "windowfocus", "--sync", main_window)
                xdotool(env, "key", "alt+s")
                board.started.wait(3.0)
        else:
            master, env = velk_terminal(work, display)
            board = Board(master)
            velk = subprocess.Popen([velk_bin], env=env, stdout=subprocess.DEVNULL,
                                    stderr=open(os.path.join(work, "velk.err"), "w"))
            children.append(velk)
            pid = velk.pid
            main_window = connect(env, pid, board, 30)
        if not board.started.is_set():
            raise SystemExit("velk did not connect (see %s)" % work)

        lines = reading_lines(args.steady)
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

        def probe_centre(env, title, ident):
            probe = os.path.join(os.path.dirname(os.path.abspath(args.wine)), "tests", "wine", "velk-window-probe.exe")
            out = subprocess.run(["wine", probe, title], env=env, capture_output=True, text=True).stdout
            for line in out.splitlines():
                words = line.split()
                if words[:2] == ["control", str(ident)]:
                    left, top, right, bottom = (int(w) for w in words[2:6])
                    return (left + right) // 2, (top + bottom) // 2
            raise SystemExit("no control %d in %s: %s" % (ident, title, out))

        def history_open():
            if args.wine:
                return bool(titled(env, HISTORY))
            return len(windows_of(env, pid)) > 1

        def set_history(open_it):
            for _ in range(20):
                if history_open() == open_it:
                    return
                if open_it and args.wine:
                    # Wine gives the keys to the window last clicked: a click
                    # on the received line, which does nothing.
                    x, y = probe_centre(env, TITLE, RECEIVED)
                    xdotool(env, "mousemove", "--sync", str(x), str(y), "click", "1")
                    time.sleep(0.3)
                    xdotool(env, "key", "alt+space")
                    time.sleep(0.7)
                    xdotool(env, "key", "l")
                elif open_it:
                    xdotool(env, "windowactivate", "--sync", main_window)
                    xdotool(env, "windowfocus", "--sync", main_window)
                    xdotool(env, "key", "alt+space")
                    time.sleep(0.5)
                    xdotool(env, "key", "l")
                else:
                    others = [w for w in windows_of(env, pid) if w != main_window]
                    if others:
                        xdotool(env, "windowactivate", "--sync", others[0])
                        xdotool(env, "windowfocus", "--sync", others[0])
                        xdotool(env, "key", "Escape")
                time.sleep(1.0)
            raise SystemExit("the history window did not %s (see %s)" % ("open" if open_it else "close", work))

        def measure():
            t0, c0, s0 = time.monotonic(), run_ns(pid), run_ns(server) if server else 0
            time.sleep(args.seconds)
            elapsed = time.monotonic() - t0
            share = 100.0 * (run_ns(pid) - c0) / 1e9 / elapsed
            return share, (100.0 * (run_ns(server) - s0) / 1e9 / elapsed if server else None)

        unit = "% of a core"
        print("display %s, %d cores, %.0f %s readings/s, %.0f s turns; %s %s" %
              (display, os.cpu_count(), args.rate, "steady" if args.steady else "changing", args.seconds,
               "velk.exe under Wine (and the Wine server)" if args.wine else "velk", unit), flush=True)
        results = {False: [], True: []}
        served = {False: [], True: []}
        # Under Wine the history is not closed between turns (the keys that
        # close it go astray there, to the main window, which then ends): its
        # turns come after all of the main window's.
        order = ([(t, False) for t in range(args.turns)] + [(t, True) for t in range(args.turns)] if args.wine
                 else [(t, o) for t in range(args.turns) for o in (False, True)])
        for turn, open_it in order:
            set_history(open_it)
            time.sleep(1.0)  # settled: opened, drawn whole, shown
            value, server_share = measure()
            results[open_it].append(value)
            served[open_it].append(server_share)
            print("turn %d  %-22s %12.2f%s  RSS %.1f MB  load %.2f" %
                  (turn + 1, "history window open" if open_it else "main window alone", value,
                   "  (Wine server %.2f)" % server_share if server else "",
                   rss_kib(pid) / 1024.0, os.getloadavg()[0]), flush=True)
        alone, with_history = statistics.median(results[False]), statistics.median(results[True])
        pairs = statistics.median(o - a for a, o in zip(results[False], results[True]))
        print("median: main window alone %.2f, with the history window %.2f, difference %+.2f %s;"
              " median of the turns' differences %+.2f" % (alone, with_history, with_history - alone, unit, pairs))
        if server:
            s_alone, s_with = statistics.median(served[False]), statistics.median(served[True])
            print("the Wine server: main window alone %.2f, with the history window %.2f, difference %+.2f %s"
                  % (s_alone, s_with, s_with - s_alone, unit))
        done.set()
    finally:
        stop_all(children)
        if args.wine:
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=os.path.abspath(args.prefix)),
                           stderr=subprocess.DEVNULL)
            link = os.path.join(os.path.abspath(args.prefix), "dosdevices", "com%d" % WINE_PORT)
            if os.path.islink(link):
                os.remove(link)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
