#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""velk.exe's Japanese texts on a Windows without the templates' face.

    japanese_font_test.py VELK_EXE PROBE_EXE STATE [SCREENSHOT_DIR]

STATE/prefix is a Wine prefix of this test's own, made by it when missing
(or made by another Wine version), and left with Wine's default settings:
no font substitute for the templates' "ＭＳ Ｐゴシック", so that the face is
missing as on a Windows without the Japanese supplemental fonts, while the
host's IPA fonts (fonts-ipafont-gothic) are there under their own names.
velk.exe opened there: the probe reports the dialog's font as a face with
the Japanese character set other than the missing one; in a screenshot the
main window's Japanese label, the window menu's entries and a tool window's
texts show glyphs, not the empty boxes a face without them draws.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from velk_exe_test import TITLE, Window, check  # noqa: E402
from window_harness import Harness, HarnessError, run_test  # noqa: E402

TEMPLATE_FACE = "ＭＳ Ｐゴシック"
RECEIVED = 1009  # "受信ﾃﾞｰﾀがここに表示されます" until a line arrives
HISTORY = "ﾚﾍﾞﾙ履歴"


def wine_env(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    env.pop("DISPLAY", None)
    return env


def make_prefix(state):
    """The prefix as Wine makes it; made again when another Wine version made it."""
    prefix = os.path.join(state, "prefix")
    version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    stamp = os.path.join(state, "wine-version")
    if os.path.isdir(prefix) and os.path.exists(stamp) and open(stamp).read() == version:
        return prefix
    subprocess.run(["rm", "-rf", prefix], check=True)
    os.makedirs(prefix)
    with open(os.path.join(state, "wineboot.log"), "wb") as log:
        subprocess.run(["wine", "wineboot", "-i"], env=wine_env(prefix), stdin=subprocess.DEVNULL, stdout=log,
                       stderr=log, check=True, timeout=180)
        # wineboot returns before the prefix's services have settled; the
        # prefix is ready once the server they kept has gone.
        subprocess.run(["wineserver", "-w"], env=wine_env(prefix), stdin=subprocess.DEVNULL, stdout=log,
                       stderr=log, timeout=180)
    with open(stamp, "w") as f:
        f.write(version)
    return prefix


def substitutes(prefix):
    out = subprocess.run(["wine", "reg", "query", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes"],
                         env=wine_env(prefix), capture_output=True, timeout=60).stdout
    return out.decode("utf-8", "replace")


def is_ink(pixel, background):
    return sum(abs(((pixel >> s) & 0xFF) - ((background >> s) & 0xFF)) for s in (0, 8, 16)) > 120


def glyph_runs(shot, rect):
    """The text in a rectangle of the screen as runs of inked columns, band by
    band (bands: rows with ink between rows without); each run as the set of
    its inked pixels relative to its own top-left corner."""
    left, top, right, bottom = rect
    counts = {}
    for y in range(top, bottom):
        for x in range(left, right):
            counts[shot.pixel(x, y)] = counts.get(shot.pixel(x, y), 0) + 1
    background = max(counts, key=counts.get)
    ink = {(x, y) for y in range(top, bottom) for x in range(left, right) if is_ink(shot.pixel(x, y), background)}
    rows = sorted({y for _, y in ink})
    bands, runs = [], []
    for y in rows:
        if bands and bands[-1][1] == y - 1:
            bands[-1][1] = y
        else:
            bands.append([y, y])
    for band_top, band_bottom in bands:
        columns = sorted({x for x, y in ink if band_top <= y <= band_bottom})
        spans = []
        for x in columns:
            if spans and spans[-1][1] == x - 1:
                spans[-1][1] = x
            else:
                spans.append([x, x])
        for x0, x1 in spans:
            pixels = {(x, y) for x, y in ink if x0 <= x <= x1 and band_top <= y <= band_bottom}
            y0 = min(y for _, y in pixels)
            runs.append(frozenset((x - x0, y - y0) for x, y in pixels))
    return runs


def is_box(run):
    """Empty boxes side by side, as a face without the glyphs draws them: the
    top and bottom rows inked across, each column between them either inked
    through (a box's side) or empty."""
    if not run:
        return False
    width = max(x for x, _ in run) + 1
    height = max(y for _, y in run) + 1
    if width < 4 or height < 7:
        return False
    if any((x, 0) not in run or (x, height - 1) not in run for x in range(width)):
        return False
    inside = [sum(1 for y in range(1, height - 1) if (x, y) in run) for x in range(width)]
    return all(n in (0, height - 2) for n in inside) and 0 in inside


def check_glyphs(shot, rect, what, least_distinct):
    runs = glyph_runs(shot, rect)
    boxes = sum(1 for r in runs if is_box(r))
    check(boxes == 0, f"{what}: {boxes} of {len(runs)} characters drawn as empty boxes")
    distinct = len(set(runs))
    check(distinct >= least_distinct, f"{what}: {distinct} different shapes among {len(runs)} characters drawn")
    return len(runs)


def changed_box(before, after, area):
    """The rectangle that holds every pixel that differs between two screenshots within area."""
    left, top, right, bottom = area
    changed = [(x, y) for y in range(top, bottom, 2) for x in range(left, right, 2)
               if before.pixel(x, y) != after.pixel(x, y)]
    if not changed:
        return (left, top, left, top)
    return (min(x for x, _ in changed), min(y for _, y in changed), max(x for x, _ in changed) + 2,
            max(y for _, y in changed) + 2)


def probe(h, probe_exe, title):
    p = h.run(probe_exe, title)
    check(p.wait(30) == 0, f"the probe found no window {title!r}: {p.output()}")
    font = [line.split() for line in p.lines() if line.startswith("font ")]
    check(font, f"the probe named no font: {p.output()}")
    face = bytes.fromhex(font[0][1]).decode("utf-8") if font[0][1] != "-" else ""
    return Window(p.lines()), face, font[0][2] == "1"


def main(argv):
    exe, probe_exe, state = argv[1], argv[2], os.path.abspath(argv[3])
    shots = argv[4] if len(argv) > 4 else None
    os.makedirs(state, exist_ok=True)
    prefix = make_prefix(state)
    try:
        listed = substitutes(prefix)
        check(TEMPLATE_FACE not in listed and "MS PGothic" not in listed,
              f"the prefix has a substitute for the templates' face:\n{listed}")
        with Harness(state) as h:
            try:
                drive(h, exe, probe_exe, shots)
            except (AssertionError, HarnessError):
                if shots:
                    os.makedirs(shots, exist_ok=True)
                    h.screenshot().save_png(os.path.join(shots, "velk-exe-japanese-font-failed.png"))
                raise
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env(prefix), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return 0


def drive(h, exe, probe_exe, shots):
    # In a prefix just made, the first program to make a window fails to
    # (error 1400) unless a program has brought the desktop up on the display
    # before it: the probe, which finds no window, does.
    h.run(probe_exe, "no such window").wait(60)
    program = h.run(exe)
    window = h.wait_window(TITLE, timeout=60)
    w, face, japanese = probe(h, probe_exe, TITLE)
    check(face and face != TEMPLATE_FACE and japanese,
          f"the dialog's font is {face!r} (Japanese character set: {japanese}); the prefix lacks {TEMPLATE_FACE}")
    shot = h.screenshot()
    label = check_glyphs(shot, w.rects[RECEIVED], "the received line's label", 8)

    # The window menu, opened by keys: the program's entries below Wine's own.
    before = shot
    h.key("alt+space", window=window)
    left, top = w.client[:2]
    area = (max(0, left - 50), max(0, top - 50), min(shot.width, left + 500), min(shot.height, top + 600))
    end = time.monotonic() + 10
    while True:
        menu_shot = h.screenshot()
        menu = changed_box(before, menu_shot, area)
        if menu[2] - menu[0] > 100 and menu[3] - menu[1] > 200:
            break
        check(time.monotonic() < end, f"no window menu on the screen; what changed: {menu}")
    # Inside the menu's frame, whose sides would join every line into one.
    entries = check_glyphs(menu_shot, (menu[0] + 4, menu[1] + 4, menu[2] - 4, menu[3] - 4), "the window menu", 20)
    if shots:
        os.makedirs(shots, exist_ok=True)
        menu_shot.save_png(os.path.join(shots, "velk-exe-japanese-font.png"))
    # A tool window from the menu by its mnemonic (the entry is drawn by the
    # program, its letter comes through WM_MENUCHAR).
    h.key("l")
    tool = h.wait_window(HISTORY, timeout=30)
    tw, tool_face, _ = probe(h, probe_exe, HISTORY)
    check(tool_face == face, f"the tool window's font is {tool_face!r}, the main window's {face!r}")
    tool_shot = h.screenshot()
    # Its labels (a text that ends in a colon; the lists and fields have frames).
    labels = [i for i, t in tw.texts.items() if t.endswith(":") and sum(ord(c) > 0x2FFF for c in t) >= 2]
    check(len(labels) >= 3, f"the tool window shows no Japanese labels: {tw.texts}")
    for i in labels:
        check_glyphs(tool_shot, tw.rects[i], f"the tool window's label {tw.texts[i]!r}", 3)
    h.key("Escape", window=tool)
    h.key("alt+x", window=window)
    check(program.wait(30) == 0, f"velk.exe's exit status {program.popen.returncode}")
    print(f"velk.exe without {TEMPLATE_FACE}: dialogs in {face}; the label's {label} characters, the menu's "
          f"{entries} and the tool window's {len(labels)} labels drawn as glyphs")


if __name__ == "__main__":
    run_test(main)
