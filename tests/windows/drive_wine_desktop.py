#!/usr/bin/env python3
"""drive_wine_desktop.py - the Windows window on a user's desktop, under Wine on Xvfb.

    drive_wine_desktop.py CASE LAUNCHER

LAUNCHER runs a Windows executable under Wine (the build's wine/NAME): the
window probe for every case but screenshot-key, which takes a program. CASE
is one of
    light-start     left to choose its way of scaling where Direct3D is drawn by
                    Mesa's software GL (Wine on Xvfb), the window takes the CPU's
                    path and keeps no GL library and no more threads than one held
                    to it; held to the renderer, the same window maps Mesa's libraries
    minimised       openbox iconifies the window: it presents no picture while it is
                    an icon, then at once the whole of it, and the refreshes after
    screenshot-key  F12 saves the instruction screen into the user's Pictures folder as
                    a PNG that says its pixels' shape, and the window's title (the
                    program's menu name) names the file for two seconds
    fit             on a 1920 x 1080 desktop, --window 4000x3000 opens in the shape
                    asked, all of it and the frame Windows draws above it on the screen,
                    saying so in one line
    vsync           --vsync says in one line that Windows has no display clock and the
                    pictures go at once; --stats counts the frames and the pictures,
                    one at most for each new frame

Exit 0 when every check holds, 1 otherwise. Each case runs on an Xvfb of its
own, in the Wine prefix DEMOS_WINE_PREFIX (windows/own_desktop.sh gives it to
the case alone). Needs what drive_desktop.py needs.
"""
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from drive_demo import coloured, sampled_frame  # noqa: E402
from drive_desktop import mapped_gl, read_log, threads, title_of  # noqa: E402
from drive_screen import (START_WAIT, WAIT, Program, animation_stderr, blocks_in, escape, g_and_escape,  # noqa: E402
                          minimise, on_desktop, probe_graphics, restore, text_in, to_graphics, until,
                          upper_left)
from drive_wine import windows_to_unix  # noqa: E402
from window_harness import check, find_window, screen_holds, window_title, xdotool  # noqa: E402

# The span a hidden window is watched, and the time it is given to learn
# that it is hidden: generous bounds for an event that comes within
# milliseconds. The PC's refreshes meanwhile: 70.086 a second.
WATCHED = 3.0
LEARNING = 1.0
REFRESH_RATE = 70.086


def case_light_start(desktop, launcher):
    seen = {}
    headers = {}
    for scaler in (None, "cpu", "renderer"):
        log = os.path.join(desktop.home, "presents-%s.log" % (scaler or "default"))
        extra = {"DEMOS_PRESENT_LOG": log, **({"DEMOS_SCALER": scaler} if scaler else {})}
        program = Program(launcher, ["--window", "960x720"], desktop.environment(**extra))
        try:
            program.say("text ready", START_WAIT)
            window = find_window(desktop.display, "window_probe")
            screen_holds(desktop.display, window, 960, 720, text_in(960, 720), timeout=WAIT)
            seen[scaler] = (mapped_gl(program.process.pid), threads(program.process.pid))
            to_graphics(desktop, program)
            escape(desktop, program)
        finally:
            program.stop()
        headers[scaler] = read_log(log)[0]
        print("%s: %s, threads %d, GL libraries %s" % (scaler or "left to choose", headers[scaler], seen[scaler][1],
                                                       seen[scaler][0]))
    check(seen["renderer"][0] != [], "held to the renderer, Mesa's libraries are mapped (%d of them): "
          "the measure sees them" % len(seen["renderer"][0]))
    check(headers[None].startswith("# cpu "), "left to choose, the window takes the CPU's path (%r)" % headers[None])
    check(seen[None][0] == [], "and no GL library stays mapped (%s)" % seen[None][0])
    check(seen[None][1] == seen["cpu"][1], "and it has the threads of a start held to the CPU (%d, %d)"
          % (seen[None][1], seen["cpu"][1]))


def case_minimised(desktop, launcher):
    log = os.path.join(desktop.home, "presents.log")
    program, window = probe_graphics(desktop, launcher, environment=desktop.environment(DEMOS_PRESENT_LOG=log))
    try:
        before = minimise(desktop, window)
        hidden = time.monotonic()
        until(lambda: time.monotonic() - hidden > WATCHED, "the span watched")
        restore(desktop, window, before)
        screen_holds(desktop.display, window, 960, 720, blocks_in(960, 720), timeout=WAIT)
        escape(desktop, program)
    finally:
        program.stop()
    # The program's clock is Windows' performance counter, not this one: the
    # span is found in its own log, as the one long gap between pictures of
    # an animation that otherwise sends one every refresh.
    _, records = read_log(log)
    graphics = [r for r in records if r[3] == 320]
    gaps = sorted(((b[0] - a[0], a, b) for a, b in zip(graphics, graphics[1:])), reverse=True)
    check(gaps and gaps[0][0] >= (WATCHED - LEARNING) * 1e9,
          "no picture presented for %.0f s or more while it was an icon (the longest gap %.2f s)"
          % (WATCHED - LEARNING, gaps[0][0] / 1e9 if gaps else 0))
    _, before, after = gaps[0]
    check(after[2] - before[2] >= (WATCHED - LEARNING) * REFRESH_RATE,
          "the PC went on meanwhile (refresh %d, then %d)" % (before[2], after[2]))
    check(after[5] == 720, "the first picture once it is shown again sends the whole window (%d rows)" % after[5])
    later = [r for r in graphics if r[0] > after[0]]
    check(len(later) > 1 and all(b[2] > a[2] for a, b in zip(later, later[1:])),
          "and the refreshes after it are presented too (%d of them)" % len(later))


def png_shape(path):
    """(width, height, pHYs across, pHYs down, unit) of a PNG file, pHYs None where it has none."""
    with open(path, "rb") as file:
        data = file.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is a PNG" % os.path.basename(path))
    width = height = None
    shape = (None, None, None)
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack_from(">II", body)
        elif kind == b"pHYs":
            shape = struct.unpack_from(">IIB", body)
        at += 12 + length
    return (width, height, *shape)


def instruction_screen(shot):
    frame = sampled_frame(shot)
    return [(any(frame) and not coloured(frame), "the instruction screen: grey text on black")]


def case_screenshot_key(desktop, launcher):
    name = os.path.basename(launcher)
    menu = window_title(name)
    program = Program(launcher, ["--window", "960x720"], desktop.environment())
    saved = None
    try:
        window = find_window(desktop.display, name)
        screen_holds(desktop.display, window, 960, 720, instruction_screen, timeout=START_WAIT)
        title = title_of(desktop.display, window)
        check(title == menu, "the title is the menu's name %r (got %r)" % (menu, title))
        xdotool(desktop.display, "key", "--window", window, "F12")
        pressed = time.monotonic()
        saved = program.saved()
        check(re.fullmatch(r"C:\\users\\[^\\]+\\Pictures\\%s-\d{4}\.png" % re.escape(name), saved, re.IGNORECASE),
              "F12 saved into the user's Pictures folder, numbered (%s)" % saved)
        noted = "%s - saved %s" % (menu, saved.rsplit("\\", 1)[1])
        until(lambda: title_of(desktop.display, window) == noted, "the title says %r" % noted)
        until(lambda: title_of(desktop.display, window) == menu, "the title is its own again")
        shown = time.monotonic() - pressed
        check(1.9 <= shown, "the file's name stayed in the title about two seconds (%.2f s)" % shown)
        width, height, across, down, unit = png_shape(windows_to_unix(saved))
        check((width, height) == (720, 400), "the instruction screen's 720 x 400 pixels (got %s x %s)" % (width, height))
        check((across, down, unit) == (27, 20, 0), "each 20 wide to 27 tall: pHYs 27 across, 20 down, no unit (got %s)"
              % ((across, down, unit),))
        xdotool(desktop.display, "key", "--window", window, "Return")
        screen_holds(desktop.display, window, 960, 720,
                     lambda shot: [(coloured(sampled_frame(shot)), "ENTER starts the animation")], timeout=WAIT)
        xdotool(desktop.display, "key", "--window", window, "Escape")
        check(program.exit_code() == 0, "ESC: exit code 0")
        check(not [line for line in program.rest_of_stderr() if "saved" in line], "no other file saved")
    finally:
        program.stop()
        if saved and os.path.exists(windows_to_unix(saved)):
            os.remove(windows_to_unix(saved))


def case_fit(desktop, launcher):
    program = Program(launcher, ["--window", "4000x3000"], desktop.environment())
    try:
        program.say("text ready", START_WAIT)
        said = program.line(program.process.stderr, r".+", "a line on standard error").group(0)
        match = re.fullmatch(r"window_probe: a 4000 x 3000 window does not fit the desktop's 1920 x 1080: "
                             r"(\d+) x (\d+) instead", said)
        check(match, "one line says it was made to fit: %r" % said)
        width, height = int(match.group(1)), int(match.group(2))
        check(abs(width * 3 - height * 4) <= 4, "in the shape asked, 4:3 (%d x %d)" % (width, height))
        check(height < 1080, "lower than the desktop, so the title bar fits above it (%d)" % height)
        window = find_window(desktop.display, "window_probe")
        screen_holds(desktop.display, window, width, height, text_in(width, height), timeout=WAIT)
        corner = upper_left(desktop, window)
        check(corner[0] >= 0 and corner[1] > 0 and corner[0] + width <= 1920 and corner[1] + height <= 1080,
              "all of it on the screen, with room above it for the title bar (%d x %d at %s)" % (width, height, corner))
        g_and_escape(desktop, program)
        check(program.rest_of_stderr() == [], "nothing else on standard error")
    finally:
        program.stop()


NO_CLOCK = re.compile(r"window_probe: (\d+) PC frames, (\d+) pictures sent \(no display clock to say which were "
                      r"shown\); a picture every ([\d.]+) ms \(median\), ([\d.]+) ms \(99th percentile\)")


def case_vsync(desktop, launcher):
    said = animation_stderr(desktop, launcher, ["--vsync", "--stats"])
    check(said[:1] == ["window_probe: --vsync: no display clock on Windows; pictures go at once"],
          "one line says the pictures go at once (%r)" % said[:1])
    found = [match for match in map(NO_CLOCK.fullmatch, said[1:]) if match]
    check(len(found) == 1 and len(said) == 2, "and one line of statistics (%r)" % said[1:])
    frames, sent, median, p99 = (float(value) for value in found[0].groups())
    print("frames %d, pictures %d, median %.2f ms, 99th percentile %.2f ms" % (frames, sent, median, p99))
    # Timing on two loaded cores is no measure of speed (the intervals are
    # printed above): what holds there is that the animation's frames were
    # counted and that no picture went out but a new frame's.
    check(frames >= REFRESH_RATE, "the frames of seconds of the animation are counted (%d)" % frames)
    check(0 < sent <= frames, "a picture sent for a new frame only (%d for %d frames)" % (sent, frames))


CASES = {
    "light-start": ("bare", "1600x1200", case_light_start),
    "minimised": ("openbox", "1600x1200", case_minimised),
    "screenshot-key": ("bare", "1600x1200", case_screenshot_key),
    "fit": ("bare", "1920x1080", case_fit),
    "vsync": ("bare", "1600x1200", case_vsync),
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    case, launcher = sys.argv[1:]
    manager, size, steer = CASES[case]
    return on_desktop(size, manager, steer, launcher)


if __name__ == "__main__":
    sys.exit(main())
