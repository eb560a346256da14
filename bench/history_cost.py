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

Needs Xvfb and xdotool.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

from desktop_rig import (Board, connect, frame, rss_kib, run_ns, start_xvfb, stop_all, velk_terminal, windows_of,
                         xdotool)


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
        master, env = velk_terminal(work, display)

        command = [velk_bin]
        board = Board(master)
        velk = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "velk.err"), "w"))
        children.append(velk)

        main_window = connect(env, velk.pid, board, 30)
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
            t0, c0 = time.monotonic(), run_ns(velk.pid)
            time.sleep(args.seconds)
            return 100.0 * (run_ns(velk.pid) - c0) / 1e9 / (time.monotonic() - t0)

        unit = "% of a core"
        print("display %s, %d cores, %.0f %s readings/s, %.0f s turns; velk %s" %
              (display, os.cpu_count(), args.rate, "steady" if args.steady else "changing", args.seconds, unit),
              flush=True)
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
        stop_all(children)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
