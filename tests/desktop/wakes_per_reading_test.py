#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""velk streaming on a real X server wakes once per reading, all its threads
together: the tick reads the line, the window repaints, and nothing waits for
the X server (a round trip per repaint would wake the main thread and Qt's
reader thread once more each). Counts, not times: voluntary context switches
of every thread of the process over a run of readings, against the readings
it took. Uses the desktop rig the streaming benchmark measures with.

    wakes_per_reading_test.py VELK BENCH_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

velk, bench = sys.argv[1], sys.argv[2]
sys.path.insert(0, bench)
from desktop_rig import (Board, connect, frame, start_xvfb, stop_all, unread_bytes, velk_terminal,  # noqa: E402
                         wakeups)

RATE = 20
READINGS = 80
LIMIT = 1.3  # a repaint's round trip alone would make it 3


def main():
    children = []
    board = None
    with tempfile.TemporaryDirectory(prefix="velk-wakes-") as work:
        try:
            xvfb, display = start_xvfb()
            children.append(xvfb)
            master, env = velk_terminal(work, display)
            env.pop("QT_XCB_NO_MITSHM", None)  # the program's own choice is under test
            board = Board(master)
            p = subprocess.Popen([velk], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            children.append(p)
            if connect(env, p.pid, board, 60) is None:
                print("FAIL: velk did not connect", file=sys.stderr)
                return 1

            def feed(count, levels):
                next_at = time.monotonic()
                for k in range(count):
                    # Every reading differs, so that each one repaints texts, bars and the marker.
                    value = levels + (k % 50) * 7
                    os.write(master, frame("$ADD%04X,%04X,%04X,%04X" % (value, value // 2, value // 3, value)).encode())
                    next_at += 1.0 / RATE
                    time.sleep(max(0.0, next_at - time.monotonic()))

            feed(RATE, 100)  # settles: first paints, fonts
            deadline = time.monotonic() + 10
            while unread_bytes(master) and time.monotonic() < deadline:
                time.sleep(0.05)
            before = wakeups(p.pid)
            feed(READINGS, 300)
            while unread_bytes(master) and time.monotonic() < deadline + 10:
                time.sleep(0.05)
            time.sleep(1.0 / RATE)
            woke = wakeups(p.pid) - before
            left = unread_bytes(master)
            print("%d readings, %d wake-ups (%.2f a reading), %d bytes unread" % (READINGS, woke, woke / READINGS, left))
            if left:
                print("FAIL: velk left %d bytes unread" % left, file=sys.stderr)
                return 1
            if woke > LIMIT * READINGS:
                print("FAIL: %.2f wake-ups a reading, more than %.1f" % (woke / READINGS, LIMIT), file=sys.stderr)
                return 1
            return 0
        finally:
            if board is not None:
                board.stop = True
            stop_all(children)


if __name__ == "__main__":
    sys.exit(main())
