#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a lab's stream costs: 8 simulated boards at 10 readings a second into
one CSV file through one velk-cli stream.

Each board is a velk-sim on a link of its own; velk-cli streams all of them
(--port for each) into one file. Over the measured window it prints
velk-cli's share of one core (all threads, from /proc/<pid>/task/*/schedstat)
and its wake-ups per record; at the end its peak memory (VmHWM), and per
board the readings velk-sim sent (--counts) against the records written,
lost (sent, not written) and doubled (the same record twice).

    bench/lab_cost.py [--build build] [--boards 8] [--seconds 60]
"""
import argparse
import os
import sys
import time

from desktop_rig import run_ns, wakeups
from lab_rig import SimBoard, check_build, lab_work, hwm_kib, records, start_cli, stop_cli, tear_down, wait_for_records


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--boards", type=int, default=8)
    parser.add_argument("--seconds", type=float, default=60.0, help="the measured window")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (the CSV file, the counts)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    check_build(build)

    work, output = lab_work("velk-lab-cost-")
    boards = [SimBoard(build, work, i) for i in range(args.boards)]
    cli = None
    try:
        for b in boards:
            b.start()
        cli = start_cli(build, work, boards, output)
        if not wait_for_records(output, boards, 15):
            raise SystemExit("not every board streams: see %s/velk-cli.err" % work)
        before_ns, before_wakes = run_ns(cli.pid), wakeups(cli.pid)
        before_records = sum(n for n, _ in records(output).values())
        started = time.monotonic()
        time.sleep(args.seconds)
        ns, wakes = run_ns(cli.pid) - before_ns, wakeups(cli.pid) - before_wakes
        window = time.monotonic() - started
        in_window = sum(n for n, _ in records(output).values()) - before_records
        peak = hwm_kib(cli.pid)
        status = stop_cli(cli)
        for b in boards:
            b.stop()

        print("%d boards at 10 readings a second, %.0f s measured, velk-cli exit status %d" %
              (args.boards, window, status))
        print("velk-cli: %.3f %% of a core, %.2f wake-ups a record, peak memory (VmHWM) %d KiB" %
              (100.0 * ns / (window * 1e9), wakes / max(1, in_window), peak))
        written = records(output)
        print("%-8s %8s %8s %6s %8s" % ("board", "sent", "written", "lost", "doubled"))
        totals = [0, 0, 0, 0]
        for b in boards:
            sent = b.sent()["readings"]
            n, doubled = written.get(b.link, (0, 0))
            row = [sent, n, sent - (n - doubled), doubled]
            totals = [t + v for t, v in zip(totals, row)]
            print("%-8s %8d %8d %6d %8d" % (os.path.basename(b.link), *row))
        print("%-8s %8d %8d %6d %8d" % ("all", *totals))
        sys.stdout.flush()
    finally:
        tear_down(cli, boards, work, args.keep)


if __name__ == "__main__":
    main()
