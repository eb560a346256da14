# SPDX-License-Identifier: MIT
"""What the lab benchmarks share: simulated boards (velk-sim) on fixed links,
one velk-cli streaming all of them into one CSV file, and the comparison of
what each board sent (velk-sim --counts) with the records written."""
import collections
import csv
import os
import shutil
import signal
import subprocess
import tempfile
import time


class SimBoard:
    """One board on a link of its own. A board that hangs up (a fault) can
    be started again on the same link; its counts file gathers every run."""

    def __init__(self, build, work, index, faults=()):
        self.program = os.path.join(build, "velk-sim")
        self.link = os.path.join(work, "board%d" % (index + 1))
        self.counts = os.path.join(work, "board%d.counts" % (index + 1))
        self.faults = list(faults)
        self.seed = index + 1
        self.process = None
        self.runs = 0

    def start(self, extra=()):
        # Doubles are found as rows alike in time and levels: the noise and
        # the ambient light make two readings that one poll reads within the
        # same millisecond differ all the same (with the LED off, the levels
        # would otherwise sit near 45 counts, noise 1).
        self.process = subprocess.Popen(
            [self.program, "--link", self.link, "--counts", self.counts, "--seed", str(self.seed), "--drift",
             "--ambient", "0.5", "--noise", "20"]
            + self.faults + list(extra),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if not self.process.stdout.readline():
            raise SystemExit("velk-sim did not start on %s" % self.link)
        self.runs += 1
        self.seed += 1000

    def running(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        if self.running():
            self.process.send_signal(signal.SIGTERM)
        if self.process is not None:
            self.process.wait(timeout=10)
            self.process.stdout.close()

    def sent(self):
        """Readings sent over all runs so far (the runs that have ended)."""
        total = collections.Counter()
        try:
            with open(self.counts) as f:
                for line in f:
                    fields = line.split()
                    for key, value in zip(fields[0::2], fields[1::2]):
                        total[key] += int(value)
                    total["hang-ups"] += "hung-up" in fields
        except FileNotFoundError:
            pass
        return total


def lab_work(prefix):
    """A work folder of its own (with the profile's config folder) and the CSV file velk-cli writes there."""
    work = tempfile.mkdtemp(prefix=prefix)
    os.makedirs(os.path.join(work, "config"))
    return work, os.path.join(work, "lab.csv")


def start_cli(build, work, boards, output, extra=()):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    args = [os.path.join(build, "velk-cli")]
    for b in boards:
        args += ["--port", b.link]
    args += ["stream", "--format", "csv", "--output", output] + list(extra)
    log = open(os.path.join(work, "velk-cli.err"), "w")
    try:
        return subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=log)
    finally:
        log.close()


def wait_for_records(output, boards, timeout):
    """Until every board has a record in the file (velk-cli has them all)."""
    until = time.monotonic() + timeout
    while time.monotonic() < until:
        if len(records(output)) == len(boards):
            return True
        time.sleep(0.2)
    return False


def records(output):
    """Per board: (rows, doubled rows)."""
    rows = collections.defaultdict(list)
    try:
        with open(output, newline="") as f:
            for row in csv.DictReader(f):
                rows[row["board"]].append(tuple(row.values()))
    except FileNotFoundError:
        pass
    return {board: (len(r), len(r) - len(set(r))) for board, r in rows.items()}


def hwm_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def stop_cli(cli):
    """SIGTERM, as an operator ends a stream: each board is told to stop."""
    if cli.poll() is None:
        cli.send_signal(signal.SIGTERM)
    return cli.wait(timeout=30)


def check_build(build):
    for name in ("velk-cli", "velk-sim"):
        if not os.access(os.path.join(build, name), os.X_OK):
            raise SystemExit("missing %s/%s (cmake --build %s --target velk-cli velk-sim)" % (build, name, build))


def tear_down(cli, boards, work, keep):
    """Ends velk-cli and the boards, and removes the run's folder unless kept."""
    if cli is not None and cli.poll() is None:
        cli.kill()
    for b in boards:
        if b.running():
            b.stop()
    if keep:
        print("kept", work)
    else:
        shutil.rmtree(work, ignore_errors=True)
