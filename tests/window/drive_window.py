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
    sigint        SIGINT while the program waits for a key -> 255
    ctrl-break    Ctrl+Pause typed in the window -> 255
    no-display    no DISPLAY (and no SDL_VIDEODRIVER) -> one line on stderr, exit 1
    bad-display   DISPLAY naming no server -> the same

Each case starts its own Xvfb on a free display (-displayfd), so cases may run
in parallel. Exit 0 when every check holds, 1 otherwise, 77 (skipped) when
Xvfb is not installed. Needs xdotool, xwd and ImageMagick's convert.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

SKIPPED = 77
WINDOW_TITLE = "window_probe"
WINDOW_960 = ("--window", "960x720")  # the size the screenshots' checks are written for

# DAC entries 1..8 of the probe, 6-bit values, shown as (v << 2) | (v >> 4).
BLOCK_DAC = [(63, 0, 0), (0, 63, 0), (0, 0, 63), (63, 63, 63), (63, 63, 0), (0, 63, 63), (63, 0, 63), (21, 42, 32)]
BLOCK_COLOURS = [tuple(v << 2 | v >> 4 for v in rgb) for rgb in BLOCK_DAC]
TEXT_GREY = (0xAA, 0xAA, 0xAA)
BLACK = (0, 0, 0)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message)


class Xvfb:
    """An X server of our own on the first free display number."""

    def __init__(self, size="1600x1200"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                self.stop()
                raise Failure("Xvfb did not tell its display number")
            chunk = os.read(read_end, 16)
            if not chunk:
                self.stop()
                raise Failure("Xvfb ended before it was ready")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Probe:
    """window_probe running on `environment`, its standard output read line by line."""

    def __init__(self, path, environment, arguments=()):
        self.process = subprocess.Popen([path, *arguments], env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pending = b""

    def line(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.process.stdout], [], [], remaining)[0]:
                raise Failure("no output from the probe within %.0f s" % timeout)
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise Failure("the probe ended early (exit code %s): %s" % (self.process.wait(), self.stderr()))
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def expect(self, wanted, timeout=10.0):
        got = self.line(timeout)
        check(got == wanted, "the probe says %r (got %r)" % (wanted, got))

    def codes(self, count, timeout=10.0):
        codes = []
        for _ in range(count):
            got = self.line(timeout)
            match = re.fullmatch(r"key (\d+)", got)
            if match is None:
                raise Failure("expected a key line, got %r" % got)
            codes.append(int(match.group(1)))
        return codes

    def codes_until(self, last, timeout=10.0):
        """The codes read up to and without `last`."""
        codes = []
        while True:
            code = self.codes(1, timeout)[0]
            if code == last:
                return codes
            codes.append(code)

    def exit_code(self, timeout=10.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the probe did not end within %.0f s" % timeout)

    def stderr(self):
        if self.process.poll() is None:
            return ""
        return self.process.stderr.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def xdotool(display, *arguments, timeout=10):
    result = subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=display),
                            capture_output=True, timeout=timeout, text=True)
    if result.returncode != 0:
        raise Failure("xdotool %s failed: %s" % (" ".join(arguments), result.stderr.strip()))
    return result.stdout


def find_window(display, title=WINDOW_TITLE):
    found = xdotool(display, "search", "--sync", "--onlyvisible", "--name", "^%s$" % title).split()
    check(len(found) == 1, "one window titled %s (found %s)" % (title, found))
    window = found[0]
    xdotool(display, "windowfocus", "--sync", window)
    return window


class Shot:
    """A screenshot of one window as RGB rows."""

    def __init__(self, display, window):
        dump = subprocess.run(["xwd", "-silent", "-id", window, "-display", display],
                              capture_output=True, timeout=10, check=True).stdout
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=dump, capture_output=True,
                             timeout=20, check=True).stdout
        # P6, width, height, maximum value, each after blanks and # comments
        # (convert writes the window's name as one), then one blank and the pixels.
        header = re.match(rb"P6(?:(?:\s|#[^\n]*\n)+(\d+)){3}\s", ppm)
        fields = re.findall(rb"(?:\s|#[^\n]*\n)+(\d+)", ppm[2:header.end()]) if header else []
        if len(fields) != 3 or fields[2] != b"255":
            raise Failure("convert gave no 8-bit PPM")
        self.width, self.height = int(fields[0]), int(fields[1])
        self.pixels = ppm[header.end():]

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])


def near(colour, wanted, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def screen_holds(display, window, width, height, checks, timeout=5.0):
    """Screenshots until the window is width x height and every check holds; the last shot.

    `checks(shot)` gives (holds, message) pairs. The window draws its new size
    or screen at its next refresh, which on a loaded machine may take a while:
    so the screen is looked at again until the deadline, and only then judged.
    """
    deadline = time.monotonic() + timeout
    while True:
        time.sleep(0.1)
        shot = Shot(display, window)
        results = [((shot.width, shot.height) == (width, height),
                    "the window is %d x %d (got %d x %d)" % (width, height, shot.width, shot.height))]
        if results[0][0]:
            results += checks(shot)
        if all(holds for holds, _ in results) or time.monotonic() > deadline:
            for holds, message in results:
                check(holds, message)
            return shot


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
TEXT_KEYS = [("Return", [13]), ("space", [32]), ("q", [113]), ("Q", [81]), ("Next", [0, 81]),
             ("F1", [0, 59]), ("Home", [0, 71]), ("BackSpace", [8]), ("Tab", [9]), ("KP_Enter", [13]),
             ("ctrl+c", [3]), ("ntilde", [0xA4]), ("aacute", [0xA0]),
             ("EuroSign udiaeresis", [0x81])]  # the PC has no euro sign: only u with diaeresis arrives


def case_keys(display, probe):
    probe.expect("text ready")
    window = find_window(display)
    for keys, codes in TEXT_KEYS:
        xdotool(display, "key", *keys.split())
        check(probe.codes(len(codes)) == codes, "%s gives %s" % (keys, codes))
    screen_holds(display, window, 960, 720, text_screen_checks)

    # Held down, a key repeats at the X server's rate (after 660 ms, 25 a second).
    for key, codes in (("Right", [0, 77]), ("a", [97])):
        xdotool(display, "keydown", key)
        time.sleep(1.2)
        xdotool(display, "keyup", key, "key", "period")
        got = probe.codes_until(46)
        repeats = len(got) // len(codes)
        check(repeats >= 3 and got == codes * repeats,
              "%s held down repeats %s (%d times: %s)" % (key, codes, repeats, got[:8]))

    xdotool(display, "key", "g")
    check(probe.codes(1) == [103], "g gives 103")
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
    xdotool(display, "key", "alt+Return", "x")
    check(probe.codes(1) == [120], "after Alt+Enter, x gives 120 during the animation")
    xdotool(display, "key", "Escape")
    check(probe.codes(1) == [27], "Escape gives 27")
    code = probe.exit_code()
    check(code == 0, "exit code 0 after ESC (got %d)" % code)


def to_graphics(display, probe):
    probe.expect("text ready")
    window = find_window(display)
    xdotool(display, "key", "g")
    check(probe.codes(1) == [103], "g gives 103")
    probe.expect("graphics ready")
    time.sleep(0.2)  # well into the animation
    return window


def expect_break(probe, requested):
    """The break requested at monotonic time `requested` ends the program with 255 within a second."""
    code = probe.exit_code()
    elapsed = time.monotonic() - requested
    check(code == 255, "exit code 255 after the break (got %d)" % code)
    check(elapsed < 1.0, "the program ended %.0f ms after the break request (under a second)" % (elapsed * 1000))


def case_close(display, probe, close_window, graphics):
    if graphics:
        window = to_graphics(display, probe)
    else:
        probe.expect("text ready")
        window = find_window(display)
    requested = time.monotonic()
    subprocess.run([close_window, window], env=dict(os.environ, DISPLAY=display), check=True, timeout=10)
    expect_break(probe, requested)


def case_signal(display, probe, number, graphics):
    if graphics:
        to_graphics(display, probe)
    else:
        probe.expect("text ready")
        find_window(display)
    requested = time.monotonic()
    probe.process.send_signal(number)
    expect_break(probe, requested)


def case_ctrl_break(display, probe):
    probe.expect("text ready")
    find_window(display)
    requested = time.monotonic()
    xdotool(display, "key", "ctrl+Pause")
    expect_break(probe, requested)


def without_display():
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"):
        environment.pop(name, None)
    return environment


def case_no_display(probe_path, environment):
    result = subprocess.run([probe_path], env=environment, stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    print("stderr: %r" % result.stderr)
    check(result.returncode == 1, "exit code 1 without a display (got %d)" % result.returncode)
    check(result.stdout == b"", "nothing on standard output")
    check(re.fullmatch(rb"window_probe: cannot open a window: [^\n]+\n", result.stderr) is not None,
          "exactly one line on standard error naming the reason")
    return result.stderr.decode()


def free_display_number():
    number = 90
    while os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
        number += 1
    return number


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
            environment["DISPLAY"] = ":%d" % free_display_number()
            reason = case_no_display(probe_path, environment)
            check(environment["DISPLAY"] in reason, "the reason names the display")
            return 0
    except Failure as failure:
        print("FAILED:", failure)
        return 1

    cases = {
        "keys": case_keys,
        "close-text": lambda display, probe: case_close(display, probe, close_window, graphics=False),
        "close-graphics": lambda display, probe: case_close(display, probe, close_window, graphics=True),
        "sigterm": lambda display, probe: case_signal(display, probe, signal.SIGTERM, graphics=True),
        "sigint": lambda display, probe: case_signal(display, probe, signal.SIGINT, graphics=False),
        "ctrl-break": case_ctrl_break,
    }
    if case not in cases:
        print("no case %r" % case, file=sys.stderr)
        return 2
    return in_a_window(probe_path, cases[case], WINDOW_960)


def in_a_window(path, steer, arguments=()):
    """Runs `path` on an Xvfb of its own and `steer(display, probe)` beside it.

    Gives the exit status for the case: 0 when every check held, 1 when one
    failed (with the program's standard error shown), SKIPPED without Xvfb.
    """
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed (Debian package xvfb): skipped")
        return SKIPPED
    server = Xvfb()
    environment = dict(os.environ, DISPLAY=server.display)
    for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        environment.pop(name, None)
    probe = Probe(path, environment, arguments)
    try:
        steer(server.display, probe)
        return 0
    except (Failure, subprocess.SubprocessError) as failure:
        print("FAILED:", failure)
        probe.stop()
        print("standard error:", probe.stderr())
        return 1
    finally:
        probe.stop()
        server.stop()

if __name__ == "__main__":
    sys.exit(main())
