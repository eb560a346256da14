#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""velk.exe under Wine against the simulated board on the session's COM port.

    velk_exe_test.py VELK_EXE PROBE_EXE STATE BOARD_PORT [SCREENSHOT_DIR]

The window opens with its title; Alt+S connects, and the board receives the
version query, the sampling setting and the LED level in that order; the LED
slider's thumb dragged with the mouse sends the levels it passes, the last
one where the thumb stops; the readings (the session's board has no noise)
show in the level texts and move the chart's marker to where the levels put
it, in screenshots; a click on 通信切断 and then on 通信開始 disconnects and
connects again, each button handing the keyboard focus to the other as it is
disabled; Alt+X ends the program, which then has written the port
to its profile. Before that, what the command line answers: the usage, the
version and the errors, non-ASCII arguments quoted intact. PROBE_EXE (window_probe.cpp) tells where the controls are
and what their texts are.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_harness import Harness, HarnessError, run_test  # noqa: E402

TITLE = "VELK-C4-M210ｻﾝﾌﾟﾙ"
CONNECT, DISCONNECT = 1002, 1003
RECEIVED = 1009
LEVELS = (1023, 1024, 1025, 1026)  # red, green, blue (gained), clear
CHART = 1028
LED_SLIDER = 1029
LED_LEVEL = 1047
SENSOR_RESET = 1048
CHART_WIDTH, CHART_HEIGHT = 360, 328
MARKER_ROWS = (0b00111100, 0b01000010, 0b10000001, 0b10000001, 0b10000001, 0b10000001, 0b01000010, 0b00111100)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Window:
    """The window as the probe saw it: controls' screen rectangles and texts."""

    def __init__(self, lines):
        self.rects, self.texts = {}, {}
        self.items = {}  # a report list's cells: {id: {(row, column): text}}
        self.focus = None
        for line in lines:
            words = line.split()
            if words and words[0] == "window":
                self.client = tuple(int(w) for w in words[1:5])
            elif words and words[0] == "control":
                ident = int(words[1])
                self.rects[ident] = tuple(int(w) for w in words[2:6])
                self.texts[ident] = "" if words[6] == "-" else bytes.fromhex(words[6]).decode("utf-8")
            elif words and words[0] == "focus":
                self.focus = int(words[1])
            elif words and words[0] == "item":
                cell = "" if words[4] == "-" else bytes.fromhex(words[4]).decode("utf-8")
                self.items.setdefault(int(words[1]), {})[(int(words[2]), int(words[3]))] = cell

    def cell(self, ident, row, column):
        return self.items.get(ident, {}).get((row, column))

    def rows(self, ident):
        return 1 + max((row for row, _ in self.items.get(ident, {})), default=-1)

    def centre(self, ident):
        left, top, right, bottom = self.rects[ident]
        return (left + right) // 2, (top + bottom) // 2


def probe(h, probe_exe, title=TITLE):
    p = h.run(probe_exe, title)
    check(p.wait(30) == 0, f"the probe found no window {title}: status {p.popen.returncode}: {p.error_output()}")
    return Window(p.lines())


def focus_on(h, probe_exe, ident, when, timeout=10):
    """The window once the control `ident` has the focus (the board hears a
    command before the window has changed its controls)."""
    end = time.monotonic() + timeout
    while True:
        w = probe(h, probe_exe)
        if w.focus == ident or time.monotonic() > end:
            check(w.focus == ident, f"{when} the focus is on control {w.focus}, not {ident}")
            return w
        time.sleep(0.2)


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


def led_levels(frames):
    return [int(f[4:], 16) for f in frames if re.fullmatch(r"\$ACL[0-9A-F]+", f)]


def thumb_centre(shot, rect):
    """The slider's thumb in a screenshot: the widest run of columns of the
    slider that are mostly not its face (the channel and the ticks cover only
    a few rows, the focus rectangle's sides one column each)."""
    left, top, right, bottom = rect
    colours = {}
    for y in range(top, bottom):
        for x in range(left, right):
            colours[shot.pixel(x, y)] = colours.get(shot.pixel(x, y), 0) + 1
    face = max(colours, key=colours.get)
    columns = [x for x in range(left, right)
               if sum(1 for y in range(top, bottom) if shot.pixel(x, y) != face) >= (bottom - top) // 2]
    runs = []
    for x in columns:
        if runs and runs[-1][1] == x - 1:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    check(runs, f"no thumb found in the slider at {rect}")
    first, last = max(runs, key=lambda r: r[1] - r[0])
    check(last - first >= 4, f"no thumb found in the slider at {rect}: columns {columns}")
    return (first + last) // 2


def hsv(red, green, blue):
    """Hue and value of the levels, in the order of operations colour/hsv.cpp uses."""
    scale = 1.0 / 1023.0
    top, bottom = max(red, green, blue), min(red, green, blue)
    r, g, b = red * scale, green * scale, blue * scale
    hue = 0.0
    if top != bottom:
        d = (top - bottom) * scale
        if top == red:
            hue = ((g - b) * 60.0) / d
        elif top == green:
            hue = ((b - r) * 60.0) / d + 120.0
        else:
            hue = ((r - g) * 60.0) / d + 240.0
        if hue < 0.0:
            hue += 360.0
    return hue, top * scale


def marker_pixels(shot, chart):
    """The pure white pixels inside the chart: only the marker is white."""
    left, top = chart
    return {(x - left, y - top) for y in range(top, top + CHART_HEIGHT) for x in range(left, left + CHART_WIDTH)
            if shot.pixel(x, y) == 0xFFFFFF}


def expected_marker(levels):
    hue, value = hsv(*levels[:3])
    mx, my = int(hue), int((1.0 - value) * CHART_HEIGHT)
    return (mx, my), {(mx - 4 + col, my - 4 + row) for row in range(8) for col in range(8)
                      if MARKER_ROWS[row] & (0x80 >> col)
                      and 0 <= mx - 4 + col < CHART_WIDTH and 0 <= my - 4 + row < CHART_HEIGHT}


def region(shot, rect):
    left, top, right, bottom = rect
    return [shot.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]


def main(argv):
    exe, probe_exe, state, port = argv[1], argv[2], argv[3], int(argv[4])
    shots = argv[5] if len(argv) > 5 else None
    profile = os.path.join(state, "prefix", "drive_c", "windows", "velk.INI")
    if os.path.exists(profile):
        os.remove(profile)
    log = os.path.join(state, "velk-sim-frames.log")
    with Harness(state) as h:
        try:
            drive(h, exe, probe_exe, port, log, profile, shots)
        except (AssertionError, HarnessError):
            if shots:
                os.makedirs(shots, exist_ok=True)
                h.screenshot().save_png(os.path.join(shots, "velk-exe-wine-failed.png"))
            raise
    print("velk.exe: opened, connected by Alt+S, frames in order, LED slider dragged, readings and marker shown, "
          "the focus handed between the link buttons, "
          "port remembered")
    return 0


def drag_slider(h, probe_exe, log, to_fraction):
    """Drags the LED slider's thumb to `to_fraction` of the slider's width;
    the levels the board received, the thumb's centre before and after, and
    the window's level text afterwards."""
    w = probe(h, probe_exe)
    rect = w.rects[LED_SLIDER]
    y = (rect[1] + rect[3]) // 2
    start = thumb_centre(h.screenshot(), rect)
    target = rect[0] + int((rect[2] - rect[0]) * to_fraction)
    before = len(frames_since(log, 0))
    h.drag(start, y, target, y)
    frames = wait_frames(log, before, r"\$ACL", "dragging the LED slider")
    time.sleep(0.5)  # the release's own frame, if any
    levels = led_levels(frames_since(log, before))
    end = thumb_centre(h.screenshot(), rect)
    return levels, start, end, target, probe(h, probe_exe).texts[LED_LEVEL]


def settled_reading(h, probe_exe):
    """Two screenshots a reading period or more apart with the window's texts
    read between them, once the readings after a change have arrived."""
    time.sleep(1.0)
    first = h.screenshot()
    w = probe(h, probe_exe)
    time.sleep(0.6)
    return first, w, h.screenshot()


def check_reading_shown(first, w, second, what):
    """The levels' texts hold still between identical readings, and the
    marker is where those levels put it."""
    levels = [int(w.texts[i]) for i in LEVELS]
    for i in LEVELS:
        check(region(first, w.rects[i]) == region(second, w.rects[i]),
              f"{what}: the level text {i} changed between identical readings")
    chart = w.rects[CHART][:2]
    at, expected = expected_marker(levels)
    for shot in (first, second):
        found = marker_pixels(shot, chart)
        check(found == expected, f"{what}: levels {levels} put the marker at {at}; white pixels in the chart at "
                                 f"{sorted(found)[:12]}{'...' if len(found) > 12 else ''}")
    return levels, at


def command_line(h, exe):
    """What the command line answers, on the standard output or error that
    the caller redirected, in UTF-8 whatever the ANSI code page. Without
    standard handles the answer goes to the parent's console or a message
    box; under Wine neither could be brought about (started from Linux with
    the descriptors closed, or by start.exe, the program showed no box)."""
    cases = [
        (["--help"], 0, "out", "Usage: velk [--port COMn|PATH] [--connect]\n"),
        (["--help"], 0, "out", "connect once the window is shown, as 通信開始 does\n"),
        (["--version"], 0, "out", "velk "),
        (["--port", "ﾎﾟｰﾄ①"], 2, "err", "velk: ﾎﾟｰﾄ① is not a port of the port map"),
        (["--port=/dev/ｼﾘｱﾙ"], 2, "err", "velk: /dev/ｼﾘｱﾙ is not a port of the port map"),
        (["--port", "COM999"], 2, "err", "velk: COM999 is not a port: COM ports run from COM1 to COM255\n"),
        (["--bogus"], 2, "err", "velk: unrecognised argument '--bogus'\nUsage: velk"),
    ]
    for args, status, stream, text in cases:
        p = h.run(exe, *args)
        check(p.wait(30) == status, f"velk.exe {' '.join(args)}: exit status {p.popen.returncode}, expected {status}")
        got = p.output() if stream == "out" else p.error_output()
        check(text in got, f"velk.exe {' '.join(args)}: standard {'output' if stream == 'out' else 'error'} {got!r} "
                           f"lacks {text!r}")


def drive(h, exe, probe_exe, port, log, profile, shots):
    command_line(h, exe)

    program = h.run(exe, "--port", f"COM{port}")
    window = h.wait_window(TITLE)
    idle = h.screenshot()

    before = len(frames_since(log, 0))
    h.key("alt+s", window=window)
    frames = wait_frames(log, before, r"\$ACV \$ACS0064 \$ACL[0-9A-F]+", "connecting")
    check(frames[:2] == ["$ACV", "$ACS0064"], f"frames on connecting: {frames}")
    initial = led_levels(frames)[0]

    # The sensor's registers as reset: other tests of the session's board
    # change them.
    w = probe(h, probe_exe)
    before = len(frames_since(log, 0))
    h.click(*w.centre(SENSOR_RESET))
    wait_frames(log, before, r"\$ACH \$ACW0F,0F,0F,0F,03FF,03FF,03FF,03FF \$ACO00", "resetting the sensor")

    # The slider dragged twice: the board gets the levels the thumb passes,
    # the last one where it stopped, and the window says that level.
    points = [(None, initial)]
    for fraction in (0.3, 0.6):
        levels, start, end, target, text = drag_slider(h, probe_exe, log, fraction)
        check(levels and levels[-1] != points[-1][1], f"dragging to {fraction}: levels sent {levels}")
        check(abs(end - target) <= 3, f"the thumb stopped at x={end}, the mouse was released at {target}")
        check(text == str(levels[-1]), f"the window shows level {text!r}, the board last got {levels}")
        if points[0][0] is None:
            points[0] = (start, initial)
        points.append((end, levels[-1]))
    # The thumb's position and the level sent agree on one scale.
    (x0, l0), (x1, l1), (x2, l2) = points
    predicted = l0 + (l1 - l0) * (x2 - x0) / (x1 - x0)
    check(abs(predicted - l2) <= 3, f"thumb and level: {points}, the last level should be about {predicted:.0f}")

    # Readings at the last level: shown, and the marker where they put it.
    first, w, second = settled_reading(h, probe_exe)
    if shots:
        os.makedirs(shots, exist_ok=True)
        second.save_png(os.path.join(shots, "velk-exe-wine.png"))
    check(sum(1 for y in range(0, 800, 4) for x in range(0, 800, 4) if idle.pixel(x, y) != second.pixel(x, y)) > 0,
          "the connected window looks as the idle one")
    levels_a, marker_a = check_reading_shown(first, w, second, f"at LED level {l2}")
    check(not w.texts[RECEIVED].endswith(("\r", "\n")), f"the received line shows its line end: {w.texts[RECEIVED]!r}")

    # Another level, other readings: the texts and the marker move.
    drag_slider(h, probe_exe, log, 0.15)
    third, w, fourth = settled_reading(h, probe_exe)
    levels_b, marker_b = check_reading_shown(third, w, fourth, "at a lower LED level")
    check(levels_b != levels_a and marker_b != marker_a,
          f"readings {levels_a} and {levels_b}, markers at {marker_a} and {marker_b}")
    for i in LEVELS[:3]:
        if w.texts[i] != str(levels_a[LEVELS.index(i)]):
            check(region(second, w.rects[i]) != region(third, w.rects[i]), f"the level text {i} did not change")

    print(f"slider: (thumb x, level) {points}; readings {levels_a} with the marker at {marker_a}, "
          f"{levels_b} at {marker_b}")

    # The link buttons clicked: the one clicked, now disabled, hands the
    # keyboard focus to the other (a disabled control would keep it, and the
    # keyboard would be dead).
    before = len(frames_since(log, 0))
    h.click(*w.centre(DISCONNECT))
    wait_frames(log, before, r"\$ACT", "disconnecting")
    w = focus_on(h, probe_exe, CONNECT, "after 通信切断")
    before = len(frames_since(log, 0))
    h.click(*w.centre(CONNECT))
    wait_frames(log, before, r"\$ACV \$ACS0064 \$ACL[0-9A-F]+", "connecting again")
    focus_on(h, probe_exe, DISCONNECT, "after 通信開始")

    h.key("alt+x", window=window)
    check(program.wait(30) == 0, f"exit status {program.popen.returncode}")
    check(os.path.exists(profile), f"no profile at {profile}")
    with open(profile, encoding="latin-1") as f:
        text = f.read()
    check(re.search(rf"(?im)^\[Device\]\s*$", text) and re.search(rf"(?im)^Port=COM{port}\s*$", text),
          f"the profile does not remember COM{port}: {text!r}")


if __name__ == "__main__":
    run_test(main)
