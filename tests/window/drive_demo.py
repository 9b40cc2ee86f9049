#!/usr/bin/env python3
"""drive_demo.py - a demo's own executable in a real window under Xvfb.

    drive_demo.py PROGRAM CAPTURE

PROGRAM is the path of distance_demo or flat_demo, CAPTURE that of the
capture tool, which tells what the headless machine shows for the same run.
Checked, at 960 x 720: the window carries the program's name; its text screen
has glyphs exactly in the cells where the instruction screen has characters;
after ENTER the window shows, pixel for pixel, one of the frames the headless
machine draws at the start of the animation; ESC ends the program with exit
code 0 and nothing written. Exit 0 when every check holds, 1 otherwise, 77
(skipped) when Xvfb is not installed. Needs xdotool, xwd and ImageMagick.
"""
import glob
import os
import subprocess
import sys
import tempfile
import time

from drive_window import BLACK, WINDOW_960, check, find_window, in_a_window, screen_holds, xdotool

WIDTH, HEIGHT = 960, 720
COLUMNS, ROWS = 80, 25
FRAMES = 140  # the first two seconds of the animation, searched for the window's frame


def expected_text(capture, name, folder):
    path = os.path.join(folder, "screen.txt")
    subprocess.run([capture, name, "--text", path], check=True, timeout=30)
    with open(path, encoding="utf-8") as screen:
        lines = screen.read().split("\n")[:ROWS]
    return [line.ljust(COLUMNS) for line in lines]


def expected_frames(capture, name, folder):
    """The first FRAMES frames of the headless run as RGB bytes, 320 x 200 each."""
    subprocess.run([capture, name, "--frames", "0-%d" % (FRAMES - 1), "--png", folder], check=True, timeout=60)
    files = sorted(glob.glob(os.path.join(folder, "frame-*.png")))
    check(len(files) == FRAMES, "capture wrote %d frames" % FRAMES)
    rgb = subprocess.run(["convert", *files, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                         timeout=120).stdout
    size = 320 * 200 * 3
    return [rgb[i * size:(i + 1) * size] for i in range(FRAMES)]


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


def run(display, program, name, capture, folder):
    text = expected_text(capture, name, folder)
    frames = expected_frames(capture, name, folder)
    window = find_window(display, name)
    screen_holds(display, window, WIDTH, HEIGHT, cell_checks(text))

    xdotool(display, "key", "Return")
    time.sleep(0.4)  # well into the first two seconds of the animation
    shot = screen_holds(display, window, WIDTH, HEIGHT,
                        lambda shot: [(shot.at(0, 0) == BLACK, "the page's corner is black")])
    shown = sampled_frame(shot)
    matches = [number for number in range(FRAMES) if frames[number] == shown]
    if len(matches) != 1:
        closest = max(frames, key=lambda frame: equal_pixels(shown, frame))
        print("closest frame: %d of 64000 pixels equal" % equal_pixels(shown, closest))
    check(len(matches) == 1, "the window shows, pixel for pixel, exactly one of the headless run's first %d frames"
          " (frame %s)" % (FRAMES, matches))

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
    return in_a_window(program_path, steer, WINDOW_960)

if __name__ == "__main__":
    sys.exit(main())
