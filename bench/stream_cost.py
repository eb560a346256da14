#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What streaming costs velk, next to a bare window that shows the same readings.

Starts an X server (Xvfb), velk and velk-bare-window side by side, plays the
board to both on two pseudo-terminals (velk gets the handshake it asks for and
is connected by a click on its Connect button), and feeds both the same
reading lines at each rate in turn. For each rate it prints each process's
share of one core over the measured window (from /proc/<pid>/task/*/schedstat), their
ratio, velk's resident memory (VmRSS), how much of velk's share is spent in the
kernel (system calls, wake-ups), how often each process woke, and how often its main thread woke per
line; with --callgrind it runs both under
valgrind's callgrind instead and prints instructions per reading, a figure
that other work on the machine does not move.

    bench/stream_cost.py [--build build] [--rates 10,20] [--seconds 15] [--repeat 1] [--against BUILD]

With --against, a second velk from another build runs beside them, fed the
same lines, so that two builds are compared under the same load.

Needs Xvfb and xdotool. The accessibility bridge is off for both processes.
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time
import tty

from desktop_rig import (CLK_TCK, Board, connect, cpu_ticks, frame, rss_kib, run_ns, start_xvfb, stop_all,
                         unread_bytes, velk_terminal, wakeups, windows_of, xdotool)


def reading_lines():
    """An endless, repeatable stream: a target whose hue turns six degrees a
    second at ten readings a second, with a little noise on every level."""
    k = 0
    seed = 12345
    while True:
        hue = math.radians((k * 0.6) % 360.0)
        levels = []
        for phase in (0.0, 2.0 * math.pi / 3, 4.0 * math.pi / 3):
            levels.append(0.55 + 0.35 * math.cos(hue - phase))
        levels.append(sum(levels) / 3.0 + 0.2)
        values = []
        for level in levels:
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            noise = (seed >> 16) % 5 - 2
            values.append(max(0, min(1023, int(level * 800) + noise)))
        yield frame("$ADD%04X,%04X,%04X,%04X" % tuple(values))
        k += 1


LINE_BYTES = len(frame("$ADD%04X,%04X,%04X,%04X" % (0, 0, 0, 0)))


def queued_lines(master):
    """Lines written to a terminal and not yet read at its far end."""
    return unread_bytes(master) // LINE_BYTES


def callgrind_total(path):
    """Instructions in the newest dump of a callgrind run (its "totals:" line)."""
    dumps = [os.path.join(os.path.dirname(path), f) for f in os.listdir(os.path.dirname(path))
             if os.path.join(os.path.dirname(path), f).startswith(path + ".")]
    if not dumps:
        return 0
    with open(max(dumps, key=os.path.getmtime), errors="replace") as f:
        for line in f:
            if line.startswith("totals:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--rates", default="10,20", help="readings a second, one measurement each (0: a silent board)")
    parser.add_argument("--seconds", type=float, default=15.0)
    parser.add_argument("--warmup", type=float, default=3.0)
    parser.add_argument("--repeat", type=int, default=1, help="measure each rate this many times")
    parser.add_argument("--callgrind", action="store_true", help="instructions per reading under callgrind")
    parser.add_argument("--screenshot", help="after the last rate, one fixed reading, then an XWD picture of the screen here")
    parser.add_argument("--keep", action="store_true", help="keep the working folder (logs, profile)")
    parser.add_argument("--cpu", type=int, metavar="N",
                        help="run the measured programs on processor N only, the X server and the feeder elsewhere")
    parser.add_argument("--against", metavar="BUILD",
                        help="also run that build's velk, fed the same lines: two builds under the same load")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    velk_bin = os.path.join(build, "velk")
    bare_bin = os.path.join(build, "bench", "velk-bare-window")
    for path in (velk_bin, bare_bin):
        if not os.access(path, os.X_OK):
            raise SystemExit("missing %s (cmake --build %s --target velk velk-bare-window)" % (path, build))
    for tool in ["Xvfb", "xdotool"] + (["valgrind", "callgrind_control"] if args.callgrind else []):
        if shutil.which(tool) is None:
            raise SystemExit("needs %s" % tool)

    work = tempfile.mkdtemp(prefix="velk-stream-")
    children = []
    try:
        if args.cpu is not None:
            # Placement otherwise decides which program shares a processor
            # with the X server: one more source of scatter.
            others = set(range(os.cpu_count())) - {args.cpu}
            if others:
                os.sched_setaffinity(0, others)
        xvfb, display = start_xvfb()
        children.append(xvfb)

        velk_master, env = velk_terminal(work, display)
        bare_master, bare_slave = os.openpty()
        tty.setraw(bare_master)

        def launch(command, name, env=env):
            if args.callgrind:
                command = ["valgrind", "--tool=callgrind", "--instr-atstart=no",
                           "--callgrind-out-file=%s/%s.%%p.out" % (work, name)] + command
            pin = (lambda: os.sched_setaffinity(0, {args.cpu})) if args.cpu is not None else None
            p = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, name + ".err"), "w"),
                                 preexec_fn=pin)
            children.append(p)
            return p

        xenv = env

        def start_velk(binary, master, env, name, place):
            """Starts velk on its terminal, connects it and moves its window
            where no other window covers it."""
            board = Board(master)
            p = launch([binary], name, env)
            window = connect(env, p.pid, board, 120 if args.callgrind else 30)
            if not board.started.is_set():
                subprocess.run(["xwd", "-root", "-silent", "-out", os.path.join(work, "screen.xwd")], env=xenv)
                raise SystemExit("%s did not connect (see %s)" % (binary, work))
            xdotool(env, "windowmove", "--sync", window, str(place[0]), str(place[1]))
            return p

        masters = [velk_master, bare_master]
        velk = start_velk(velk_bin, velk_master, env, "velk", (0, 0))
        bare = launch([bare_bin, os.ttyname(bare_slave)], "bare")
        other = None
        if args.against:
            other_bin = os.path.join(os.path.abspath(args.against), "velk")
            other_master, other_env = velk_terminal(work, display, "ttyOTHER")
            other = start_velk(other_bin, other_master, other_env, "other", (640, 0))
            masters.append(other_master)
        for w in windows_of(env, bare.pid):
            xdotool(env, "windowmove", w, "0", "700")

        lines = reading_lines()
        state = {"period": None, "sent": 0}
        feeding = threading.Event()
        done = threading.Event()

        def feed():
            next_at = time.monotonic()
            while not done.is_set():
                if not feeding.is_set():
                    feeding.wait(0.1)
                    next_at = time.monotonic()
                    continue
                line = next(lines).encode()
                for m in masters:
                    os.write(m, line)
                state["sent"] += 1
                next_at += state["period"]
                delay = next_at - time.monotonic()
                if delay > 0:
                    time.sleep(delay)

        feeder = threading.Thread(target=feed, daemon=True)
        feeder.start()

        print("display %s, %d cores, accessibility bridge off" % (display, os.cpu_count()))
        if args.callgrind:
            print("%-6s %16s %16s %7s" % ("rate/s", "velk Ir/reading", "bare Ir/reading", "ratio"))
        else:
            print("%-6s %8s %8s %7s %10s %11s %13s %12s %s" % ("rate/s", "velk %", "bare %", "ratio", "velk RSS", "velk kernel",
                                                          "wake-ups/s", "load (1 min)", "main thread wake-ups/line"))
        for rate in [int(r) for r in args.rates.split(",")]:
            shares = []
            for _ in range(args.repeat):
                if rate > 0:  # 0: the board answers but sends no readings
                    state["period"] = 1.0 / rate
                    feeding.set()
                time.sleep(args.warmup)
                if args.callgrind:
                    for p in (velk, bare):
                        subprocess.run(["callgrind_control", "--zero", str(p.pid)], capture_output=True)
                        subprocess.run(["callgrind_control", "--instr=on", str(p.pid)], capture_output=True)
                sent0 = state["sent"]
                queued0 = queued_lines(velk_master)
                t0 = time.monotonic()
                v0, b0 = cpu_ticks(velk.pid), cpu_ticks(bare.pid)
                vn0, bn0 = run_ns(velk.pid), run_ns(bare.pid)
                on0 = run_ns(other.pid) if other else 0
                vw0, bw0 = wakeups(velk.pid), wakeups(bare.pid)
                vm0, bm0 = wakeups(velk.pid, True), wakeups(bare.pid, True)
                time.sleep(args.seconds)
                v1, b1 = cpu_ticks(velk.pid), cpu_ticks(bare.pid)
                vn1, bn1 = run_ns(velk.pid), run_ns(bare.pid)
                on1 = run_ns(other.pid) if other else 0
                vw1, bw1 = wakeups(velk.pid), wakeups(bare.pid)
                vm1, bm1 = wakeups(velk.pid, True), wakeups(bare.pid, True)
                elapsed = time.monotonic() - t0
                readings = state["sent"] - sent0
                # What velk took in the window: a process that falls behind
                # (under callgrind) leaves lines queued on its terminal.
                taken = readings - (queued_lines(velk_master) - queued0)
                if args.callgrind:
                    totals = []
                    for p, name in ((velk, "velk"), (bare, "bare")):
                        subprocess.run(["callgrind_control", "--instr=off", str(p.pid)], capture_output=True)
                        subprocess.run(["callgrind_control", "--dump", str(p.pid)], capture_output=True)
                        totals.append(callgrind_total(os.path.join(work, "%s.%d.out" % (name, p.pid))))
                    v, b = totals[0] / max(1, taken), totals[1] / readings
                    print("%-6d %16.0f %16.0f %7.2f %s" % (rate, v, b, v / b if b else float("nan"),
                                                          "" if abs(taken - readings) <= 2 else
                                                          "(velk took %d of %d lines)" % (taken, readings)),
                          flush=True)
                else:
                    v = 100.0 * (vn1 - vn0) / 1e9 / elapsed
                    b = 100.0 * (bn1 - bn0) / 1e9 / elapsed
                    # The kernel's part comes from clock ticks: coarse, a
                    # sample of where the ticks fell.
                    v_kernel = 100.0 * (v1[1] - v0[1]) / CLK_TCK / elapsed
                    o = 100.0 * (on1 - on0) / 1e9 / elapsed
                    ratio = v / b if b > 0 else float("nan")
                    shares.append((v, b, o))
                    woke = "%5.1f / %5.1f" % ((vw1 - vw0) / elapsed, (bw1 - bw0) / elapsed)
                    main_woke = "%.2f / %.2f" % ((vm1 - vm0) / max(1, taken), (bm1 - bm0) / max(1, readings))
                    print("%-6d %8.2f %8.2f %7.2f %7.1f MB %11.2f %13s %12.2f %s%s" % (rate, v, b, ratio,
                                                                rss_kib(velk.pid) / 1024.0, v_kernel, woke,
                                                                os.getloadavg()[0], main_woke,
                                                                ("  against: %.2f %%, ratio %.2f" % (o, o / b if b else float("nan"))
                                                                 if other else "") +
                                                                ("" if abs(taken - readings) <= 2 else
                                                                 "  (velk took %d of %d lines)" % (taken, readings))),
                          flush=True)
                feeding.clear()
                time.sleep(0.5)
            if len(shares) > 1:
                # Bursts of other work on the machine fall on one process more
                # than the other in a single run; the whole time of every run
                # evens that out.
                v_all, b_all, o_all = (sum(x[i] for x in shares) for i in range(3))
                print("%-6s %8.2f %8.2f %7.2f   (all %d runs; median ratio %.2f)%s" %
                      ("all", v_all / len(shares), b_all / len(shares), v_all / b_all if b_all else float("nan"),
                       len(shares), statistics.median([v / b for v, b, _ in shares if b > 0] or [float("nan")]),
                       "  against: %.2f %%, ratio %.2f" % (o_all / len(shares), o_all / b_all if b_all else float("nan"))
                       if other else ""), flush=True)
        if args.screenshot:
            # One fixed reading last, so that pictures of two builds compare.
            done.set()
            feeder.join()
            line = frame("$ADD0200,0280,02D8,03FF").encode()
            for m in masters:
                os.write(m, line)
            time.sleep(1.0)
            subprocess.run(["xwd", "-root", "-silent", "-out", args.screenshot], env=xenv, check=False)
        done.set()
    finally:
        stop_all(children)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
