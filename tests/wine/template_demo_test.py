#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Template 102 on the real controls under Wine, driven with the mouse and keys.

    template_demo_test.py DEMO_EXE STATE [SCREENSHOT_DIR]

The connect button is clicked where the template's dialog units put it on
the screen, then pressed by its mnemonic; Tab moves the focus on in the
template's order, and Exit's mnemonic ends the program; a screenshot shows
the dialog drawn.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_harness import Harness, HarnessError, run_test  # noqa: E402

TITLE = "VELK-C4-M210ｻﾝﾌﾟﾙ"
CONNECT = 1002
EXIT = 1  # IDOK
CAP_RED = 1011  # the first edit box


def mul_div(number, numerator, denominator):
    """MulDiv: the product rounded half away from zero."""
    product = number * numerator
    q, r = divmod(abs(product), denominator)
    if 2 * r >= denominator:
        q += 1
    return q if product >= 0 else -q


class Layout:
    def __init__(self, lines):
        self.items = {}
        for line in lines:
            words = line.split()
            if words[0] == "layout":
                self.origin = (int(words[1]), int(words[2]))
                self.base = (int(words[3]), int(words[4]))
                self.button_face = int(words[5], 16)
            elif words[0] == "item":
                self.items[int(words[1])] = tuple(int(w) for w in words[2:6])

    def screen_rect(self, item_id):
        """The control's rectangle on the screen: left, top, width, height."""
        x, y, cx, cy = self.items[item_id]
        bx, by = self.base
        return (self.origin[0] + mul_div(x, bx, 4), self.origin[1] + mul_div(y, by, 8),
                mul_div(cx, bx, 4), mul_div(cy, by, 8))


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def clicks(program):
    """The ids of the WM_COMMANDs with notification 0 (BN_CLICKED) so far;
    the focus notifications of the edit and combo boxes are left out."""
    return [int(line.split()[1]) for line in program.lines()
            if line.startswith("command ") and line.split()[2] == "0"]


def wait_click(program, expected_id, count_before):
    """The next click after `count_before` must be the control `expected_id`."""
    program.wait_for_line(lambda _: len(clicks(program)) > count_before, f"a click of {expected_id}")
    got = clicks(program)[count_before]
    check(got == expected_id, f"expected a click of {expected_id}, the dialog reported {got}")


def main(argv):
    demo, state = argv[1], argv[2]
    shots = argv[3] if len(argv) > 3 else None
    with Harness(state) as h:
        try:
            drive(h, demo, shots)
        except (AssertionError, HarnessError):
            # What the screen showed when it went wrong.
            if shots:
                os.makedirs(shots, exist_ok=True)
                h.screenshot().save_png(os.path.join(shots, "template-102-wine-failed.png"))
            raise
    print("template 102: clicked, Alt+S, Tab and Alt+X reported; screenshot checked")
    return 0


def drive(h, demo, shots):
    program = h.run(demo)
    program.wait_for_line(lambda l: l == "ready", "the dialog")
    window = h.wait_window(TITLE)
    layout = Layout(program.lines())

    # The screenshot: the dialog's face where no control is, the connect
    # button's label drawn in dark pixels on it, and outside the window
    # the screen's own black.
    shot = h.screenshot()
    if shots:
        os.makedirs(shots, exist_ok=True)
        shot.save_png(os.path.join(shots, "template-102-wine.png"),
                      (0, 0, min(shot.width, layout.origin[0] + mul_div(379, layout.base[0], 4) + 8),
                       min(shot.height, layout.origin[1] + mul_div(399, layout.base[1], 8) + 8)))
    face = layout.button_face
    ox, oy = layout.origin
    # Dialog units (2, 2) lie in the margin left of the first control.
    blank = (ox + mul_div(2, layout.base[0], 4), oy + mul_div(2, layout.base[1], 8))
    check(shot.pixel(*blank) == face,
          f"dialog face at {blank}: {shot.pixel(*blank):06X}, expected {face:06X}")
    check(shot.pixel(shot.width - 1, shot.height - 1) != face, "the whole screen has the dialog's face")
    bx, by, bw, bh = layout.screen_rect(CONNECT)
    dark = sum(1 for yy in range(by + 3, by + bh - 3) for xx in range(bx + 3, bx + bw - 3)
               if sum((shot.pixel(xx, yy) >> s) & 0xFF for s in (0, 8, 16)) < 3 * 0x60)
    check(dark >= 20, f"the connect button shows {dark} dark pixels: no label drawn")

    # A click at the button's centre, computed from its dialog units.
    h.click(bx + bw // 2, by + bh // 2)
    wait_click(program, CONNECT, 0)

    # Alt and the button's mnemonic: the dialog manager finds the button.
    h.key("alt+s", window=window)
    wait_click(program, CONNECT, 1)

    # Tab from the button passes over the disabled disconnect button to the
    # first edit box, which says it has the focus (EN_SETFOCUS).
    before = len(program.lines())
    h.key("Tab", window=window)
    line = program.wait_for_line(lambda l: l.startswith("command ") and l.split()[2] != "0",
                                 "the focus moving on", after=before)
    check(line == f"command {CAP_RED} 256", f"Tab: expected the focus on {CAP_RED}, the dialog reported {line!r}")

    # Exit's mnemonic ends the program.
    h.key("alt+x", window=window)
    wait_click(program, EXIT, 2)
    check(program.wait(30) == 0, f"exit status {program.popen.returncode}")
    check(clicks(program) == [CONNECT, CONNECT, EXIT], f"clicks reported: {clicks(program)}")


if __name__ == "__main__":
    run_test(main)
