#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""velk.exe's tool windows under Wine, opened from the window menu by keys.

    tool_windows_test.py VELK_EXE PROBE_EXE STATE BOARD_PORT HOST_BUILD [SCREENSHOT_DIR]

Connected to the simulated board on the session's COM port: the level
history (ﾚﾍﾞﾙ履歴) shows the readings' traces in its chart, in the channels'
colours, takes a reference of the readings by its button and exports them as
the CSV the Linux build writes; the colorimetry (測色) window draws its
diagram, and the calibration (校正) window's table grows with the window;
each closes with Escape and comes back from the menu as it was left. A
calibration is made end to end in the calibration window (references
imported from CSV, one read from the board, fitted, saved and used), and the
colorimetry window then shows for the board's reading what the Linux build's
velk-cli computes through the saved file, with the point in the diagram
where its x and y put it. The port map (ﾎﾟｰﾄ設定) keeps a typed device path
in velk.INI in the Windows directory.
"""

import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_harness import Harness, HarnessError, run_test  # noqa: E402
from velk_exe_test import LED_SLIDER, TITLE, check, frames_since, probe, wait_frames  # noqa: E402

RECEIVED = 1009
CAP_FIELDS, INT_FIELDS, SET_PARAMETERS, OFFSET_MODE = (1011, 1012, 1013, 1014), (1015, 1016, 1017, 1018), 1030, 1050
HIST_EXPORT_CSV = 1222
HISTORY, COLOUR, CALIBRATION, PORT_MAP = "ﾚﾍﾞﾙ履歴", "測色", "校正", "ﾎﾟｰﾄ設定"
HIST_CHART, HIST_TAKE_REF, HIST_REF_TEXT, HIST_STATS = 1212, 1218, 1221, 1215
COLOUR_VALUES, COLOUR_DIAGRAM = 1305, 1306
CAL_TABLE, CAL_FIT, CAL_STATUS, CAL_MEASURE, CAL_IMPORT, CAL_FIT_BUTTON, CAL_SAVE, CAL_USE = (
    1401, 1402, 1403, 1414, 1418, 1419, 1421, 1422)
CAL_RED_COLUMN = 2
COLOUR_STATUS, COLOUR_AVERAGE = 1304, 1308
# The colorimetry table's rows: the value's name, velk-cli's JSON key and the decimals shown.
COLOUR_ROWS = [("X", "X", 3), ("Y", "Y", 3), ("Z", "Z", 3), ("x", "x", 4), ("y", "y", 4), ("CCT (K)", "cct", 0),
               ("Duv", "duv", 4), ("L*", "L", 2), ("a*", "a", 2), ("b*", "b", 2)]
POINT = 0xDC0000  # the current point's colour in the diagram
# The diagram's axes: margins in pixels, x to 0.8 and y to 0.9.
LEFT_MARGIN, RIGHT_MARGIN, TOP_MARGIN, BOTTOM_MARGIN, MAX_X, MAX_Y = 34, 10, 10, 28, 0.8, 0.9
# The measuring conditions the main window sets before anything is read.
CAP, INT = 15, 600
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


_started = time.monotonic()


def lap(what):
    """How long the run has taken up to here, for whoever reads the log."""
    print(f"{time.monotonic() - _started:6.1f} s  {what}", flush=True)


def colours_in(shot, rect):
    left, top, right, bottom = rect
    return {shot.pixel(x, y) for y in range(top, bottom) for x in range(left, right)}


def main(argv):
    exe, probe_exe, state, port, host = argv[1], argv[2], argv[3], int(argv[4]), argv[5]
    shots = argv[6] if len(argv) > 6 else None
    profile = os.path.join(state, "prefix", "drive_c", "windows", "velk.INI")
    if os.path.exists(profile):
        os.remove(profile)
    log = os.path.join(state, "velk-sim-frames.log")
    with Harness(state) as h:
        try:
            drive(h, exe, probe_exe, port, log, profile, host, shots)
        except (AssertionError, HarnessError):
            if shots:
                os.makedirs(shots, exist_ok=True)
                h.screenshot().save_png(os.path.join(shots, "tool-windows-wine-failed.png"))
            raise
    print("velk.exe's tool windows: opened from the window menu, history traces, reference and CSV as Linux's, "
          "calibration table resized, each closed by Escape; a calibration imported, read, fitted, saved and used, "
          "the colorimetry's values as Linux's velk-cli computes them and its point in place; "
          "the port map's path kept in velk.INI")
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


def type_into(h, w, ident, text):
    h.click(*w.centre(ident))
    h.key("ctrl+a")
    h.xdotool("type", "--delay", "20", text)


def establish(h, probe_exe, log):
    """The measuring conditions made known as an operator makes them: the LED
    at full level, the offset mode on and off again, CAP and INT typed and
    set. Returns the board's settings as the references' CSV names them."""
    w = probe(h, probe_exe)
    before = len(frames_since(log, 0))
    h.click(*w.centre(LED_SLIDER))
    h.key("End")
    for _ in range(2):
        h.click(*w.centre(OFFSET_MODE))
        time.sleep(0.5)
    for ident in CAP_FIELDS:
        type_into(h, w, ident, str(CAP))
    for ident in INT_FIELDS:
        type_into(h, w, ident, str(INT))
    h.click(*w.centre(SET_PARAMETERS))
    frames = wait_frames(log, before, r"\$ACW", "setting CAP and INT")
    levels = [int(f[4:], 16) for f in frames if re.fullmatch(r"\$ACL[0-9A-F]+", f)]
    check(levels and levels[-1] == 255, f"the LED levels sent: {levels}")
    time.sleep(1.0)  # readings under the settings
    return {"led": levels[-1], "cap": CAP, "int": INT}


def in_prefix(profile, name):
    """A file of the prefix's drive C: its Linux path and its Windows one."""
    drive_c = os.path.dirname(os.path.dirname(profile))
    os.makedirs(os.path.join(drive_c, "velk-test"), exist_ok=True)
    return os.path.join(drive_c, "velk-test", name), "C:\\velk-test\\" + name


def choose_file(h, title, windows_path):
    """The system's file dialog: the path typed into its name field, then Enter."""
    dialog = h.wait_window(title, timeout=15)
    time.sleep(0.5)
    h.key("ctrl+a", window=dialog)
    h.xdotool("type", "--delay", "20", windows_path)
    h.key("Return")
    deadline = time.monotonic() + 10
    while visible(h, title):
        check(time.monotonic() < deadline, f"the file dialog {title} stayed open")
        time.sleep(0.2)


def wait_for_file(path, failure):
    deadline = time.monotonic() + 10
    while not os.path.exists(path):
        check(time.monotonic() < deadline, failure)
        time.sleep(0.2)


def linux_records(host, settings, count, calibration=None):
    """What the Linux build's velk-cli reads from a board as the session's:
    records as JSON lines, and the same as the CSV its writer makes."""
    sim = subprocess.Popen([os.path.join(host, "velk-sim"), "--seed", "1", "--noise", "0", "--target", "0.8,0.4,0.2"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        device = sim.stdout.readline().strip()
        cli = os.path.join(host, "velk-cli")

        def run(*args):
            done = subprocess.run([cli, "--port", device, *args], capture_output=True, text=True, timeout=30)
            check(done.returncode == 0, f"velk-cli {' '.join(args)}: {done.returncode} {done.stderr}")
            return done.stdout

        run("led", str(settings["led"]))
        run("offset", "off")
        run("set", "--cap", ",".join([str(settings["cap"])] * 4), "--int", ",".join([str(settings["int"])] * 4))
        extra = ["--calibration", calibration] if calibration else []
        lines = run("--format", "jsonl", "stream", "--count", str(count), *extra).splitlines()
        csv = run("--format", "csv", "stream", "--count", str(count), *extra).splitlines()
        return [json.loads(line) for line in lines], csv
    finally:
        sim.terminate()
        sim.wait(10)


def check_history_csv(h, probe_exe, window, profile, host, settings):
    """The history's CSV export: the header and every record of the readings
    under the settings as the Linux build writes them, the time aside."""
    linux_path, windows_path = in_prefix(profile, "history.csv")
    if os.path.exists(linux_path):
        os.remove(linux_path)
    w = probe(h, probe_exe, HISTORY)
    h.click(*w.centre(HIST_EXPORT_CSV))
    choose_file(h, "CSV出力", windows_path)
    wait_for_file(linux_path, "the history wrote no CSV")
    time.sleep(0.5)
    with open(linux_path, "rb") as f:
        data = f.read()
    check(b"\r" not in data, "the CSV has carriage returns: its lines end as on Linux, with a line feed")
    lines = data.decode("utf-8").split("\n")
    check(lines[-1] == "", "the CSV's last line has no line feed")
    _, linux = linux_records(host, settings, 2)
    check(lines[0] == linux[0], f"header {lines[0]!r}, Linux's {linux[0]!r}")
    time_field = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d"
    for line in lines[1:-1]:
        check(re.match(time_field + ",", line), f"a record's time: {line!r}")
    # The readings since the settings were made are the last ones: each is
    # the record Linux writes for the same reading.
    tail = [line.split(",", 1)[1] for line in lines[-4:-1]]
    expected = linux[1].split(",", 1)[1]
    check(len(lines) > 10 and all(t == expected for t in tail), f"the last records {tail}, Linux's {expected!r}")


def calibrate(h, main_window, probe_exe, profile, host, settings, shots):
    """A calibration made, saved and used in the calibration window; the
    colorimetry window then shows what velk-cli makes of the reading."""
    # Four references read before, under the settings, and a fifth to read:
    # the board's own target, by its known colour.
    levels_of = lambda X, Y, Z: (0.60 * X + 0.05 * Y + 0.02 * Z, 0.10 * X + 0.65 * Y + 0.08 * Z,
                                 0.02 * X + 0.06 * Y + 0.55 * Z, 0.30 * X + 0.55 * Y + 0.25 * Z + 15)
    conditions = (f"20,{' '.join([str(settings['cap'])] * 4)},{' '.join([str(settings['int'])] * 4)},"
                  f"{settings['led']},off")
    rows = ["# references for the calibration's test", "name,X,Y,Z,red,green,blue,clear,samples,cap,int,led,offset_mode"]
    for name, xyz in [("dark skin", (12.0, 10.0, 6.8)), ("foliage", (11.0, 13.3, 7.0)),
                      ("orange", (40.0, 31.0, 5.8)), ("purplish blue", (11.5, 10.6, 31.0))]:
        rows.append(f"{name},{xyz[0]},{xyz[1]},{xyz[2]}," + ",".join(f"{v * 8.8:.2f}" for v in levels_of(*xyz)) +
                    "," + conditions)
    rows.append("target,45.0,33.0,12.0,,,,,,,,,")
    csv_linux, csv_windows = in_prefix(profile, "references.csv")
    with open(csv_linux, "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")
    saved_linux, saved_windows = in_prefix(profile, "bench.json")
    if os.path.exists(saved_linux):
        os.remove(saved_linux)

    window = open_from_menu(h, main_window, probe_exe, "k", CALIBRATION)
    w = probe(h, probe_exe, CALIBRATION)
    h.click(*w.centre(CAL_IMPORT))
    choose_file(h, "基準をCSVから読込", csv_windows)
    w = probe(h, probe_exe, CALIBRATION)
    check(w.rows(CAL_TABLE) == 5 and w.cell(CAL_TABLE, 4, 0) == "target",
          f"imported: {w.items.get(CAL_TABLE)} ({w.texts[CAL_STATUS]!r})")
    check(w.cell(CAL_TABLE, 4, CAL_RED_COLUMN) == "未測定", f"the target's row: {w.cell(CAL_TABLE, 4, CAL_RED_COLUMN)!r}")

    # The target's row chosen (the last: End in the table), then read.
    table = w.rects[CAL_TABLE]
    h.click(table[0] + 30, table[1] + 30)
    h.key("End")
    time.sleep(0.3)
    h.click(*w.centre(CAL_MEASURE))
    deadline = time.monotonic() + 20
    while True:
        w = probe(h, probe_exe, CALIBRATION)
        red = w.cell(CAL_TABLE, 4, CAL_RED_COLUMN)
        if red not in (None, "", "未測定") and w.texts[CAL_MEASURE] == "測定(&M)":
            break
        check(time.monotonic() < deadline, f"the target was not read: {red!r}, {w.texts[CAL_STATUS]!r}")
        time.sleep(0.5)

    h.click(*w.centre(CAL_FIT_BUTTON))
    deadline = time.monotonic() + 10
    while not probe(h, probe_exe, CALIBRATION).texts[CAL_FIT]:
        check(time.monotonic() < deadline, "no fit shown after 計算")
        time.sleep(0.3)
    h.click(*w.centre(CAL_SAVE))
    choose_file(h, "校正を保存", saved_windows)
    wait_for_file(saved_linux, "the calibration was not saved")
    if shots:
        h.screenshot().save_png(os.path.join(shots, "calibration-fitted-wine.png"),
                                probe(h, probe_exe, CALIBRATION).client)
    h.click(*w.centre(CAL_USE))
    colour = h.wait_window(COLOUR, timeout=15)

    # The colorimetry window: the board's reading (the same each time, no
    # noise) through the saved calibration, as velk-cli on Linux makes it.
    records, _ = linux_records(host, settings, 1, calibration=saved_linux)
    expected = records[0]
    check(expected.get("calibrated") is True, f"velk-cli did not calibrate the reading: {expected}")
    deadline = time.monotonic() + 20
    while True:
        c = probe(h, probe_exe, COLOUR)
        shown = {name: c.cell(COLOUR_VALUES, row, 1) for row, (name, _, _) in enumerate(COLOUR_ROWS)}
        want = {name: f"{expected[key]:.{decimals}f}" for name, key, decimals in COLOUR_ROWS}
        if shown == want:
            break
        check(time.monotonic() < deadline, f"the colorimetry shows {shown} ({c.texts[COLOUR_STATUS]!r}), "
                                           f"velk-cli on Linux {want}")
        time.sleep(0.5)
    check(c.texts[COLOUR_STATUS] == "校正済み (bench.json)", f"the colorimetry's status {c.texts[COLOUR_STATUS]!r}")

    # 平均 3: the mean of the same reading is that reading, and a reading
    # without noise does not stray.
    type_into(h, c, COLOUR_AVERAGE, "3")
    deadline = time.monotonic() + 10
    while True:
        c = probe(h, probe_exe, COLOUR)
        if c.texts[COLOUR_STATUS] == "校正済み (bench.json)  直近 3 回の平均":
            break
        check(time.monotonic() < deadline, f"not averaged: {c.texts[COLOUR_STATUS]!r}")
        time.sleep(0.3)
    shown = {name: c.cell(COLOUR_VALUES, row, 1) for row, (name, _, _) in enumerate(COLOUR_ROWS)}
    check(shown == want, f"the average shows {shown}, the reading {want}")
    spreads = [c.cell(COLOUR_VALUES, row, 2) for row in range(len(COLOUR_ROWS))]
    check(spreads[0] == "0.0000" and spreads[5] == "0.0", f"one reading's spread: {spreads}")

    # The point: where the diagram's axes put the reading's x and y.
    left, top, right, bottom = c.rects[COLOUR_DIAGRAM]
    width, height = right - left, bottom - top
    unit = min((width - LEFT_MARGIN - RIGHT_MARGIN) / MAX_X, (height - TOP_MARGIN - BOTTOM_MARGIN) / MAX_Y)
    plot_width, plot_height = max(1, int(unit * MAX_X)), max(1, int(unit * MAX_Y))
    unit = plot_width / MAX_X
    at_x = left + LEFT_MARGIN + expected["x"] * unit
    at_y = top + TOP_MARGIN + plot_height - expected["y"] * unit
    shot = h.screenshot()
    points = [(x, y) for y in range(top, bottom) for x in range(left, right) if shot.pixel(x, y) == POINT]
    check(points, "no point in the diagram")
    mean_x = sum(x for x, _ in points) / len(points)
    mean_y = sum(y for _, y in points) / len(points)
    check(abs(mean_x - at_x) <= 1.5 and abs(mean_y - at_y) <= 1.5,
          f"the point is at ({mean_x:.1f}, {mean_y:.1f}), x {expected['x']:.4f} y {expected['y']:.4f} put it at "
          f"({at_x:.1f}, {at_y:.1f})")
    if shots:
        shot.save_png(os.path.join(shots, "colorimetry-calibrated-wine.png"), c.client)
    close_with_escape(h, colour, COLOUR)
    # Escape goes to the window with the focus, which is the main window's
    # once the colorimetry has gone: the calibration window is clicked first.
    h.click(*probe(h, probe_exe, CALIBRATION).centre(CAL_STATUS))
    time.sleep(0.3)
    close_with_escape(h, window, CALIBRATION)


def drive(h, exe, probe_exe, port, log, profile, host, shots):
    program, main_window = start(h, exe, port, log)
    try:
        use_windows(h, program, main_window, probe_exe, port, log, profile, host, shots)
    except (AssertionError, HarnessError):
        # A window gone may be velk.exe gone: what it said then.
        status = program.popen.poll()
        if status is not None:
            print(f"velk.exe ended with status {status}:\n{program.error_output()[-3000:]}", file=sys.stderr)
        raise


def use_windows(h, program, main_window, probe_exe, port, log, profile, host, shots):
    settings = establish(h, probe_exe, log)

    lap("connected, conditions set")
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
        shot.save_png(os.path.join(shots, "history-wine.png"), w.client)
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
    lap("reference taken")
    check_history_csv(h, probe_exe, window, profile, host, settings)
    close_with_escape(h, window, HISTORY)

    lap("history done")
    # ---- the colorimetry: its values table and the diagram, with the diagram's axes drawn
    window = open_from_menu(h, main_window, probe_exe, "Up Up Return", COLOUR)
    w = probe(h, probe_exe, COLOUR)
    diagram = w.rects[COLOUR_DIAGRAM]
    check(diagram[2] - diagram[0] > 200 and diagram[3] - diagram[1] > 200, f"the diagram is {diagram}")
    shot = h.screenshot()
    check(0x282828 in colours_in(shot, diagram), "no spectral locus in the diagram")
    if shots:
        shot.save_png(os.path.join(shots, "colorimetry-wine.png"), w.client)
    close_with_escape(h, window, COLOUR)

    lap("colorimetry done")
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
        h.screenshot().save_png(os.path.join(shots, "calibration-wine.png"), grown.client)
    close_with_escape(h, window, CALIBRATION)

    lap("calibration window resized")
    # ---- a calibration made end to end and used by the colorimetry
    calibrate(h, main_window, probe_exe, profile, host, settings, shots)

    lap("calibration made and used")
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
    if shots:
        time.sleep(0.5)
        h.screenshot().save_png(os.path.join(shots, "port-map-wine.png"), w.client)
    deadline = time.monotonic() + 10
    while True:
        text = open(profile, encoding="latin-1").read() if os.path.exists(profile) else ""
        if re.search(rf"(?im)^COM3=\\\\\.\\COM{port}\s*$", text):
            break
        check(time.monotonic() < deadline, f"no COM3 line in the profile: {text!r} (port list at {port_combo})")
        time.sleep(0.3)
    close_with_escape(h, window, PORT_MAP)
    lap("port map done")
    end(h, program, main_window)


if __name__ == "__main__":
    run_test(main)
