#!/usr/bin/env python3
"""drive_desktop.py - the desktop window as a user's desktop meets it, under Xvfb.

    drive_desktop.py CASE --probe P [--program P]

CASE is one of
    light-start     left to choose its way of scaling on a server without a GPU,
                    the window keeps no GL library and no more threads than one
                    held to the CPU's path
    minimised       openbox iconifies the window: it presents no picture until it
                    is shown again, and then at once the whole of it
    covered         another window covers it whole (no window manager): the same
    screenshot-key  on openbox as Debian sets it up (Print Screen runs scrot), F12
                    saves the screen, the key never reaching the program, and the
                    window's title (the desktop entry's name) names the file for
                    two seconds
    fit             on a 1920 x 1080 desktop, --window 4000x3000 opens 1440 x 1080, all of
                    it on the screen, saying so in one line; window managers are told
                    it gets no smaller than 320 x 240
    vsync           on Xvfb's 60 Hz display clock, --stats with and without --vsync: with
                    it every refresh shows the newest frame the PC finished before it
                    (one in seven left out at the PC's steady pace), a picture every
                    16.7 ms; without it a picture every 14.3 ms
    changed-rows    after its first picture, each present sends only the window
                    rows the changed picture rows reach (the cursor's in text, the
                    moving bar's in graphics), and the window still shows all of it

Exit 0 when every check holds, 1 otherwise. Each case runs on an Xvfb of its
own. Needs Xvfb, xdotool, xprop, xwd, xlogo, ImageMagick and openbox.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

from drive_screen import (START_WAIT, WAIT, Program, animation_stderr, blocks_in, escape, g_and_escape, minimise,
                          on_desktop, probe_graphics, restore, text_in, to_graphics, until, upper_left, xprop)
from window_harness import check, find_window, screen_holds, xdotool

GL_LIBRARIES = ("libGL", "libEGL", "libGLX", "_dri.so", "libgallium", "libOpenGL")
# The span a hidden window is watched, and the time it is given to learn that
# it is hidden: generous bounds for an event that arrives within milliseconds.
WATCHED = 3.0
LEARNING = 1.0


def read_log(path):
    with open(path) as lines:
        header = lines.readline().strip()
        return header, [[int(field) for field in line.split()] for line in lines if line.strip()]


def mapped_gl(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return sorted({line.split()[-1] for line in maps if any(name in line for name in GL_LIBRARIES)})


def threads(pid):
    with open("/proc/%d/status" % pid) as status:
        return next(int(line.split()[1]) for line in status if line.startswith("Threads:"))


def case_light_start(desktop, options):
    seen = {}
    for scaler in (None, "cpu"):
        extra = {"DEMOS_SCALER": scaler} if scaler else {}
        program = Program(options.probe, ["--window", "960x720"], desktop.environment(**extra))
        try:
            program.say("text ready", START_WAIT)
            find_window(desktop.display, "window_probe")
            seen[scaler] = (mapped_gl(program.process.pid), threads(program.process.pid))
            to_graphics(desktop, program)
            escape(desktop, program)
        finally:
            program.stop()
    check(seen[None][0] == [], "left to choose, no GL library stays mapped (%s)" % seen[None][0])
    check(seen[None][1] == seen["cpu"][1], "and it has the threads of a start held to the CPU (%d, %d)"
          % (seen[None][1], seen["cpu"][1]))


def unseen(desktop, options, hide, show):
    log = os.path.join(desktop.home, "presents.log")
    program, window = probe_graphics(desktop, options.probe, environment=desktop.environment(DEMOS_PRESENT_LOG=log))
    try:
        state = hide(window)
        hidden = time.monotonic_ns()
        until(lambda: time.monotonic_ns() - hidden > WATCHED * 1e9, "the span watched")
        shown = time.monotonic_ns()
        show(window, state)
        # Back at once, and all of it.
        screen_holds(desktop.display, window, 960, 720, blocks_in(960, 720), timeout=WAIT)
        escape(desktop, program)
    finally:
        program.stop()
    _, records = read_log(log)
    during = [r for r in records if hidden + LEARNING * 1e9 <= r[0] <= shown]
    check(during == [], "no picture presented while nothing can be seen (%d in %.0f s)"
          % (len(during), WATCHED - LEARNING))
    after = [r for r in records if r[0] > shown]
    check(after and after[0][0] - shown < WAIT * 1e9 and after[0][5] == 720,
          "the first present after it is seen again sends the whole window (%s)" % (after[:1],))
    check(len(after) > 1 and all(b[2] > a[2] for a, b in zip(after, after[1:])),
          "and the refreshes after it are presented too (%d of them)" % len(after))


def case_minimised(desktop, options):
    unseen(desktop, options, lambda window: minimise(desktop, window),
           lambda window, before: restore(desktop, window, before))


def case_covered(desktop, options):
    def hide(window):
        cover = subprocess.Popen(["xlogo", "-geometry", "1600x1200+0+0"], env=desktop.environment(),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "xlogo"],
                                     env=desktop.environment(), capture_output=True).stdout.strip(),
              "the covering window is up")
        return cover

    def show(window, cover):
        cover.terminate()
        cover.wait()

    unseen(desktop, options, hide, show)


def case_changed_rows(desktop, options):
    log = os.path.join(desktop.home, "presents.log")
    program = Program(options.probe, ["--window", "960x720"], desktop.environment(DEMOS_PRESENT_LOG=log))
    try:
        program.say("text ready", START_WAIT)
        window = find_window(desktop.display, "window_probe")
        screen_holds(desktop.display, window, 960, 720, text_in(960, 720), timeout=WAIT)
        # The whole text is on the screen: from now on only the cursor blinks,
        # every 16 refreshes. A few of its blinks:
        text_seen = time.monotonic_ns()
        until(lambda: time.monotonic_ns() - text_seen > 1.5e9, "a few of the cursor's blinks")
        to_graphics(desktop, program)
        screen_holds(desktop.display, window, 960, 720, blocks_in(960, 720), timeout=WAIT)
        graphics_seen = time.monotonic_ns()
        until(lambda: time.monotonic_ns() - graphics_seen > 1e9, "a second of the moving bar")
        escape(desktop, program)
    finally:
        program.stop()
    _, records = read_log(log)
    text = [r for r in records if r[3] == 720]
    graphics = [r for r in records if r[3] == 320]
    check(text and text[0][5] == 720, "the first text picture sends the whole window (%s)" % text[:1])
    blinks = [r for r in text if r[0] > text_seen]
    # The cursor is in text row 2: lines 32..47 of 400, in a 720 high window
    # 1.8 window rows a line, so about 29 rows, and a blend row either side.
    check(len(blinks) >= 3 and all(r[5] <= 32 for r in blinks),
          "each blink after that sends at most 32 rows (%s)" % [r[5] for r in blinks])
    # The bar is picture rows 196..199: 4 x 3.6 window rows, and a blend row.
    moving = graphics[2:]
    check(len(moving) > 10 and all(r[5] <= 16 for r in moving),
          "each frame of the moving bar sends at most 16 rows (%s)" % sorted({r[5] for r in moving}))


def title_of(display, window):
    said = xprop(display, "-id", window, "_NET_WM_NAME")
    return said.split(" = ", 1)[1].strip().strip('"') if " = " in said else None


def case_screenshot_key(desktop, options):
    # openbox with Debian's own configuration, which gives Print Screen to scrot.
    environment = desktop.environment()
    environment.pop("HOME")
    environment["HOME"] = tempfile.mkdtemp(prefix="openbox-home-", dir=desktop.home)
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=environment, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        until(lambda: "window id" in xprop(desktop.display, "-root", "_NET_SUPPORTING_WM_CHECK"),
              "openbox announces itself on the root window")
        desktop.wait_until_windows_are_shown()
        shots = os.path.join(desktop.home, "shots")
        name = os.path.basename(options.program)
        program = Program(options.program, ["--window", "960x720"], desktop.environment(XDG_PICTURES_DIR=shots))
        try:
            window = find_window(desktop.display, name)
            title = title_of(desktop.display, window)
            with open(os.path.join(os.path.dirname(__file__), "..", "..", "packaging", name + ".desktop")) as entry:
                menu = next(line.strip()[5:] for line in entry if line.startswith("Name="))
            check(title == menu, "the title is the menu's name %r (got %r)" % (menu, title))
            # F12 first: the dialog openbox may show for Print Screen's scrot takes the focus.
            xdotool(desktop.display, "key", "F12")
            pressed = time.monotonic()
            saved = program.saved()
            check(saved == os.path.join(shots, name + "-0001.png"),
                  "F12 saved the first file (Print Screen went to the desktop): %s" % saved)
            noted = "%s - saved %s-0001.png" % (menu, name)
            until(lambda: title_of(desktop.display, window) == noted, "the title says %r" % noted)
            until(lambda: title_of(desktop.display, window) == menu, "the title is its own again")
            shown = time.monotonic() - pressed
            check(1.9 <= shown, "the file's name stayed in the title about two seconds (%.2f s)" % shown)
            xdotool(desktop.display, "key", "Print")
            # The key never reached the program: Return starts the animation, Escape ends it.
            # (openbox may have put up a dialog meanwhile saying scrot is missing.)
            xdotool(desktop.display, "windowactivate", "--sync", window)
            xdotool(desktop.display, "key", "Return")
            screen_holds(desktop.display, window, 960, 720,
                         lambda shot: [(shot.at(480, 360) != (0, 0, 0), "the animation is on")], timeout=WAIT)
            xdotool(desktop.display, "key", "Escape")
            check(program.exit_code() == 0, "exit code 0 after ESC")
            check(not [line for line in program.rest_of_stderr() if "saved" in line], "no other file saved")
            check(sorted(os.listdir(shots)) == [name + "-0001.png"], "one file in the folder")
        finally:
            program.stop()
    finally:
        manager.terminate()
        manager.wait()


def case_fit(desktop, options):
    program = Program(options.probe, ["--window", "4000x3000"], desktop.environment())
    try:
        program.say("text ready", START_WAIT)
        window = find_window(desktop.display, "window_probe")
        screen_holds(desktop.display, window, 1440, 1080, text_in(1440, 1080), timeout=WAIT)
        corner = upper_left(desktop, window)
        check(corner[0] >= 0 and corner[1] >= 0 and corner[0] + 1440 <= 1920 and corner[1] + 1080 <= 1080,
              "all of it on the screen (at %s)" % corner)
        said = program.line(program.process.stderr, r".+", "a line on standard error").group(0)
        check(said == "window_probe: a 4000 x 3000 window does not fit the desktop's 1920 x 1080: "
              "1440 x 1080 instead", "one line says so: %r" % said)
        hints = xprop(desktop.display, "-id", window, "WM_NORMAL_HINTS")
        check("program specified minimum size: 320 by 240" in hints,
              "window managers are told it gets no smaller than 320 x 240 (%r)" % hints)
        g_and_escape(desktop, program)
        check(program.rest_of_stderr() == [], "nothing else on standard error")
    finally:
        program.stop()


STATS = re.compile(r"window_probe: (\d+) PC frames, (\d+) shown, (\d+) dropped \(at most (\d+) in a row\), "
                   r"(\d+) repeated, over (\d+) display refreshes; a picture every ([\d.]+) ms \(median\), "
                   r"([\d.]+) ms \(99th percentile\); as the PC finished them, (\d+) shown, (\d+) dropped, "
                   r"(\d+) repeated")


def animation_stats(desktop, options, extra):
    said = animation_stderr(desktop, options.probe, ["--stats", *extra])
    found = [STATS.fullmatch(line) for line in said]
    found = [match for match in found if match]
    check(len(found) == 1, "one line of statistics (%r)" % said)
    names = ("frames", "shown", "dropped", "in_a_row", "repeated", "refreshes", "median", "p99", "made_shown",
             "made_dropped", "made_repeated")
    return {name: float(value) for name, value in zip(names, found[0].groups())}


def case_vsync(desktop, options):
    paced = animation_stats(desktop, options, ["--vsync"])
    print("with --vsync:", paced)
    check(paced["refreshes"] >= 150, "three seconds hold at least 150 of the display's refreshes")
    # Each blank shows the newest frame the PC had finished by then (the rule
    # of support/frame_choice.h, whose one in seven left out at 60 Hz its own
    # tests work by hand): against the frames as the PC finished them. On a
    # busy machine the PC is held up now and then and finishes two frames in
    # one refresh and none in the next; those blanks find nothing new whatever
    # the window does. Drawing at once instead would repeat and drop where the
    # presents fall against the blanks, far more than these bounds allow.
    slack = 0.05 * paced["refreshes"]
    check(paced["repeated"] <= paced["made_repeated"] + slack,
          "nearly every refresh shows a new frame where the PC had finished one (%d repeated of %d, %d of them "
          "with none new)" % (paced["repeated"], paced["refreshes"], paced["made_repeated"]))
    check(abs(paced["dropped"] - paced["made_dropped"]) <= slack,
          "the frames left out are the ones the blanks' newest whole frame leaves out (%d of %d, the PC's own "
          "times %d)" % (paced["dropped"], paced["frames"], paced["made_dropped"]))
    check(15.7 <= paced["median"] <= 17.7, "a picture every 16.7 ms, the display's refresh (%.2f)" % paced["median"])
    at_once = animation_stats(desktop, options, [])
    print("without:", at_once)
    check(13.3 <= at_once["median"] <= 15.3, "without it, a picture every 14.3 ms, the adapter's refresh (%.2f)"
          % at_once["median"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case")
    parser.add_argument("--probe")
    parser.add_argument("--program")
    options = parser.parse_args()
    cases = {
        "fit": ("bare", case_fit),
        "light-start": ("bare", case_light_start),
        "minimised": ("openbox", case_minimised),
        "covered": ("bare", case_covered),
        "changed-rows": ("bare", case_changed_rows),
        "vsync": ("bare", case_vsync),
        "screenshot-key": ("bare", case_screenshot_key),
    }
    if options.case not in cases:
        print("no case %r" % options.case, file=sys.stderr)
        return 2
    manager, steer = cases[options.case]
    return on_desktop("1920x1080" if options.case == "fit" else "1600x1200", manager, steer, options)


if __name__ == "__main__":
    sys.exit(main())
