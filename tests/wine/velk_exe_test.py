#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""velk.exe under Wine against the simulated board on the session's COM port.

    velk_exe_test.py VELK_EXE STATE BOARD_PORT [SCREENSHOT_DIR]

The window opens with its title; Alt+S connects, and the board receives the
version query, the sampling setting and the LED level in that order; the
window changes while readings arrive; Alt+X ends the program, which then has
written the port to its profile.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_harness import Harness, HarnessError  # noqa: E402

TITLE = "VELK-C4-M210ｻﾝﾌﾟﾙ"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def frames_since(log, before):
    """The frames the board received after line `before`, checksums left off."""
    try:
        with open(log, encoding="ascii", errors="replace") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    return [re.sub(r"\*[0-9A-Fa-f]{2}$", "", l) for l in lines[before:]]


def wait_frames(log, before, pattern, what, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        frames = frames_since(log, before)
        if re.search(pattern, " ".join(frames)):
            return frames
        time.sleep(0.1)
    raise AssertionError(f"{what}: the board received {frames_since(log, before)}")


def main(argv):
    exe, state, port = argv[1], argv[2], int(argv[3])
    shots = argv[4] if len(argv) > 4 else None
    profile = os.path.join(state, "prefix", "drive_c", "windows", "velk.INI")
    if os.path.exists(profile):
        os.remove(profile)
    log = os.path.join(state, "velk-sim-frames.log")
    with Harness(state) as h:
        try:
            drive(h, exe, port, log, profile, shots)
        except (AssertionError, HarnessError):
            if shots:
                os.makedirs(shots, exist_ok=True)
                h.screenshot().save_png(os.path.join(shots, "velk-exe-wine-failed.png"))
            raise
    print("velk.exe: opened, connected by Alt+S, frames in order, readings shown, port remembered")
    return 0


def drive(h, exe, port, log, profile, shots):
    program = h.run(exe, "--port", f"COM{port}")
    window = h.wait_window(TITLE)
    idle = h.screenshot()

    before = len(frames_since(log, 0))
    h.key("alt+s", window=window)
    frames = wait_frames(log, before, r"\$ACV \$ACS0064 \$ACL[0-9A-F]+", "connecting")
    check(frames[:2] == ["$ACV", "$ACS0064"], f"frames on connecting: {frames}")

    # Readings arrive: the window's texts and bars change from one moment
    # to the next.
    first = h.screenshot()
    time.sleep(1.5)
    second = h.screenshot()
    if shots:
        os.makedirs(shots, exist_ok=True)
        second.save_png(os.path.join(shots, "velk-exe-wine.png"))
    changed = sum(1 for y in range(0, min(first.height, 800), 2) for x in range(0, min(first.width, 800), 2)
                  if first.pixel(x, y) != second.pixel(x, y))
    check(changed > 0, "nothing on the screen changed while readings arrived")
    check(sum(1 for y in range(0, 800, 4) for x in range(0, 800, 4) if idle.pixel(x, y) != second.pixel(x, y)) > 0,
          "the connected window looks as the idle one")

    h.key("alt+x", window=window)
    check(program.wait(30) == 0, f"exit status {program.popen.returncode}")
    check(os.path.exists(profile), f"no profile at {profile}")
    with open(profile, encoding="latin-1") as f:
        text = f.read()
    check(re.search(rf"(?im)^\[Device\]\s*$", text) and re.search(rf"(?im)^Port=COM{port}\s*$", text),
          f"the profile does not remember COM{port}: {text!r}")


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (AssertionError, HarnessError) as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)
