#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A lab's stream left running: 8 simulated boards at 10 readings a second,
faults on some of them, one velk-cli stream --reconnect into one CSV file.

The boards and their faults:
  board1, board2  none
  board3          hangs up every --fault-every seconds (--hang-up-after);
                  the script starts it again on the same link --down seconds later
  board4          a garbled text line before every 7th line (--garbage)
  board5          random bytes before every 50th line (--binary-noise)
  board6          3 ms between the bytes it sends (--byte-gap): slow bytes
  board7          falls silent for --silence seconds every --fault-every
                  seconds (the process stopped, the link still open)
  board8          all of these, at other times

At the end it prints, per board, the readings sent (velk-sim --counts, over
all of its runs), the records written, those lost (sent, not written) and
doubled, the lines the board dropped unsent because nobody read them (its
buffer full, while velk-cli was away), and what velk-cli said about the
board (lost, back).

    bench/lab_soak.py [--build build] [--minutes 60] [--fault-every 300] [--reconnect 2]
"""
import argparse
import os
import re
import signal
import sys
import time

from lab_rig import SimBoard, check_build, lab_work, hwm_kib, records, start_cli, stop_cli, tear_down, wait_for_records

HANG_UPS = {2, 7}
SILENCES = {6, 7}
FAULTS = {3: ["--garbage", "7"], 4: ["--binary-noise", "50"], 5: ["--byte-gap", "3"],
          7: ["--garbage", "11", "--binary-noise", "97", "--byte-gap", "2"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--minutes", type=float, default=60.0)
    parser.add_argument("--fault-every", type=float, default=300.0, help="seconds between hang-ups, and silences")
    parser.add_argument("--down", type=float, default=5.0, help="seconds a board that hung up stays away")
    parser.add_argument("--silence", type=float, default=15.0, help="seconds a board stays silent")
    parser.add_argument("--reconnect", type=float, default=2.0, help="velk-cli --reconnect SECONDS")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (the CSV file, the counts)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    check_build(build)

    work, output = lab_work("velk-lab-soak-")
    lines_between = str(int(args.fault_every * 10))  # 10 readings a second
    boards = []
    for i in range(8):
        faults = FAULTS.get(i, []) + (["--hang-up-after", lines_between] if i in HANG_UPS else [])
        boards.append(SimBoard(build, work, i, faults))
    cli = None
    silenced = {}  # board index: when it speaks again
    next_silence = {i: time.monotonic() + args.fault_every * (0.5 if i == 6 else 0.8) for i in SILENCES}
    gone_since = {}
    try:
        for b in boards:
            b.start()
        cli = start_cli(build, work, boards, output, ["--reconnect", str(args.reconnect)])
        if not wait_for_records(output, boards, 15):
            raise SystemExit("not every board streams: see %s/velk-cli.err" % work)
        print("soak: 8 boards, %g minutes, faults every %g s, --reconnect %g; work folder %s" %
              (args.minutes, args.fault_every, args.reconnect, work))
        sys.stdout.flush()
        start = time.monotonic()
        end = start + args.minutes * 60.0
        silences = 0
        while time.monotonic() < end and cli.poll() is None:
            now = time.monotonic()
            for i, b in enumerate(boards):
                if i in silenced:
                    if now >= silenced[i]:
                        b.process.send_signal(signal.SIGCONT)
                        del silenced[i]
                    continue
                if not b.running():
                    gone_since.setdefault(i, now)
                    if now - gone_since[i] >= args.down:
                        b.stop()
                        b.start()
                        del gone_since[i]
                elif i in next_silence and now >= next_silence[i]:
                    b.process.send_signal(signal.SIGSTOP)
                    silenced[i] = now + args.silence
                    next_silence[i] = now + args.fault_every
                    silences += 1
            time.sleep(0.2)
        ran = time.monotonic() - start
        for i in list(silenced):
            boards[i].process.send_signal(signal.SIGCONT)
        silenced.clear()
        peak = hwm_kib(cli.pid) if cli.poll() is None else 0
        status = stop_cli(cli)
        for b in boards:
            b.stop()

        with open(os.path.join(work, "velk-cli.err")) as f:
            said = f.read()
        print("ran %.1f minutes; velk-cli exit status %d, peak memory (VmHWM) %d KiB; %d silences" %
              (ran / 60.0, status, peak, silences))
        written = records(output)
        print("%-8s %-52s %5s %8s %8s %6s %8s %8s %5s %5s" % ("board", "faults", "runs", "sent", "written", "lost",
                                                                "doubled", "dropped", "lost", "back"))
        for i, b in enumerate(boards):
            sent = b.sent()
            n, doubled = written.get(b.link, (0, 0))
            faults = " ".join(b.faults + (["silences"] if i in SILENCES else [])) or "none"
            name = re.escape(b.link)
            lost_said = len(re.findall(name + r": (the link to the board was lost|no answer from the board)", said))
            back_said = len(re.findall(name + " is back", said))
            print("%-8s %-52s %5d %8d %8d %6d %8d %8d %5d %5d" % (
                os.path.basename(b.link), faults.replace("--", ""), b.runs, sent["readings"], n,
                sent["readings"] - (n - doubled), doubled, sent["dropped"], lost_said, back_said))
        sys.stdout.flush()
    finally:
        for i in silenced:
            boards[i].process.send_signal(signal.SIGCONT)
        tear_down(cli, boards, work, args.keep)


if __name__ == "__main__":
    main()
