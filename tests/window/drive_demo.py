#!/usr/bin/env python3
"""drive_demo.py - a demo's own executable in a real window under Xvfb.

    drive_demo.py PROGRAM CAPTURE

PROGRAM is the path of distance_demo or flat_demo, CAPTURE that of the
capture tool, which tells what the headless machine shows for the same run.
Checked, at 960 x 720: the window carries the program's name; its text screen
has glyphs exactly in the cells where the instruction screen has characters;
after ENTER the window shows, pixel for pixel, one of the frames the headless
machine draws in the time from ENTER to the screenshot; ESC ends the program
with exit code 0 and nothing written. Exit 0 when every check holds, 1
otherwise. Needs what window_harness.py needs, and ImageMagick's convert.
"""
import glob
import math
import os
import subprocess
import sys
import tempfile
import time

from drive_window import WINDOW_960
from window_harness import (EVENT_TIMEOUT, TOOLS, Failure, check, find_window, in_a_window, screen_holds,
                            shot_when_viewable, wait_until, xdotool)

WIDTH, HEIGHT = 960, 720
COLUMNS, ROWS = 80, 25
REFRESH_RATE = 31469 / 449  # refreshes a second: one frame each
MOST_FRAMES = 2000  # a screenshot later than this after ENTER tells nothing about the first frames


def expected_text(capture, name, folder):
    path = os.path.join(folder, "screen.txt")
    subprocess.run([capture, name, "--text", path], check=True, timeout=EVENT_TIMEOUT)
    with open(path, encoding="utf-8") as screen:
        lines = screen.read().split("\n")[:ROWS]
    return [line.ljust(COLUMNS) for line in lines]


def expected_frames(capture, name, folder, count):
    """The first `count` frames of the headless run as RGB bytes, 320 x 200 each."""
    frames = os.path.join(folder, "frames-%d" % count)
    subprocess.run([capture, name, "--frames", "0-%d" % (count - 1), "--png", frames], check=True,
                   timeout=EVENT_TIMEOUT)
    files = sorted(glob.glob(os.path.join(frames, "frame-*.png")))
    check(len(files) == count, "capture wrote %d frames" % count)
    rgb = subprocess.run(["convert", *files, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                         timeout=4 * EVENT_TIMEOUT).stdout
    size = 320 * 200 * 3
    return [rgb[i * size:(i + 1) * size] for i in range(count)]


def lit(colour):
    return max(colour) > 0x50


def cell_checks(text):
    """Glyph pixels in every cell that holds a character, none in a blank one.

    A cell is 12 x 28.8 window pixels; its outer pixels may take a neighbour's
    blend, so only its inside is looked at. The cursor blinks in column 0 of
    the row below the last line written, which is left out.
    """
    last = max(row for row, line in enumerate(text) if line.strip())

    def checks(shot):
        wrong = []
        for row, line in enumerate(text):
            top, bottom = round(row * HEIGHT / ROWS) + 2, round((row + 1) * HEIGHT / ROWS) - 2
            for column, character in enumerate(line):
                if (row, column) == (last + 1, 0):
                    continue
                left = column * 12
                pixels = [shot.at(x, y) for y in range(top, bottom) for x in range(left + 1, left + 11)]
                glyph = sum(1 for colour in pixels if lit(colour))
                if (character != " ") != (glyph > 0):
                    wrong.append((row, column, character, glyph))
        return [(not wrong, "glyphs exactly in the text's cells (wrong: %s)" % wrong[:6])]
    return checks


def sampled_frame(shot):
    """The 320 x 200 picture under the window: the centre of each shown pixel (3 x 3.6)."""
    rows = []
    for y in range(200):
        sy = int((y + 0.5) * HEIGHT / 200)
        rows.append(b"".join(bytes(shot.at(int((x + 0.5) * 3), sy)) for x in range(320)))
    return b"".join(rows)


def equal_pixels(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] == b[i:i + 3])


def coloured(frame):
    """True when a pixel is not grey: the text screen is grey on black, with grey blends between."""
    return any(frame[i] != frame[i + 1] or frame[i + 1] != frame[i + 2] for i in range(0, len(frame), 3))


def run(display, program, name, capture, folder):
    text = expected_text(capture, name, folder)
    window = find_window(display, name)
    screen_holds(display, window, WIDTH, HEIGHT, cell_checks(text))

    # The frame on the screen is one of those shown between ENTER and the end
    # of the screenshot: a number of frames known only once the shot is taken.
    entered = time.monotonic()
    xdotool(display, "key", "Return")

    def animation():
        shot = shot_when_viewable(display, window)
        if shot is None or (shot.width, shot.height) != (WIDTH, HEIGHT):
            return None
        shown = sampled_frame(shot)
        return shown if coloured(shown) else None
    shown = wait_until(animation, "the window showing the animation after ENTER")
    count = math.ceil((time.monotonic() - entered) * REFRESH_RATE) + 2
    if count > MOST_FRAMES:
        raise Failure("the screenshot came %.0f s after ENTER, too late to tell the frame" % (count / REFRESH_RATE))
    frames = expected_frames(capture, name, folder, count)
    matches = [number for number in range(count) if frames[number] == shown]
    if not matches:
        closest = max(frames, key=lambda frame: equal_pixels(shown, frame))
        print("closest frame: %d of 64000 pixels equal" % equal_pixels(shown, closest))
    check(matches, "the window shows, pixel for pixel, one of the headless run's first %d frames (frame %s)"
          % (count, matches))

    xdotool(display, "key", "Escape")
    code = program.exit_code()
    check(code == 0, "exit code 0 after ESC (got %d)" % code)
    check(program.process.stdout.read() == b"", "nothing on standard output")
    errors = program.stderr()
    check(errors == "", "nothing on standard error (got %r)" % errors)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program_path, capture = sys.argv[1:]
    name = os.path.basename(program_path)

    def steer(display, program):
        with tempfile.TemporaryDirectory() as folder:
            run(display, program, name, capture, folder)
    return in_a_window(program_path, steer, arguments=WINDOW_960, tools=dict(TOOLS, convert="imagemagick"))


if __name__ == "__main__":
    sys.exit(main())
