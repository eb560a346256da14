#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What delivery to the lab's servers costs: 8 simulated boards at 10 readings
a second through one velk-cli stream with --mqtt and --influx both on.

A mosquitto and an influxd of its own on loopback ports (temporary
directories), a QoS 1 subscriber (mosquitto_sub) counting what arrives, and
velk-cli's spool in the work folder. Over the measured window it prints
velk-cli's share of one core (all threads, /proc/<pid>/task/*/schedstat) and
at the end its peak memory (VmHWM); then the records written to the CSV, the
readings the subscriber got (and doubles), the points in the database, and
velk-cli's closing notes. --plain measures the same boards without delivery,
for comparison.

    bench/lab_delivery_cost.py [--build build] [--boards 8] [--seconds 60] [--plain]
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.parse
import urllib.request

from desktop_rig import run_ns
from lab_rig import SimBoard, check_build, lab_work, hwm_kib, records, start_cli, stop_cli, tear_down, wait_for_records


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def program(name):
    for d in os.environ.get("PATH", "").split(":") + ["/usr/sbin", "/usr/local/sbin"]:
        p = os.path.join(d, name)
        if d and os.access(p, os.X_OK):
            return p
    raise SystemExit("%s is not installed (Debian's mosquitto, mosquitto-clients and influxdb)" % name)


def wait_until(check, timeout, what):
    until = time.monotonic() + timeout
    while time.monotonic() < until:
        try:
            if check():
                return
        except OSError:
            pass
        time.sleep(0.1)
    raise SystemExit("%s did not start" % what)


def start_servers(work):
    mqtt_port, http_port, rpc_port = free_port(), free_port(), free_port()
    conf = os.path.join(work, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write("listener %d 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n" % mqtt_port)
    broker = subprocess.Popen([program("mosquitto"), "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: socket.create_connection(("127.0.0.1", mqtt_port), 1).close() is None, 10, "mosquitto")
    data = os.path.join(work, "influx")
    iconf = os.path.join(work, "influxd.conf")
    with open(iconf, "w") as f:
        f.write('reporting-disabled = true\nbind-address = "127.0.0.1:%d"\n[meta]\n  dir = "%s/meta"\n'
                '[data]\n  dir = "%s/data"\n  wal-dir = "%s/wal"\n  query-log-enabled = false\n'
                '[http]\n  bind-address = "127.0.0.1:%d"\n  log-enabled = false\n[monitor]\n  store-enabled = false\n'
                % (rpc_port, data, data, data, http_port))
    influxd = subprocess.Popen([program("influxd"), "run", "-config", iconf], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    base = "http://127.0.0.1:%d" % http_port
    wait_until(lambda: urllib.request.urlopen(base + "/ping", timeout=1).status == 204, 30, "influxd")
    urllib.request.urlopen(base + "/query", data=urllib.parse.urlencode({"q": "CREATE DATABASE lab"}).encode())
    return broker, influxd, mqtt_port, base


def influx_count(base):
    q = urllib.parse.urlencode({"db": "lab", "q": "SELECT count(red) FROM velk"})
    body = json.load(urllib.request.urlopen(base + "/query?" + q))
    series = body["results"][0].get("series")
    return series[0]["values"][0][1] if series else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--boards", type=int, default=8)
    parser.add_argument("--seconds", type=float, default=60.0, help="the measured window")
    parser.add_argument("--plain", action="store_true", help="no --mqtt nor --influx: the CSV file alone")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    check_build(build)

    work, output = lab_work("velk-delivery-cost-")
    boards = [SimBoard(build, work, i) for i in range(args.boards)]
    cli = broker = influxd = sub = None
    try:
        extra = []
        if not args.plain:
            broker, influxd, mqtt_port, base = start_servers(work)
            received = os.path.join(work, "received.txt")
            with open(received, "w") as out:
                sub = subprocess.Popen([program("mosquitto_sub"), "-p", str(mqtt_port), "-h", "127.0.0.1", "-q", "1",
                                        "-t", "velk/+/reading"], stdout=out)
            extra = ["--mqtt", "127.0.0.1:%d" % mqtt_port, "--influx", base, "--influx-db", "lab",
                     "--spool", os.path.join(work, "spool")]
        for b in boards:
            b.start()
        cli = start_cli(build, work, boards, output, extra)
        if not wait_for_records(output, boards, 15):
            raise SystemExit("not every board streams: see %s/velk-cli.err" % work)
        before_ns = run_ns(cli.pid)
        started = time.monotonic()
        time.sleep(args.seconds)
        ns = run_ns(cli.pid) - before_ns
        window = time.monotonic() - started
        peak = hwm_kib(cli.pid)
        status = stop_cli(cli)
        for b in boards:
            b.stop()

        print("%d boards at 10 readings a second, %s, %.0f s measured, velk-cli exit status %d" %
              (args.boards, "CSV only" if args.plain else "--mqtt and --influx on", window, status))
        print("velk-cli: %.3f %% of a core, peak memory (VmHWM) %d KiB" % (100.0 * ns / (window * 1e9), peak))
        written = sum(n for n, _ in records(output).values())
        print("records written to the CSV: %d" % written)
        if not args.plain:
            time.sleep(1)
            sub.send_signal(signal.SIGTERM)
            sub.wait(timeout=10)
            with open(received) as f:
                lines = f.read().splitlines()
            # A reading twice is the same line twice: two readings of one
            # poll may share the millisecond, but the boards' noise sets
            # their levels apart.
            print("MQTT readings received: %d, doubled: %d" % (len(lines), len(lines) - len(set(lines))))
            print("InfluxDB points: %d" % influx_count(base))
            with open(os.path.join(work, "velk-cli.err")) as f:
                for line in f:
                    if " delivered, " in line or "MQTT: " in line or "cannot write" in line:
                        sys.stdout.write(line)
        sys.stdout.flush()
    finally:
        for p in (sub, broker, influxd):
            if p is not None and p.poll() is None:
                p.terminate()
                p.wait(timeout=30)
        tear_down(cli, boards, work, args.keep)


if __name__ == "__main__":
    main()
