#!/usr/bin/env python3
"""drive_window.py - window_probe in a real window under Xvfb, steered by xdotool.

    drive_window.py PROBE CLOSE_WINDOW CASE

CASE is one of
    keys          keys typed in text mode and mode 13h arrive as the BIOS gave
                  them, held keys repeat; screenshots of both screens at 960 x 720
                  and with bars (1200 x 720, 960 x 900); ESC ends with exit code 0
    close-text    the window's close request while the program waits for a key -> 255
    close-graphics  the same during the animation -> 255
    sigterm       SIGTERM during the animation -> 255
    sighup        SIGHUP (the terminal or the session has gone) during the animation -> 255
    sigint        SIGINT while the program waits for a key -> 255
    ctrl-break    Ctrl+Pause typed in the window -> 255
    pause         Pause in the animation: the picture stands still, the window
                  still toggles full screen, the key that ends the hold is
                  thrown away, then the animation goes on
    pause-close   the window's close request during a pause -> 255
    pause-break   Ctrl+Break during a pause -> 255
    no-display    no DISPLAY (and no SDL_VIDEODRIVER) -> one line on stderr, exit 1
    bad-display   DISPLAY naming no server -> the same

Each case starts its own Xvfb on a free display (window_harness.py), so cases
may run in parallel. Exit 0 when every check holds, 1 otherwise (a missing
tool too, named with its Debian package).
"""
import os
import re
import signal
import subprocess
import sys
import time

from window_harness import (EVENT_TIMEOUT, BLACK, Failure, Shot, check, find_window, in_a_window, near,
                            screen_holds, unused_display, wait_until, without_display, xdotool)

WINDOW_TITLE = "window_probe"
WINDOW_960 = ("--window", "960x720")  # the size the screenshots' checks are written for

# DAC entries 1..8 of the probe, 6-bit values, shown as (v << 2) | (v >> 4).
BLOCK_DAC = [(63, 0, 0), (0, 63, 0), (0, 0, 63), (63, 63, 63), (63, 63, 0), (0, 63, 63), (63, 0, 63), (21, 42, 32)]
BLOCK_COLOURS = [tuple(v << 2 | v >> 4 for v in rgb) for rgb in BLOCK_DAC]
TEXT_GREY = (0xAA, 0xAA, 0xAA)


def text_screen_checks(shot):
    # 720 x 400 shown at 960 x 720: a cell is 12 x 28.8 window pixels.
    results = []
    solid_row_y = round(24 * 1.8)  # the middle of text row 1 (lines 16..31)
    for column in (0, 20, 40, 78):
        x = round((column * 9 + 4.5) * 960 / 720)
        colour = shot.at(x, solid_row_y)
        results.append((near(colour, TEXT_GREY), "solid block in row 1, column %d is grey (%s)" % (column, colour)))
    title_band = [shot.at(x, y) for y in range(0, 28) for x in range(0, 12 * 12)]
    grey = sum(1 for colour in title_band if near(colour, TEXT_GREY, 8))
    results.append((grey > 100, "row 0's text shows grey pixels (%d)" % grey))
    empty_band = [shot.at(x, y) for y in range(int(22 * 28.8) + 2, int(23 * 28.8) - 2) for x in range(0, 960, 7)]
    results.append((all(colour == BLACK for colour in empty_band), "the empty row 22 is black"))
    return results


def block_checks(left, top):
    """The eight 80 x 100 blocks in a 960 x 720 rectangle at (left, top): 240 x 360 each."""
    def checks(shot):
        results = []
        for index, wanted in enumerate(BLOCK_COLOURS):
            column, row = index % 4, index // 4
            for dx, dy in ((120, 180), (20, 20), (220, 300)):  # 300: clear of the moving bar at the bottom
                x, y = left + column * 240 + dx, top + row * 360 + dy
                colour = shot.at(x, y)
                results.append((near(colour, wanted),
                                "block %d at (%d, %d) is %s (got %s)" % (index + 1, x, y, wanted, colour)))
        return results
    return checks


def bars_and_blocks(bars, left, top):
    def checks(shot):
        results = [(shot.at(x, y) == BLACK, "bar at (%d, %d) is black (got %s)" % (x, y, shot.at(x, y)))
                   for x, y in bars]
        return results + block_checks(left, top)(shot)
    return checks


# xdotool key names (several to a press, in order) and the codes the program reads.
# The codes are the BIOS's standard read's, from its published table.
TEXT_KEYS = [("Return", [13]), ("space", [32]), ("q", [113]), ("Q", [81]), ("Next", [0, 81]),
             ("F1", [0, 59]), ("Home", [0, 71]), ("BackSpace", [8]), ("Tab", [9]), ("KP_Enter", [13]),
             ("ctrl+c", [3]), ("ntilde", [0xA4]), ("aacute", [0xA0]),
             ("EuroSign udiaeresis", [0x81]),  # the PC has no euro sign: only u with diaeresis arrives
             ("ctrl+Return", [10]), ("shift+F7", [0, 90]), ("ctrl+F7", [0, 100]), ("alt+F7", [0, 110]),
             ("ctrl+F4", [0, 97]), ("alt+F10", [0, 113]), ("alt+q", [0, 16]), ("alt+a", [0, 30]),
             ("alt+r", [0, 19]), ("alt+d", [0, 32]), ("ctrl+bracketleft", [27]), ("ctrl+Print", [0, 114]),
             ("alt+Escape", []), ("F11", []), ("shift+Tab", [0, 15]), ("KP_Home", [0, 71])]
# Not on Xvfb's keyboard: put on keys of their own before the probe starts.
KEYSYMS = ["ntilde", "aacute", "EuroSign", "udiaeresis"]
# Typed after every step: the step's codes are all those read before it.
MARKER_KEY, MARKER_CODE = "period", 46
BREAK_BOUND = 10.0  # seconds from a break request to the program's end; without the break it would never end


def typed(display, probe, *keys):
    """The codes the probe reads for `keys`: all of them up to the marker typed next."""
    xdotool(display, "key", *keys, MARKER_KEY)
    return probe.codes_until(MARKER_CODE)


def held(display, probe, key, codes):
    """The codes read while `key` is held down until it has repeated three times, then let go."""
    xdotool(display, "keydown", key)
    got = []
    try:
        while len(got) < 4 * len(codes):  # the press and three repeats (after 660 ms, 25 a second)
            got.append(probe.code())
    finally:
        xdotool(display, "keyup", key)
    return got + typed(display, probe)


def case_keys(display, probe):
    probe.expect("text ready")
    window = find_window(display, WINDOW_TITLE)
    screen_holds(display, window, 960, 720, text_screen_checks)  # before the probe writes a line a key
    for keys, codes in TEXT_KEYS:
        got = typed(display, probe, *keys.split())
        check(got == codes, "%s gives %s (got %s)" % (keys, codes, got))

    # Alt held while digits are typed on the keypad: that character when Alt is let go.
    xdotool(display, "keydown", "alt", "key", "KP_1", "KP_6", "KP_4", "keyup", "alt")
    got = typed(display, probe)
    check(got == [0xA4], "Alt with keypad 1, 6, 4 gives 164 when Alt is let go (got %s)" % got)

    # Held down, a key repeats at the X server's rate, each repeat as a fresh press.
    for key, codes in (("Right", [0, 77]), ("a", [97])):
        got = held(display, probe, key, codes)
        presses = len(got) // len(codes)
        check(presses >= 4 and got == codes * presses,
              "%s held down repeats %s (%d presses: %s)" % (key, codes, presses, got[:12]))

    xdotool(display, "key", "g")
    check(probe.code() == 103, "g gives 103")
    probe.expect("graphics ready")
    screen_holds(display, window, 960, 720, block_checks(0, 0))

    xdotool(display, "windowsize", window, "1200", "720")
    screen_holds(display, window, 1200, 720,
                 bars_and_blocks([(0, 0), (60, 360), (119, 700), (1080, 10), (1140, 360), (1199, 719)], 120, 0))

    xdotool(display, "windowsize", window, "960", "900")
    screen_holds(display, window, 960, 900,
                 bars_and_blocks([(0, 0), (480, 45), (959, 89), (0, 810), (480, 855), (959, 899)], 0, 90))

    # Alt+Enter belongs to the window, not the program. (It takes the window
    # to full screen, so this comes last.)
    got = typed(display, probe, "alt+Return", "x")
    check(got == [120], "during the animation Alt+Enter gives nothing and x gives 120 (got %s)" % got)
    xdotool(display, "key", "Escape")
    check(probe.code() == 27, "Escape gives 27")
    code = probe.exit_code()
    check(code == 0, "exit code 0 after ESC (got %d)" % code)


def to_graphics(display, probe):
    """Types g at the text screen and waits until the window shows the animation."""
    probe.expect("text ready")
    window = find_window(display, WINDOW_TITLE)
    xdotool(display, "key", "g")
    check(probe.code() == 103, "g gives 103")
    probe.expect("graphics ready")
    screen_holds(display, window, 960, 720, block_checks(0, 0))
    return window


def expect_break(probe, requested):
    """The break requested at monotonic time `requested` ends the program with 255."""
    code = probe.exit_code()
    elapsed = time.monotonic() - requested
    check(code == 255, "exit code 255 after the break (got %d)" % code)
    check(elapsed < BREAK_BOUND, "the program ended %.0f ms after the break request" % (elapsed * 1000))


def case_close(display, probe, close_window, graphics):
    if graphics:
        window = to_graphics(display, probe)
    else:
        probe.expect("text ready")
        window = find_window(display, WINDOW_TITLE)
    requested = time.monotonic()
    subprocess.run([close_window, window], env=dict(os.environ, DISPLAY=display), check=True,
                   timeout=EVENT_TIMEOUT)
    expect_break(probe, requested)


def case_signal(display, probe, number, graphics):
    if graphics:
        to_graphics(display, probe)
    else:
        probe.expect("text ready")
        find_window(display, WINDOW_TITLE)
    requested = time.monotonic()
    probe.send_signal(number)
    expect_break(probe, requested)


def case_ctrl_break(display, probe):
    probe.expect("text ready")
    find_window(display, WINDOW_TITLE)
    requested = time.monotonic()
    xdotool(display, "key", "ctrl+Pause")
    expect_break(probe, requested)


def bar_left(shot):
    """Where the probe's moving bar begins, in the 320 columns of the frame, or None."""
    scale = shot.width / 320
    y = int(198.5 * shot.height / 200)
    for column in range(320):
        if near(shot.at(int((column + 0.5) * scale), y), BLOCK_COLOURS[3], 8):
            return column
    return None


def held_still(display, window):
    """Waits until the bar stands still for half a second of screenshots: the bar's place then."""
    def still():
        first = Shot(display, window)
        since = time.monotonic()
        while time.monotonic() - since < 0.5:
            if bar_left(Shot(display, window)) != bar_left(first):
                return None
        return [bar_left(first)]
    return wait_until(still, "the picture standing still after Pause")[0]


def case_pause(display, probe):
    window = to_graphics(display, probe)
    xdotool(display, "key", "Pause")
    place = held_still(display, window)
    check(place is not None, "the bar stands still at column %s" % place)
    # The window still answers: full screen and back, the picture still held.
    xdotool(display, "key", "alt+Return")
    screen_holds(display, window, 1600, 1200, lambda shot: [(bar_left(shot) == place,
                                                             "full screen, the bar still at %s" % place)])
    xdotool(display, "key", "alt+Return")
    screen_holds(display, window, 960, 720, lambda shot: [(bar_left(shot) == place,
                                                           "back in the window, the bar still at %s" % place)])
    # The key that ends the hold is thrown away: the next key read is the one after it.
    xdotool(display, "key", "x")
    wait_until(lambda: bar_left(Shot(display, window)) != place, "the animation going on after x")
    xdotool(display, "key", "y")
    check(probe.code() == 121, "x ended the pause and was thrown away: the next key read is y")
    xdotool(display, "key", "Escape")
    check(probe.code() == 27, "Escape gives 27")
    check(probe.exit_code() == 0, "exit code 0 after ESC")


def case_pause_ending(display, probe, close_window, ending):
    window = to_graphics(display, probe)
    xdotool(display, "key", "Pause")
    held_still(display, window)
    requested = time.monotonic()
    if ending == "close":
        subprocess.run([close_window, window], env=dict(os.environ, DISPLAY=display), check=True,
                       timeout=EVENT_TIMEOUT)
    else:
        xdotool(display, "key", "ctrl+Pause")
    expect_break(probe, requested)


def case_no_display(probe_path, environment):
    result = subprocess.run([probe_path], env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=EVENT_TIMEOUT)
    print("stderr: %r" % result.stderr)
    check(result.returncode == 1, "exit code 1 without a display (got %d)" % result.returncode)
    check(result.stdout == b"", "nothing on standard output")
    check(re.fullmatch(rb"window_probe: cannot open a window: [^\n]+\n", result.stderr) is not None,
          "exactly one line on standard error naming the reason")
    return result.stderr.decode()


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    probe_path, close_window, case = sys.argv[1:]

    try:
        if case == "no-display":
            reason = case_no_display(probe_path, without_display())
            check("DISPLAY is not set" in reason, "the reason is that DISPLAY is not set")
            return 0
        if case == "bad-display":
            environment = without_display()
            environment["DISPLAY"] = unused_display()
            reason = case_no_display(probe_path, environment)
            check(environment["DISPLAY"] in reason, "the reason names the display")
            return 0
    except (Failure, subprocess.SubprocessError) as failure:
        print("FAILED:", failure)
        return 1

    cases = {
        "keys": case_keys,
        "close-text": lambda display, probe: case_close(display, probe, close_window, graphics=False),
        "close-graphics": lambda display, probe: case_close(display, probe, close_window, graphics=True),
        "sigterm": lambda display, probe: case_signal(display, probe, signal.SIGTERM, graphics=True),
        "sigint": lambda display, probe: case_signal(display, probe, signal.SIGINT, graphics=False),
        "sighup": lambda display, probe: case_signal(display, probe, signal.SIGHUP, graphics=True),
        "ctrl-break": case_ctrl_break,
        "pause": case_pause,
        "pause-close": lambda display, probe: case_pause_ending(display, probe, close_window, "close"),
        "pause-break": lambda display, probe: case_pause_ending(display, probe, close_window, "break"),
    }
    if case not in cases:
        print("no case %r" % case, file=sys.stderr)
        return 2
    return in_a_window(probe_path, cases[case], keysyms=KEYSYMS if case == "keys" else (), arguments=WINDOW_960)


if __name__ == "__main__":
    sys.exit(main())
