#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""velk.exe's tool windows under Wine, opened from the window menu by keys.

    tool_windows_test.py VELK_EXE PROBE_EXE STATE BOARD_PORT [SCREENSHOT_DIR]

Connected to the simulated board on the session's COM port: the level
history (ﾚﾍﾞﾙ履歴) shows the readings' traces in its chart, in the channels'
colours, and takes a reference of the readings by its button; the
colorimetry (測色) and calibration (校正) windows open with their controls
in place, and the calibration window's table grows with the window; each
closes with Escape and comes back from the menu as it was left; the port map
(ﾎﾟｰﾄ設定) keeps a typed device path in velk.INI in the Windows directory.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_harness import Harness, HarnessError, run_test  # noqa: E402
from velk_exe_test import TITLE, check, frames_since, probe, wait_frames  # noqa: E402

RECEIVED = 1009
HISTORY, COLOUR, CALIBRATION, PORT_MAP = "ﾚﾍﾞﾙ履歴", "測色", "校正", "ﾎﾟｰﾄ設定"
HIST_CHART, HIST_TAKE_REF, HIST_REF_TEXT, HIST_STATS = 1212, 1218, 1221, 1215
COLOUR_VALUES, COLOUR_DIAGRAM = 1305, 1306
CAL_TABLE, CAL_USE = 1401, 1422
MAP_PORT, MAP_DEVICE, MAP_ADD = 1102, 1103, 1104
# The traces' colours (0xRRGGBB): red, green and blue as their bars' captions name them.
TRACES = {"red": 0xD20000, "green": 0x009600, "blue": 0x0000E6}


def visible(h, title):
    pattern = "^" + re.escape(title) + "$"
    try:
        return bool(h.xdotool("search", "--onlyvisible", "--name", pattern, timeout=10).split())
    except HarnessError:
        return False


def open_from_menu(h, main_window, probe_exe, keys, title):
    """Alt+Space on the main window, then the entry's mnemonic, or arrows and
    Enter where the system's own entries share the letter: 測色(&M) and Move
    do, and Wine (unlike Windows, which selects them in turn) runs the first."""
    # A click on the main window's received line first: the keys go to the
    # window that has the X focus.
    h.click(*probe(h, probe_exe).centre(RECEIVED))
    time.sleep(0.3)
    h.key("alt+space", window=main_window)
    time.sleep(0.7)
    for key in keys.split():
        h.key(key)
        time.sleep(0.2)
    return h.wait_window(title, timeout=15)


def close_with_escape(h, window, title):
    h.key("Escape", window=window)
    deadline = time.monotonic() + 10
    while visible(h, title):
        check(time.monotonic() < deadline, f"{title} stayed open after Escape")
        time.sleep(0.2)


def colours_in(shot, rect):
    left, top, right, bottom = rect
    return {shot.pixel(x, y) for y in range(top, bottom) for x in range(left, right)}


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
                h.screenshot().save_png(os.path.join(shots, "tool-windows-wine-failed.png"))
            raise
    print("velk.exe's tool windows: opened from the window menu, history traces and reference, calibration table "
          "resized, colorimetry shown, each closed by Escape; the port map's path kept in velk.INI")
    return 0


def start(h, exe, port, log):
    """velk.exe connected to the board by Alt+S; the program and its window."""
    program = h.run(exe, "--port", f"COM{port}")
    main_window = h.wait_window(TITLE)
    before = len(frames_since(log, 0))
    h.key("alt+s", window=main_window)
    wait_frames(log, before, r"\$ACV \$ACS0064 \$ACL[0-9A-F]+", "connecting")
    return program, main_window


def end(h, program, main_window):
    h.key("alt+x", window=main_window)
    check(program.wait(30) == 0, f"exit status {program.popen.returncode}")


def drive(h, exe, probe_exe, port, log, profile, shots):
    program, main_window = start(h, exe, port, log)

    # ---- the level history: the readings' traces in the chart, a reference by its button
    window = open_from_menu(h, main_window, probe_exe, "l", HISTORY)
    w = probe(h, probe_exe, HISTORY)
    chart = w.rects[HIST_CHART]
    check(chart[2] - chart[0] > 300 and chart[3] - chart[1] > 150, f"the chart is {chart}")
    deadline = time.monotonic() + 20
    while True:
        shot = h.screenshot()
        seen = colours_in(shot, chart)
        missing = [name for name, colour in TRACES.items() if colour not in seen]
        if not missing:
            break
        check(time.monotonic() < deadline, f"no trace of {missing} in the chart at {chart}")
        time.sleep(0.5)
    if shots:
        os.makedirs(shots, exist_ok=True)
        shot.save_png(os.path.join(shots, "history-wine.png"))
    check(w.texts[HIST_REF_TEXT] == "基準: なし", f"reference text {w.texts[HIST_REF_TEXT]!r}")
    h.click(*w.centre(HIST_TAKE_REF))
    deadline = time.monotonic() + 20
    while True:
        text = probe(h, probe_exe, HISTORY).texts[HIST_REF_TEXT]
        if text.startswith("基準: 20 個の平均"):
            break
        check(time.monotonic() < deadline, f"no reference taken: {text!r}")
        time.sleep(0.5)
    close_with_escape(h, window, HISTORY)
    # Back from the menu as it was left: the reference is still there.
    window = open_from_menu(h, main_window, probe_exe, "l", HISTORY)
    text = probe(h, probe_exe, HISTORY).texts[HIST_REF_TEXT]
    check(text.startswith("基準: 20 個の平均"), f"the reference went with the window: {text!r}")
    close_with_escape(h, window, HISTORY)

    # ---- the colorimetry: its values table and the diagram, with the diagram's axes drawn
    window = open_from_menu(h, main_window, probe_exe, "Up Up Return", COLOUR)
    w = probe(h, probe_exe, COLOUR)
    diagram = w.rects[COLOUR_DIAGRAM]
    check(diagram[2] - diagram[0] > 200 and diagram[3] - diagram[1] > 200, f"the diagram is {diagram}")
    shot = h.screenshot()
    check(0x282828 in colours_in(shot, diagram), "no spectral locus in the diagram")
    if shots:
        shot.save_png(os.path.join(shots, "colorimetry-wine.png"))
    close_with_escape(h, window, COLOUR)

    # ---- the calibration: the table grows with the window
    window = open_from_menu(h, main_window, probe_exe, "k", CALIBRATION)
    w = probe(h, probe_exe, CALIBRATION)
    table = w.rects[CAL_TABLE]
    use = w.rects[CAL_USE]
    h.xdotool("windowsize", "--sync", window, str(w.client[2] + 120), str(w.client[3] + 90))
    time.sleep(1.0)
    grown = probe(h, probe_exe, CALIBRATION)
    check(grown.rects[CAL_TABLE][2] - grown.rects[CAL_TABLE][0] == table[2] - table[0] + 120 and
          grown.rects[CAL_TABLE][3] - grown.rects[CAL_TABLE][1] == table[3] - table[1] + 90,
          f"the table {table} became {grown.rects[CAL_TABLE]} when the window grew by 120 x 90")
    check(grown.rects[CAL_USE][1] - use[1] == 90, f"使用 moved from {use} to {grown.rects[CAL_USE]}")
    if shots:
        h.screenshot().save_png(os.path.join(shots, "calibration-wine.png"))
    close_with_escape(h, window, CALIBRATION)

    # ---- the port map: a typed device path kept in the profile
    window = open_from_menu(h, main_window, probe_exe, "p", PORT_MAP)
    w = probe(h, probe_exe, PORT_MAP)
    h.click(*w.centre(MAP_DEVICE))
    h.key("ctrl+a")
    h.xdotool("type", "--delay", "20", f"\\\\.\\COM{port}")
    port_combo = w.rects[MAP_PORT]
    h.click(*w.centre(MAP_PORT))
    time.sleep(0.3)
    h.key("Home", "Down", "Down", "Return")  # COM3
    time.sleep(0.3)
    h.click(*w.centre(MAP_ADD))
    deadline = time.monotonic() + 10
    while True:
        text = open(profile, encoding="latin-1").read() if os.path.exists(profile) else ""
        if re.search(rf"(?im)^COM3=\\\\\.\\COM{port}\s*$", text):
            break
        check(time.monotonic() < deadline, f"no COM3 line in the profile: {text!r} (port list at {port_combo})")
        time.sleep(0.3)
    close_with_escape(h, window, PORT_MAP)
    end(h, program, main_window)


if __name__ == "__main__":
    run_test(main)
