#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What streaming costs velk-cli, next to cat(1) copying the same lines.

Each measured program reads its own pseudo-terminal; one feeder writes the
same reading line to every terminal at each tick, so all of them see the
same lines in the same seconds. velk-cli gets the handshake it asks for and
streams CSV records to a file; cat copies its terminal (set raw, as velk-cli
sets its own) to another file. For each rate it prints each process's share
of one core over the measured window (from /proc/<pid>/task/*/schedstat),
the ratio, and how often each woke per line; with --boards N, N velk-cli
processes and N cats run side by side at that rate each (a lab's boards),
and the sums are compared. The reference reader (bench/reference_reader.cpp)
runs beside them: velk-cli's wait and a time stamp, nothing else; what it
costs over cat is the wait's, what velk-cli costs over it is velk-cli's
own work. With --against, other builds' velk-cli run
beside them on the same lines: several builds under the same load. With
--cpu, every measured program shares one processor and the feeder keeps
to the others, so that each pays the same neighbours.

    bench/cli_stream_cost.py [--build build] [--rates 20] [--boards 1] [--seconds 30] [--repeat 1]
                             [--against BUILD[,BUILD...]] [--cpu N]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty

from desktop_rig import Board, frame, run_ns, stop_all, wakeups
from stream_cost import reading_lines


def open_terminal():
    master, slave = os.openpty()
    return master, slave, os.ttyname(slave)


def measure(args, build, rate, work):
    children = []
    masters = []
    pin = (lambda: os.sched_setaffinity(0, {args.cpu})) if args.cpu is not None else None
    try:
        clis, cats, others, references = [], [], [], []

        def start_cli(binary, name):
            master, slave, path = open_terminal()
            os.close(slave)
            masters.append(master)
            board = Board(master)
            env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
            out = os.path.join(work, name + ".csv")
            cli = subprocess.Popen([binary, "--port", path, "stream", "--output", out],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=pin)
            children.append(cli)
            if not board.started.wait(5):
                raise SystemExit("%s did not start its board: %s" % (binary, cli.stderr.read1(4096).decode()))
            board.stop = True
            return cli

        for i in range(args.boards):
            clis.append(start_cli(os.path.join(build, "velk-cli"), "cli%d" % i))
            for j, against in enumerate(args.against):
                others.append(start_cli(os.path.join(against, "velk-cli"), "other%d.%d" % (i, j)))

            references.append(start_cli(os.path.join(build, "bench", "velk-reference-reader"), "reference%d" % i))

            master, slave, path = open_terminal()
            masters.append(master)
            tty.setraw(slave, termios.TCSANOW)
            with open(os.path.join(work, "cat%d.out" % i), "wb") as sink:
                cat = subprocess.Popen(["cat"], stdin=slave, stdout=sink, preexec_fn=pin)
            os.close(slave)
            children.append(cat)
            cats.append(cat)

        lines = reading_lines()
        period = 1.0 / rate
        def feed(seconds):
            count = 0
            next_at = time.monotonic()
            end = next_at + seconds
            while next_at < end:
                line = next(lines).encode()
                # Whoever is written to first is woken first, on an idle
                # core, which costs more: each terminal takes its turn.
                first = count % len(masters)
                for m in masters[first:] + masters[:first]:
                    os.write(m, line)
                count += 1
                next_at += period
                time.sleep(max(0.0, next_at - time.monotonic()))
            return count

        feed(args.warmup)
        measured = clis + cats + others + references
        before = {p.pid: (run_ns(p.pid), wakeups(p.pid)) for p in measured}
        fed = feed(args.seconds)
        after = {p.pid: (run_ns(p.pid), wakeups(p.pid)) for p in measured}

        def total(procs):
            ns = sum(after[p.pid][0] - before[p.pid][0] for p in procs)
            wakes = sum(after[p.pid][1] - before[p.pid][1] for p in procs)
            return ns, wakes

        cli_ns, cli_wakes = total(clis)
        cat_ns, cat_wakes = total(cats)
        # Each other build: its processes, one per board, side by side.
        other_ns = [total(others[j::len(args.against)])[0] for j in range(len(args.against))]
        return fed, cli_ns, cli_wakes, cat_ns, cat_wakes, total(references)[0], other_ns
    finally:
        for p in children:
            if p.poll() is None:
                p.terminate()
        stop_all(children)
        for m in masters:
            os.close(m)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--rates", default="20", help="lines a second to each terminal")
    parser.add_argument("--boards", type=int, default=1, help="velk-cli processes (and as many cats) side by side")
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--warmup", type=float, default=2.0)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--against", metavar="BUILD[,BUILD...]", default="",
                        help="also run these builds' velk-cli, fed the same lines")
    parser.add_argument("--cpu", type=int, metavar="N",
                        help="run the measured programs on processor N only, the feeder elsewhere")
    args = parser.parse_args()
    args.against = [os.path.abspath(b) for b in args.against.split(",") if b]
    for b in args.against:
        if not os.access(os.path.join(b, "velk-cli"), os.X_OK):
            raise SystemExit("missing %s/velk-cli" % b)
    if args.cpu is not None:
        others = set(range(os.cpu_count())) - {args.cpu}
        if others:
            os.sched_setaffinity(0, others)

    build = os.path.abspath(args.build)
    for program in ("velk-cli", "bench/velk-reference-reader"):
        if not os.access(os.path.join(build, program), os.X_OK):
            raise SystemExit("missing %s/%s (cmake --build %s --target velk-cli velk-reference-reader)" % (build, program, build))
    if shutil.which("cat") is None:
        raise SystemExit("needs cat")

    work = tempfile.mkdtemp(prefix="velk-cli-stream-")
    os.makedirs(os.path.join(work, "config"))
    try:
        print("%5s %6s %6s %10s %10s %6s %13s %13s %17s%s" % ("rate", "boards", "lines", "velk-cli %", "cat %", "ratio",
                                                           "cli wakes/ln", "cat wakes/ln", "reference %, ratio",
                                                           "".join("  against%d %%, ratio" % (j + 1) for j in range(len(args.against)))))

        def report(rate, fed, cli_ns, cli_wakes, cat_ns, cat_wakes, reference_ns, other_ns, seconds, note=""):
            lines = fed * args.boards
            against = "".join("  %9.3f %6.2f" % (100.0 * o / (seconds * 1e9), o / cat_ns if cat_ns else float("inf"))
                              for o in other_ns)
            share = lambda ns: 100.0 * ns / (seconds * 1e9)
            ratio = lambda ns: ns / cat_ns if cat_ns else float("inf")
            print("%5g %6d %6d %10.3f %10.3f %6.2f %13.2f %13.2f %10.3f %6.2f%s%s" % (
                rate, args.boards, fed, share(cli_ns), share(cat_ns), ratio(cli_ns), cli_wakes / lines, cat_wakes / lines,
                share(reference_ns), ratio(reference_ns), against, note))
            sys.stdout.flush()

        for rate in [float(r) for r in args.rates.split(",")]:
            sums = [0] * 6 + [[0] * len(args.against)]
            for _ in range(args.repeat):
                figures = measure(args, build, rate, work)
                sums = [a + b for a, b in zip(sums[:6], figures[:6])] + [[a + b for a, b in zip(sums[6], figures[6])]]
                report(rate, *figures, args.seconds)
            if args.repeat > 1:
                report(rate, *sums, args.seconds * args.repeat, "  (all runs)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
