#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A modeless tool window beside a main window in DoModal, under Wine, driven
with the mouse and keys.

    modeless_demo_test.py DEMO_EXE PROBE_EXE STATE [SCREENSHOT_DIR]

The tool window (modeless_demo.cpp) stands where the program placed it;
while the main window's modal loop runs, Tab and a label's mnemonic move its
focus; its chart area gets a click, keys with Shift and Ctrl, the wheel and
the pointer's moves and leaving at the points sent, and paints a mark where it was pressed; an outside resize
of the window reaches it as WM_SIZE; Escape on the chart closes (hides) it;
Alt+X ends the main window, which takes the tool window with it.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from velk_exe_test import Window  # noqa: E402
from window_harness import Harness, HarnessError, run_test  # noqa: E402

MAIN, TOOL = "主窓", "道具"
NAME, WIDTH, CHART = 1201, 1202, 1203
BLUE, WHITE = 0x0000FF, 0xFFFFFF
SHIFT_KEY, CONTROL_KEY = 0x04, 0x08  # MK_SHIFT, MK_CONTROL
LEFT_BUTTON = 0x01  # MK_LBUTTON


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def probe(h, probe_exe, title=TOOL):
    p = h.run(probe_exe, title)
    check(p.wait(30) == 0, f"the probe found no window {title}: {p.output()}")
    return Window(p.lines())


def activate(h, probe_exe, title):
    """A click on the window's background, at its client area's bottom right
    corner: Wine on a display without a window manager activates a window
    that is clicked, not one that is given the X input focus."""
    left, top, width, height = probe(h, probe_exe, title).client
    h.click(left + width - 4, top + height - 4)


def focus_on(h, probe_exe, ident, when, timeout=10):
    end = time.monotonic() + timeout
    while True:
        w = probe(h, probe_exe)
        if w.focus == ident or time.monotonic() > end:
            check(w.focus == ident, f"{when}: the focus is on control {w.focus}, not {ident}")
            return w
        time.sleep(0.2)


def next_line(program, before, what, prefix=""):
    """The first line after line `before` that starts with `prefix`."""
    return program.wait_for_line(lambda l: l.startswith(prefix), what, after=before)


def main(argv):
    demo, probe_exe, state = argv[1], argv[2], argv[3]
    shots = argv[4] if len(argv) > 4 else None
    with Harness(state) as h:
        try:
            drive(h, demo, probe_exe, shots)
        except (AssertionError, HarnessError):
            if shots:
                os.makedirs(shots, exist_ok=True)
                h.screenshot().save_png(os.path.join(shots, "modeless-wine-failed.png"))
            raise
    print("modeless tool window: placed, Tab and Alt+K beside the modal loop, the chart's click, keys, wheel and "
          "paint, a resize, Escape, and gone with its owner")
    return 0


def drive(h, demo, probe_exe, shots):
    program = h.run(demo)
    program.wait_for_line(lambda l: l == "ready", "the tool window")
    main_window = h.wait_window(MAIN)
    tool = h.wait_window(TOOL)

    # Where SetNormalRect put its client area.
    placed = [int(v) for v in next_line(program, 0, "its place", "placed ").split()[1:]]
    w = probe(h, probe_exe)
    check(w.client == (placed[0], placed[1], placed[2] - placed[0], placed[3] - placed[1]),
          f"the tool's client area {w.client}, placed at {placed}")

    # Its keys, while the main window's DialogBox loop runs.
    activate(h, probe_exe, TOOL)
    focus_on(h, probe_exe, NAME, "activated")
    h.key("Tab", window=tool)
    focus_on(h, probe_exe, WIDTH, "after Tab")
    h.key("alt+k", window=tool)
    w = focus_on(h, probe_exe, CHART, "after Alt+K")

    # A click on the chart at a point of its own.
    left, top, right, bottom = w.rects[CHART]
    x, y = 30, 20
    before = len(program.lines())
    h.click(left + x, top + y)
    down = next_line(program, before, "the press", "down ")
    check(down == f"down {x} {y} {LEFT_BUTTON}", f"the press arrived as {down!r}")
    up = next_line(program, before, "the release", "up ")
    check(up == f"up {x} {y} 0", f"the release arrived as {up!r}")

    # Keys with their modifiers, as GetKeyState finds them.
    for keys, expected in (("shift+Right", "key 39 1 0"), ("ctrl+Home", "key 36 0 1"), ("Next", "key 34 0 0")):
        before = len(program.lines())
        h.key(keys, window=tool)
        got = next_line(program, before, keys, "key ")
        check(got == expected, f"{keys} arrived as {got!r}, expected {expected!r}")

    # The wheel, a notch towards the user, where the pointer is.
    before = len(program.lines())
    h.click(left + 60, top + 45, button=5)
    got = next_line(program, before, "the wheel", "wheel ")
    check(got == "wheel 60 45 -120 0", f"the wheel arrived as {got!r}")

    # The pointer over it without a button, then off it.
    before = len(program.lines())
    h.xdotool("mousemove", "--sync", str(left + 50), str(top + 40))
    got = next_line(program, before, "a move over it", "move 50 40")
    check(got == "move 50 40 0", f"the move arrived as {got!r}")
    before = len(program.lines())
    h.xdotool("mousemove", "--sync", str(right + 20), str(top + 40))
    next_line(program, before, "the pointer leaving it", "leave")

    # It painted itself, with the mark where it was pressed.
    shot = h.screenshot()
    if shots:
        os.makedirs(shots, exist_ok=True)
        shot.save_png(os.path.join(shots, "modeless-wine.png"), (left - 20, top - 20, right - left + 40,
                                                                  bottom - top + 40))
    check(shot.pixel(left + x, top + y) == WHITE, f"at the press: {shot.pixel(left + x, top + y):06X}")
    check(shot.pixel(left + x + 3, top + y) == BLUE, f"beside the mark: {shot.pixel(left + x + 3, top + y):06X}")
    check(shot.pixel(right - 3, bottom - 3) == BLUE, f"the chart's corner: {shot.pixel(right - 3, bottom - 3):06X}")

    # Resized from outside, as a window manager would: WM_SIZE says the new
    # client size.
    _, _, cx, cy = w.client
    before = len(program.lines())
    h.xdotool("windowsize", "--sync", tool, str(cx + 60), str(cy + 40))
    got = next_line(program, before, "the resize", "size ")
    check(got == f"size {cx + 60} {cy + 40}", f"resized to {cx + 60}x{cy + 40}, WM_SIZE said {got!r}")

    # Escape on the chart, which does not use it: the dialog's Cancel hides it.
    before = len(program.lines())
    h.key("Escape", window=tool)
    got = next_line(program, before, "Escape", "cancel ")
    check(got == "cancel 0", f"Escape: {got!r}")
    check(f"key 27 0 0" in program.lines()[before:], "Escape did not reach the chart first")

    # The main window's Alt+X ends it, and the tool window goes first.
    activate(h, probe_exe, MAIN)
    h.key("alt+x", window=main_window)
    check(program.wait(30) == 0, f"exit status {program.popen.returncode}; output:\n{program.output()}")
    tail = [l for l in program.lines() if l in ("destroy tool", "destroy main", "end")]
    check(tail == ["destroy tool", "destroy main", "end"], f"the end: {tail}")


if __name__ == "__main__":
    run_test(main)
