#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A serial port that comes and goes while velk.exe runs, under Wine.

    hotplug_test.py VELK_EXE VELK_CLI_EXE PROBE_EXE NOTICE_EXE STATE PORT [SCREENSHOT_DIR]

The session's ports (its board's and the far ends') are in the system's
device list and marked in the dropped port list, each with a tooltip that
names its device. Then COM<PORT> arrives: a pseudo-terminal linked as the
prefix's COM<PORT>, and by NOTICE_EXE (device_notice.cpp) its value under
SERIALCOMM, a device of the Ports class in the device manager's list and the
WM_DEVICECHANGE that the system sends a window registered for the COM port
interface class, while the list is dropped: within a second the port carries
its mark, and its tooltip names the new device (the device manager's name
for it and the driver's);
velk-cli.exe ports, run then, finds it present. It goes the same way: the
mark is gone within a second and velk-cli finds it absent.

What Wine cannot show: it broadcasts no arrival or removal of a COM port
(its device list follows no driver here), so the test sends the message
that Windows would; RegisterDeviceNotification's filter is not exercised.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from velk_exe_test import TITLE, check, probe  # noqa: E402
from window_harness import Harness, HarnessError, run_test  # noqa: E402

SELECTOR = 1000
SESSION_PORTS = (5, 7, 17)  # those wine_session.sh names under SERIALCOMM
GREEN = 0x20A020  # the mark of a device that can be opened


def green_rows(shot, column, top, bottom):
    """The centres of the runs of the mark's green down one column."""
    runs = []
    for y in range(top, bottom):
        if shot.pixel(column, y) == GREEN:
            if runs and runs[-1][1] == y - 1:
                runs[-1][1] = y
            else:
                runs.append([y, y])
    return [(a + b) / 2 for a, b in runs if b - a >= 3]


def marks_column(shot, selector, bottom):
    """The column through the dots of the dropped list: the one below the
    selector with the most of the mark's green."""
    left, _, right, top = selector
    best = max(range(left, left + 24), key=lambda x: len(green_rows(shot, x, top, bottom)))
    return best


def cli_ports(h, cli):
    p = h.run(cli, "--format", "csv", "ports")
    check(p.wait(60) == 0, f"velk-cli ports: status {p.popen.returncode}: {p.error_output()!r}, "
                           f"{len(p.lines())} lines out: {p.output()[-200:]!r}")
    return {line.split(",")[0]: line.split(",")[2] for line in p.lines()[1:] if line.count(",") >= 2}


def notice(h, exe, event, port):
    p = h.run(exe, TITLE, event, f"COM{port}")
    check(p.wait(30) == 0, f"velk-device-notice {event} COM{port}: {p.error_output()}")


def wait_mark(h, column, row, top, bottom, present, what):
    """Screenshots until the dot at `row` is there (or gone); the time it took."""
    start = time.monotonic()
    while True:
        shot = h.screenshot()
        found = any(abs(y - row) <= 2 for y in green_rows(shot, column, top, bottom))
        elapsed = time.monotonic() - start
        if found == present:
            return shot, elapsed
        check(elapsed < 1.0, f"{what}: after {elapsed:.1f} s the mark is {'still missing' if present else 'still there'}")


def tooltip_at(h, probe_exe, x, y):
    """The tooltip that shows once the mouse rests at (x, y)."""
    h.xdotool("mousemove", "--sync", str(x - 3), str(y))
    h.xdotool("mousemove", "--sync", str(x), str(y))
    end = time.monotonic() + 10
    while True:
        p = h.run(probe_exe, TITLE)
        p.wait(30)
        tips = [bytes.fromhex(l.split()[1]).decode("utf-8") for l in p.lines()
                if l.startswith("tooltip ") and l.split()[1] != "-"]
        if tips or time.monotonic() > end:
            return tips
        time.sleep(0.3)


def main(argv):
    exe, cli, probe_exe, notice_exe, state, port = argv[1:7]
    port = int(port)
    shots = argv[7] if len(argv) > 7 else None
    profile = os.path.join(state, "prefix", "drive_c", "windows", "velk.INI")
    if os.path.exists(profile):
        os.remove(profile)  # a [Ports] mapping of another test would move the marks
    link = os.path.join(state, "prefix", "dosdevices", f"com{port}")
    master, terminal = os.openpty()
    try:
        with Harness(state) as h:
            try:
                drive(h, exe, cli, probe_exe, notice_exe, port, link, os.ttyname(terminal), shots)
            except (AssertionError, HarnessError):
                if shots:
                    os.makedirs(shots, exist_ok=True)
                    h.screenshot().save_png(os.path.join(shots, "velk-exe-hotplug-failed.png"))
                raise
            finally:
                if os.path.lexists(link):
                    os.remove(link)
                    notice(h, notice_exe, "removal", port)
    finally:
        os.close(master)
        os.close(terminal)
    return 0


def drive(h, exe, cli, probe_exe, notice_exe, port, link, terminal, shots):
    check(not os.path.lexists(link), f"COM{port} is in the prefix already: {link}")
    check(cli_ports(h, cli).get(f"COM{port}") == "absent", f"COM{port} is there before it arrives")
    program = h.run(exe, "--port", f"COM{SESSION_PORTS[0]}")
    window = h.wait_window(TITLE)
    notice(h, notice_exe, "removal", port)  # a value left by an earlier run
    w = probe(h, probe_exe)
    selector = w.rects[SELECTOR]
    h.click(*w.centre(SELECTOR))
    time.sleep(0.5)
    shot = h.screenshot()
    bottom = min(shot.height, selector[3] + 700)
    column = marks_column(shot, selector, bottom)
    rows = green_rows(shot, column, selector[3], bottom)
    check(len(rows) == len(SESSION_PORTS), f"marks in the dropped list at {rows}; the session's ports are "
                                           f"{SESSION_PORTS}")
    # The session's marked ports give the rows' height, and so where COM<port> is.
    height = (rows[-1] - rows[0]) / (SESSION_PORTS[-1] - SESSION_PORTS[0])
    for n, y in zip(SESSION_PORTS, rows):
        check(abs(rows[0] + (n - SESSION_PORTS[0]) * height - y) <= 1, f"the marks at {rows} are not on the rows "
                                                                       f"of {SESSION_PORTS}")
    row = rows[0] + (port - SESSION_PORTS[0]) * height
    x = column + 30

    tips = tooltip_at(h, probe_exe, x, int(rows[0]))
    check(any(f"COM{SESSION_PORTS[0]}:" in t and f"\\Device\\VelkCom{SESSION_PORTS[0]}" in t for t in tips),
          f"the tooltip of COM{SESSION_PORTS[0]}'s entry: {tips}")

    os.symlink(terminal, link)
    notice(h, notice_exe, "arrival", port)
    arrived, took = wait_mark(h, column, row, selector[3], bottom, True, f"COM{port} arrived")
    if shots:
        os.makedirs(shots, exist_ok=True)
        arrived.save_png(os.path.join(shots, "velk-exe-hotplug.png"))
    tips = tooltip_at(h, probe_exe, x, int(row))
    if shots:
        h.screenshot().save_png(os.path.join(shots, "velk-exe-port-tooltip.png"))
    check(any(f"COM{port}:" in t and f"ﾃﾞﾊﾞｲｽ名: Velk Test Port (COM{port})" in t and
              f"\\Device\\VelkCom{port}" in t for t in tips), f"the tooltip of the arrived COM{port}'s entry: {tips}")
    check(cli_ports(h, cli).get(f"COM{port}") == "present", f"velk-cli ports does not find the arrived COM{port}")

    os.remove(link)
    notice(h, notice_exe, "removal", port)
    _, gone = wait_mark(h, column, row, selector[3], bottom, False, f"COM{port} removed")
    check(cli_ports(h, cli).get(f"COM{port}") == "absent", f"velk-cli ports still finds the removed COM{port}")
    h.key("Escape", window=window)
    h.key("alt+x", window=window)
    check(program.wait(30) == 0, f"velk.exe's exit status {program.popen.returncode}")
    print(f"COM{port} marked {took:.2f} s after its arrival, unmarked {gone:.2f} s after its removal; "
          f"tooltips name the devices; velk-cli ports followed")


if __name__ == "__main__":
    run_test(main)
