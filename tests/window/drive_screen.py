#!/usr/bin/env python3
"""drive_screen.py - the desktop screen in real windows under Xvfb, with and without a window manager.

    drive_screen.py CASE [options]

CASE is one of
    opening DESKTOP   --program P [--manager openbox]: on a desktop of DESKTOP (1920x1080,
                      2560x1440, 1366x768) the window opens at the size worked out for it, and
                      its instruction screen is as crisp and true as the goals ask,
                      measured against the adapter's own 720 x 400 picture (Print Screen)
    scalers           --probe P: the renderer's and the CPU's pictures agree within one
                      level in both modes at several sizes; whole multiples are exact;
                      left to itself under Xvfb (Mesa's software GL) the window takes
                      the CPU's path
    no-render-targets  --probe P: held to the renderer on a GL without render targets
                      (SDL's GL renderer told GL_EXT_framebuffer_object is missing), the
                      window says so in one line with SDL's reason and shows the picture
                      enlarged nearest neighbour at sizes that are no whole multiple
    fullscreen WM     --probe P [--scaler renderer|cpu]: Alt+Enter to full screen and
                      back, twice, on a 1920 x 1080 desktop with WM "bare" (none) or
                      "openbox": the picture fills the real window at every step, the
                      earlier size comes back, keys still arrive
    fullscreen-start WM  --probe P: --fullscreen opens full screen, Alt+Enter gives
                      the --window size
    icon              --program P --icons DIR: _NET_WM_ICON holds the window sizes,
                      each the very pixels of DIR/P-N.png; every icon file is there
    print-screen      --probe P: files in the XDG pictures folder, numbered, never
                      replacing one, text and graphics pictures as the adapter has them;
                      a folder that cannot be made gives one line and the run goes on
    print-screen-frame  --program P --capture C: in the animation, the file is byte
                      for byte one of capture's frames
    pause             --program P --capture C: Pause holds the animation (Print Screen
                      answers, and saves the same frame for over a second), ENTER ends
                      the hold and is thrown away (every frame after it is still one of
                      capture's without keys), Ctrl+Break ends a second hold: 255
    options           --version V --executable P ...: --help and -h, --version and bad
                      command lines, with no display at all

Exit 0 when every check holds, 1 otherwise (with what was missing, such as
openbox, named). Each case runs on an Xvfb of its own (-displayfd). Needs Xvfb,
xdotool, xprop, xwd and ImageMagick.
"""
import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import picture_measure
from drive_window import BLOCK_COLOURS, TEXT_GREY
from window_harness import BLACK, Failure, Xvfb, check, find_window, near, screen_holds, xdotool

FULL_HD = "1920x1080"
WAIT = 20.0  # seconds: the bound of every wait for an event
# The program's first words come after SDL has set up its window and, on the
# renderer's path, Mesa its software GL: slow on a loaded machine with a cold
# shader cache (each case has a home of its own).
START_WAIT = 60.0


def threads_of(pid):
    """Each thread of a process: its name, the kernel function it sleeps in and its system call, for a report."""
    states = []
    try:
        for task in sorted(os.listdir("/proc/%d/task" % pid)):
            fields = []
            for name in ("comm", "wchan", "syscall"):
                try:
                    with open("/proc/%d/task/%s/%s" % (pid, task, name)) as entry:
                        fields.append(entry.read().split(" ")[0].strip())
                except OSError:
                    fields.append("?")
            states.append("/".join(fields))
    except OSError:
        return "gone"
    return ", ".join(states)


class Program:
    """A program under test, its standard output and error read line by line as they come."""

    def __init__(self, path, arguments, environment, cwd=None):
        self.process = subprocess.Popen([path, *arguments], env=environment, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pending = {self.process.stdout.fileno(): b"", self.process.stderr.fileno(): b""}
        self.lines = {self.process.stdout.fileno(): [], self.process.stderr.fileno(): []}

    def _read(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        ready = select.select(list(self.pending), [], [], remaining)[0]
        for stream in ready:
            chunk = os.read(stream, 4096)
            if not chunk:
                del self.pending[stream]
                continue
            self.pending[stream] += chunk
            *complete, self.pending[stream] = self.pending[stream].split(b"\n")
            # A Windows program's lines end in CR LF.
            self.lines[stream] += [line.decode(errors="replace").removesuffix("\r") for line in complete]
        return bool(self.pending)

    def line(self, stream, pattern, what, wait=WAIT):
        """The first unread line of `stream` matching `pattern`, waiting for it; lines before it are dropped."""
        fileno = stream.fileno()
        deadline = time.monotonic() + wait
        while True:
            while self.lines[fileno]:
                line = self.lines[fileno].pop(0)
                match = re.fullmatch(pattern, line)
                if match:
                    return match
                print("(skipped: %r)" % line)
            if not self._read(deadline):
                errors = self.lines[self.process.stderr.fileno()]
                raise Failure("no %s within %.0f s (exit code %s; standard error: %r; threads: %s)"
                              % (what, wait, self.process.poll(), errors[-10:], threads_of(self.process.pid)))

    def say(self, wanted, wait=WAIT):
        self.line(self.process.stdout, re.escape(wanted), "%r from the program" % wanted, wait)

    def key_code(self):
        return int(self.line(self.process.stdout, r"key (\d+)", "key line").group(1))

    def saved(self):
        """The path Print Screen reports on standard error."""
        name = os.path.basename(self.process.args[0])
        return self.line(self.process.stderr, re.escape(name) + r": screen saved to (.+)", "saved line").group(1)

    def complaint(self):
        name = os.path.basename(self.process.args[0])
        return self.line(self.process.stderr, re.escape(name) + r": cannot save the screen: .+", "complaint").group(0)

    def exit_code(self):
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %.0f s" % WAIT)

    def rest_of_stderr(self):
        """Every line of standard error not read yet, once the program has ended."""
        deadline = time.monotonic() + WAIT
        while self._read(deadline):
            pass
        return self.lines[self.process.stderr.fileno()]

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Desktop:
    """An Xvfb of its own, bare or with openbox running on it."""

    def __init__(self, size, manager="bare"):
        for tool in ("Xvfb", "xdotool", "xprop", "xwd", "xlogo", "convert"):
            if shutil.which(tool) is None:
                raise Failure("%s is not installed (./dev test installs the Debian packages it needs)" % tool)
        if manager == "openbox" and shutil.which("openbox") is None:
            raise Failure("openbox is not installed (Debian package openbox; ./dev test installs it)")
        self.width, self.height = (int(v) for v in size.split("x"))
        self.server = Xvfb(self.width, self.height)
        self.display = self.server.display
        self.home = tempfile.mkdtemp(prefix="screen-home-")
        self.manager = None
        if manager == "openbox":
            # Its own configuration, without the default's key bindings: those
            # give Print Screen to a screenshot tool, as many desktops do.
            config = os.path.join(self.home, ".config", "openbox")
            os.makedirs(config)
            with open(os.path.join(config, "rc.xml"), "w") as rc:
                rc.write('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc"/>\n')
            self.manager_log = os.path.join(self.home, "openbox.log")
            with open(self.manager_log, "wb") as log:
                self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.environment(),
                                                stdout=log, stderr=subprocess.STDOUT)
            until(lambda: "window id" in xprop(self.display, "-root", "_NET_SUPPORTING_WM_CHECK"),
                  "openbox announces itself on the root window")
            self.wait_until_windows_are_shown()

    def environment(self, **extra):
        environment = dict(os.environ, DISPLAY=self.display, HOME=self.home, **extra)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR",
                     "DEMOS_SCALER", "DEMOS_PRESENT_LOG"):
            if name not in extra:
                environment.pop(name, None)
        return environment

    def wait_until_windows_are_shown(self):
        """Returns once openbox shows a window of another program (xlogo).

        openbox announces itself before its start-up is over, and a window
        mapped in that time may never be shown; so a window not shown within
        a few seconds is replaced by another until one is.
        """
        deadline = time.monotonic() + START_WAIT
        while time.monotonic() < deadline:
            shown = subprocess.Popen(["xlogo"], env=self.environment(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                attempt_ends = min(deadline, time.monotonic() + 5.0)
                while time.monotonic() < attempt_ends:
                    if subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^xlogo$"],
                                      env=self.environment(), capture_output=True, text=True,
                                      timeout=20).stdout.strip():
                        print("ok: openbox shows a window")
                        return
                    time.sleep(0.05)
                print("(a window mapped as openbox started was not shown: another one)")
            finally:
                shown.terminate()
                shown.wait()
        raise Failure("openbox shows no window within %.0f s" % START_WAIT)

    def manager_said(self):
        """What the window manager printed and where it waits, and the windows there are, for a failure's report."""
        if self.manager is None:
            return ""
        with open(self.manager_log, errors="replace") as log:
            said = log.read()[-2000:]
        tree = subprocess.run(["xwininfo", "-display", self.display, "-root", "-tree"], capture_output=True,
                              text=True, timeout=20).stdout
        return "%s\n(openbox %s; its threads: %s)\n%s" % (said, "running" if self.manager.poll() is None
                                                           else "ended with %s" % self.manager.poll(),
                                                           threads_of(self.manager.pid), tree[-4000:])

    def stop(self):
        if self.manager is not None and self.manager.poll() is None:
            self.manager.terminate()
            self.manager.wait()
        self.server.stop()
        shutil.rmtree(self.home, ignore_errors=True)


def xprop(display, *arguments):
    result = subprocess.run(["xprop", "-display", display, *arguments], capture_output=True, text=True, timeout=20)
    return result.stdout


def until(condition, what):
    """Waits for `condition()` to hold, looking every 50 ms, at most WAIT seconds."""
    deadline = time.monotonic() + WAIT
    while not condition():
        if time.monotonic() > deadline:
            raise Failure("%s: not within %.0f s" % (what, WAIT))
        time.sleep(0.05)
    print("ok:", what)


def to_graphics(desktop, program):
    """g: the probe reads 103 and turns to its graphics screen."""
    xdotool(desktop.display, "key", "g")
    check(program.key_code() == 103, "g gives 103")
    program.say("graphics ready")


def escape(desktop, program):
    """Escape: the probe reads 27 and ends with exit code 0."""
    xdotool(desktop.display, "key", "Escape")
    check(program.key_code() == 27 and program.exit_code() == 0, "Escape ends it with exit code 0")


def g_and_escape(desktop, program):
    """g, then Escape: the probe reads 103 and 27 and ends with exit code 0."""
    xdotool(desktop.display, "key", "g", "Escape")
    check(program.key_code() == 103 and program.key_code() == 27 and program.exit_code() == 0,
          "g, ESC, exit code 0")


def probe_graphics(desktop, probe, arguments=(), environment=None):
    """The probe at `probe` started in a 960 x 720 window, turned to graphics, its blocks shown: (program, window).

    `arguments` go after --window; `environment` is the desktop's own when not given.
    """
    program = Program(probe, ["--window", "960x720", *arguments], environment or desktop.environment())
    try:
        program.say("text ready", START_WAIT)
        window = find_window(desktop.display, "window_probe")
        to_graphics(desktop, program)
        screen_holds(desktop.display, window, 960, 720, blocks_in(960, 720), timeout=WAIT)
    except BaseException:
        program.stop()
        raise
    return program, window


def animation_stderr(desktop, probe, arguments):
    """The probe's animation three seconds long with `arguments`, ended with ESC: its standard error's lines."""
    program, _ = probe_graphics(desktop, probe, arguments)
    try:
        begun = time.monotonic()
        until(lambda: time.monotonic() - begun > 3.0, "three seconds of the animation")
        escape(desktop, program)
        return program.rest_of_stderr()
    finally:
        program.stop()


def xwininfo(desktop, window):
    return subprocess.run(["xwininfo", "-display", desktop.display, "-id", window], capture_output=True, text=True,
                          timeout=20).stdout


def upper_left(desktop, window):
    """Where the window's upper left corner is on the screen: [x, y]."""
    return [int(line.split(":")[1]) for line in xwininfo(desktop, window).splitlines()
            if line.strip().startswith(("Absolute upper-left X", "Absolute upper-left Y"))]


def placement(desktop, window):
    """Whether the window is viewable, and where xwininfo says it is."""
    info = xwininfo(desktop, window)
    return "IsViewable" in info, info.split("-geometry")[-1].strip()


def minimise(desktop, window):
    """The window iconified by openbox; gives its placement before, for restore."""
    before = placement(desktop, window)
    xdotool(desktop.display, "windowminimize", "--sync", window)
    until(lambda: "Iconic" in xprop(desktop.display, "-id", window, "WM_STATE"), "openbox iconifies it")
    return before


def restore(desktop, window, before):
    """A minimised window activated, once openbox has it back in its place."""
    xdotool(desktop.display, "windowactivate", "--sync", window)
    # openbox slides the window back from where icons go: until it is in its place.
    until(lambda: placement(desktop, window) == before, "openbox shows it again where it was (%s)" % (before,))


def geometry(desktop, window):
    fields = dict(line.split("=", 1) for line in
                  xdotool(desktop.display, "getwindowgeometry", "--shell", window).split())
    return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])


def wait_for_size(desktop, window, width, height):
    until(lambda: geometry(desktop, window)[2:] == (width, height), "the window is %d x %d" % (width, height))


def rectangle_of(width, height):
    """The 4:3 rectangle of a window, worked out from the rule: the largest, centred."""
    if width * 3 // 4 <= height:
        return 0, (height - width * 3 // 4) // 2, width, width * 3 // 4
    return (width - height * 4 // 3) // 2, 0, height * 4 // 3, height


def blocks_in(width, height):
    """The probe's eight colour blocks where the window's rectangle puts them, and black bars around."""
    left, top, w, h = rectangle_of(width, height)

    def checks(shot):
        results = []
        for index, wanted in enumerate(BLOCK_COLOURS):
            column, row = index % 4, index // 4
            # Inside each 80 x 100 block, clear of its edges and of the bar in rows 196..199.
            for fx, fy in ((0.5, 0.5), (0.15, 0.15), (0.85, 0.8)):
                x = left + int((column + fx) * w / 4)
                y = top + int((row + fy) * h / 2)
                results.append((near(shot.at(x, y), wanted),
                                "block %d at (%d, %d) is %s (got %s)" % (index + 1, x, y, wanted, shot.at(x, y))))
        bars = []
        if left > 0:
            bars += [(0, height // 2), (left - 1, 0), (width - 1, height - 1), (left + w, height // 2)]
        if top > 0:
            bars += [(width // 2, 0), (0, top - 1), (width - 1, height - 1), (width // 2, top + h)]
        for x, y in bars:
            results.append((shot.at(x, y) == BLACK, "bar at (%d, %d) is black (got %s)" % (x, y, shot.at(x, y))))
        return results
    return checks


def text_in(width, height):
    """The probe's text screen in the window's rectangle: row 1 is solid blocks, row 10 is empty."""
    left, top, w, h = rectangle_of(width, height)

    def checks(shot):
        results = []
        row_1 = top + int(24 * h / 400)  # the middle of text row 1 (lines 16..31)
        for column in (0, 40, 78):
            x = left + int((column * 9 + 4.5) * w / 720)
            results.append((near(shot.at(x, row_1), TEXT_GREY),
                            "block in row 1, column %d is grey (got %s)" % (column, shot.at(x, row_1))))
        row_10 = top + int(168 * h / 400)
        results.append((all(shot.at(x, row_10) == BLACK for x in range(left, left + w, 5)), "row 10 is black"))
        return results
    return checks


# --- the size a window opens at ---------------------------------------------

# Usable area -> window, by hand: 85 % of the desktop in steps of 360 x 270;
# and the goals for its instruction screen.
OPENING = {
    "1920x1080": {"size": (1080, 810), "pure share": 0.40, "blended per edge": 1.0, "rmse": 3.0},
    "2560x1440": {"size": (1440, 1080), "pure share": 0.70, "blended per edge": 1.0, "rmse": 3.0},
    "1366x768": {"size": (720, 540), "pure share": 0.40, "blended per edge": None, "rmse": 3.0},
}


def case_opening(desktop, options):
    goal = OPENING[options.desktop]
    width, height = goal["size"]
    shots = os.path.join(desktop.home, "shots")
    program = Program(options.program, [], desktop.environment(XDG_PICTURES_DIR=shots))
    try:
        window = find_window(desktop.display, os.path.basename(options.program))
        lit = lambda shot: [(any(picture_measure.FOREGROUND == shot.pixels[i]
                                 for i in range(1, 3 * width * height // 8, 3)),
                             "the instruction screen's first lines are drawn")]
        screen_holds(desktop.display, window, width, height, lit, timeout=WAIT)
        # The program writes its screen a line at a time, and a loaded machine
        # may show a refresh between two lines: so the screen is measured
        # again, its Print Screen too, until it meets the goals or the bound
        # passes, and only then judged.
        path = os.path.join(desktop.home, "window.png")
        deadline = time.monotonic() + WAIT
        while True:
            xdotool(desktop.display, "key", "Print")
            native = picture_measure.read_rgb(program.saved())
            subprocess.run("xwd -silent -id %s -display %s | convert xwd:- %s" % (window, desktop.display, path),
                           shell=True, check=True, timeout=WAIT)
            shot = picture_measure.read_rgb(path)
            spread = picture_measure.edge_spread(shot)
            rmse = picture_measure.area_rmse(native, shot)
            # A screen still empty has no edges and no lit pixels: no figures (None) for those.
            blended, pure = spread["blended per edge"], spread["pure share"]
            print("measured at %d x %d: %d edges, %s blended pixels an edge, %s of the lit pixels pure grey, "
                  "rmse %.3f" % (width, height, spread["edges"], blended, pure, rmse))
            results = [
                (native[:2] == (720, 400) and picture_measure.is_grey(native), "the adapter's text picture, 720 x 400"),
                (picture_measure.is_grey(shot), "the window's text is grey on black, nothing tinted"),
                (pure is not None and pure >= goal["pure share"],
                 "at least %.0f %% of the lit pixels pure grey" % (100 * goal["pure share"])),
                (goal["blended per edge"] is None or (blended is not None and blended <= goal["blended per edge"]),
                 "at most %s blended pixel an edge" % goal["blended per edge"]),
                (rmse <= goal["rmse"], "rmse at most %.1f levels from the ideal picture" % goal["rmse"]),
            ]
            if all(holds for holds, _ in results) or time.monotonic() > deadline:
                break
        for holds, message in results:
            check(holds, message)
        xdotool(desktop.display, "key", "Return")
        xdotool(desktop.display, "key", "Escape")
        code = program.exit_code()
        check(code == 0, "exit code 0 after ESC (got %d)" % code)
    finally:
        program.stop()


# --- the two ways of scaling ------------------------------------------------

TEXT_SIZES = [(960, 720), (1234, 777), (1440, 1080), (640, 480)]
GRAPHICS_SIZES = [(960, 720), (1000, 750), (1234, 777), (1600, 1200)]


def shots_through(desktop, probe_path, scaler):
    """The probe's screens at every size, on one path; with the present log's first line."""
    log = os.path.join(desktop.home, "present-%s.log" % (scaler or "auto"))
    extra = {"DEMOS_PRESENT_LOG": log}
    if scaler:
        extra["DEMOS_SCALER"] = scaler
    program = Program(probe_path, ["--window", "960x720"], desktop.environment(**extra))
    shots = []
    try:
        program.say("text ready", START_WAIT)
        window = find_window(desktop.display, "window_probe")
        # From the corner, so the largest sizes stay on the screen, where a screenshot sees them.
        xdotool(desktop.display, "windowmove", "--sync", window, "0", "0")
        sizes = bool(scaler)  # left to itself, only the path taken counts
        for width, height in TEXT_SIZES if sizes else []:
            xdotool(desktop.display, "windowsize", window, str(width), str(height))
            shots.append(("text", screen_holds(desktop.display, window, width, height, text_in(width, height),
                                               timeout=WAIT)))
        to_graphics(desktop, program)
        for width, height in GRAPHICS_SIZES if sizes else []:
            xdotool(desktop.display, "windowsize", window, str(width), str(height))
            shots.append(("graphics", screen_holds(desktop.display, window, width, height,
                                                   blocks_in(width, height), timeout=WAIT)))
        xdotool(desktop.display, "key", "Escape")
        check(program.key_code() == 27, "Escape gives 27")
        check(program.exit_code() == 0, "exit code 0")
    finally:
        program.stop()
    with open(log) as lines:
        return shots, lines.readline().strip()


def difference(a, b, masked):
    """The largest difference of a channel between two shots, and where, outside the rows `masked` gives."""
    worst, where = 0, None
    for y in range(a.height):
        if masked(y):
            continue
        row_a = a.pixels[3 * a.width * y:3 * a.width * (y + 1)]
        row_b = b.pixels[3 * b.width * y:3 * b.width * (y + 1)]
        if row_a == row_b:
            continue
        for i, (p, q) in enumerate(zip(row_a, row_b)):
            if abs(p - q) > worst:
                worst, where = abs(p - q), (i // 3, y)
    return worst, where


def case_scalers(desktop, options):
    renderer, renderer_header = shots_through(desktop, options.probe, "renderer")
    processor, processor_header = shots_through(desktop, options.probe, "cpu")
    automatic = shots_through(desktop, options.probe, None)[1]
    check(renderer_header.startswith("# renderer opengl") and "llvmpipe" in renderer_header,
          "held to the renderer, the window draws with Mesa's software GL here (%r)" % renderer_header)
    check(processor_header.startswith("# cpu"), "held to the CPU, it draws with our scaler (%r)" % processor_header)
    check(automatic.startswith("# cpu"), "left to itself on software GL, the window takes the CPU's path (%r)"
          % automatic)

    for (mode, a), (_, b) in zip(renderer, processor):
        left, top, w, h = rectangle_of(a.width, a.height)
        if mode == "text":
            # The cursor blinks in row 2 (lines 32..47), each path at its own moment.
            masked = lambda y: top + 31 * h / 400 <= y <= top + 49 * h / 400
        else:
            # The bar in rows 196..199 moves every refresh.
            masked = lambda y: y >= top + 194 * h / 200
        worst, where = difference(a, b, masked)
        check(worst <= 1, "%s at %d x %d: the two paths within one level (largest difference %d at %s)"
              % (mode, a.width, a.height, worst, where))

    # Where the rectangle is a whole multiple, nothing is blended: 1600 x 1200
    # is 5 x 6 times the graphics picture, 1440 is twice the text's width.
    for name, shots in (("renderer", renderer), ("cpu", processor)):
        graphics = shots[-1][1]
        colours = set(BLOCK_COLOURS) | {BLACK}
        stray = sum(1 for i in range(0, len(graphics.pixels), 3) if tuple(graphics.pixels[i:i + 3]) not in colours)
        check(stray == 0, "%s, graphics at 1600 x 1200: every pixel a block colour or black (%d others)"
              % (name, stray))
        text = shots[2][1]
        pairs = sum(1 for y in range(text.height) for x in range(0, text.width, 2)
                    if text.at(x, y) != text.at(x + 1, y))
        check(pairs == 0, "%s, text 1440 wide: each text pixel two equal window pixels across (%d unequal)"
              % (name, pairs))


# --- a renderer that fails ------------------------------------------------------

def case_no_render_targets(desktop, options):
    # SDL asks GL for each extension through SDL_GL_ExtensionSupported, which
    # takes an environment variable of the extension's name set to 0 as the
    # driver's "no": the renderer is made, as on a driver without
    # framebuffer objects, and refuses every texture to render into.
    environment = desktop.environment(DEMOS_SCALER="renderer", SDL_RENDER_DRIVER="opengl",
                                      GL_EXT_framebuffer_object="0")
    program = Program(options.probe, ["--window", "960x720"], environment)
    try:
        program.say("text ready", START_WAIT)
        window = find_window(desktop.display, "window_probe")
        xdotool(desktop.display, "windowmove", "--sync", window, "0", "0")
        screen_holds(desktop.display, window, 960, 720, text_in(960, 720), timeout=WAIT)
        # 1000 x 750 and 1234 x 777 are no whole multiple of either picture:
        # each would take a texture of whole factors.
        xdotool(desktop.display, "windowsize", window, "1000", "750")
        screen_holds(desktop.display, window, 1000, 750, text_in(1000, 750), timeout=WAIT)
        line = program.line(program.process.stderr, r"window_probe: no texture for the sharp scaling, the picture is "
                            r"enlarged nearest neighbour: (.+)", "the line about the sharp scaling").group(1)
        check("render targets" in line.lower(), "the line gives SDL's reason (%r)" % line)
        to_graphics(desktop, program)
        for width, height in ((1000, 750), (1234, 777)):
            xdotool(desktop.display, "windowsize", window, str(width), str(height))
            screen_holds(desktop.display, window, width, height, blocks_in(width, height), timeout=WAIT)
        xdotool(desktop.display, "key", "Escape")
        check(program.key_code() == 27, "Escape gives 27")
        check(program.exit_code() == 0, "exit code 0: the program ran on")
        rest = program.rest_of_stderr()
        check(rest == [], "one line for all the sizes and frames, nothing else (then: %r)" % rest)
    finally:
        program.stop()


# --- full screen ---------------------------------------------------------------

def scaling(options):
    """The environment that holds the window to `--scaler`, if given."""
    return {"DEMOS_SCALER": options.scaler} if options.scaler else {}


def case_fullscreen(desktop, options):
    program = Program(options.probe, ["--window", "960x720"], desktop.environment(**scaling(options)))
    try:
        program.say("text ready", START_WAIT)
        window = find_window(desktop.display, "window_probe")
        to_graphics(desktop, program)
        screen_holds(desktop.display, window, 960, 720, blocks_in(960, 720), timeout=WAIT)
        xdotool(desktop.display, "windowsize", window, "1000", "750")
        wait_for_size(desktop, window, 1000, 750)
        screen_holds(desktop.display, window, 1000, 750, blocks_in(1000, 750), timeout=WAIT)
        place = geometry(desktop, window)
        for turn in (1, 2):
            xdotool(desktop.display, "key", "alt+Return")
            wait_for_size(desktop, window, desktop.width, desktop.height)
            x, y, _, _ = geometry(desktop, window)
            check((x, y) == (0, 0), "full screen %d covers the display from its corner (at %d, %d)" % (turn, x, y))
            screen_holds(desktop.display, window, desktop.width, desktop.height,
                         blocks_in(desktop.width, desktop.height), timeout=WAIT)
            xdotool(desktop.display, "key", "alt+Return")
            wait_for_size(desktop, window, 1000, 750)
            until(lambda: geometry(desktop, window) == place, "back in its place %s" % (place,))
            screen_holds(desktop.display, window, 1000, 750, blocks_in(1000, 750), timeout=WAIT)
        xdotool(desktop.display, "key", "x")
        check(program.key_code() == 120, "x still reaches the program as 120")
        xdotool(desktop.display, "key", "Escape")
        check(program.key_code() == 27, "Escape gives 27")
        check(program.exit_code() == 0, "exit code 0")
    finally:
        program.stop()


def case_fullscreen_start(desktop, options):
    program = Program(options.probe, ["--fullscreen", "--window", "960x720"], desktop.environment(**scaling(options)))
    try:
        program.say("text ready", START_WAIT)
        window = find_window(desktop.display, "window_probe")
        wait_for_size(desktop, window, desktop.width, desktop.height)
        screen_holds(desktop.display, window, desktop.width, desktop.height, text_in(desktop.width, desktop.height),
                     timeout=WAIT)
        xdotool(desktop.display, "key", "alt+Return")
        wait_for_size(desktop, window, 960, 720)
        screen_holds(desktop.display, window, 960, 720, text_in(960, 720), timeout=WAIT)
        xdotool(desktop.display, "key", "Escape")
        check(program.key_code() == 27, "Escape gives 27")
        to_graphics(desktop, program)
        xdotool(desktop.display, "key", "Escape")
        check(program.key_code() == 27, "Escape gives 27")
        check(program.exit_code() == 0, "exit code 0")
    finally:
        program.stop()


# --- the icon --------------------------------------------------------------------

WINDOW_ICON_SIZES = [16, 22, 24, 32, 48, 64, 128]
THEME_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def argb_words(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, timeout=20,
                          check=True).stdout.split()
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, timeout=20,
                          check=True).stdout
    words = [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2] for i in range(0, len(rgba), 4)]
    return int(size[0]), int(size[1]), words


def case_icon(desktop, options):
    name = os.path.basename(options.program)
    files = {}
    for size in THEME_SIZES:
        path = os.path.join(options.icons, "%s-%d.png" % (name, size))
        check(os.path.exists(path), "%s is made" % path)
        width, height, words = argb_words(path)
        check((width, height) == (size, size), "%s is %d x %d" % (path, size, size))
        opaque = sum(1 for word in words if word >> 24 == 0xFF) / len(words)
        check(words[0] >> 24 == 0 and 0.15 <= opaque <= 0.85,
              "%s: the solid on a transparent ground (%.0f %% opaque)" % (path, 100 * opaque))
        files[size] = words

    program = Program(options.program, ["--window", "960x720"], desktop.environment())
    try:
        window = find_window(desktop.display, name)
        text = xprop(desktop.display, "-id", window, "-notype", "32c", "_NET_WM_ICON")
        values = [int(v) for v in re.findall(r"\d+", text.split("=", 1)[1])] if "=" in text else []
        images = {}
        while len(values) >= 2:
            width, height = values[0], values[1]
            images[width] = (height, values[2:2 + width * height])
            values = values[2 + width * height:]
        check(sorted(images) == WINDOW_ICON_SIZES, "_NET_WM_ICON holds %s (got %s)" % (WINDOW_ICON_SIZES, sorted(images)))
        for size in WINDOW_ICON_SIZES:
            height, pixels = images[size]
            check(height == size and pixels == files[size], "the window's %d x %d icon is %s-%d.png" % (size, size, name, size))
        program.process.send_signal(signal.SIGTERM)
        check(program.exit_code() == 255, "SIGTERM ends it with 255")
    finally:
        program.stop()


# --- Print Screen --------------------------------------------------------------

def png_header(path):
    with open(path, "rb") as file:
        data = file.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "%s is a PNG" % path)
    width, height = int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
    depth, colour_type = data[24], data[25]
    palette = None
    at = 8
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"PLTE":
            chunk = data[at + 8:at + 8 + length]
            palette = [tuple(chunk[i:i + 3]) for i in range(0, len(chunk), 3)]
        at += 12 + length
    return width, height, depth, colour_type, palette


def case_print_screen(desktop, options):
    config = os.path.join(desktop.home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/My Pictures"\n')
    folder = os.path.join(desktop.home, "My Pictures")  # not there yet: Print Screen makes it
    program = Program(options.probe, ["--window", "960x720"], desktop.environment())
    try:
        program.say("text ready", START_WAIT)
        find_window(desktop.display, "window_probe")
        xdotool(desktop.display, "key", "Print")
        first = program.saved()
        check(first == os.path.join(folder, "window_probe-0001.png"), "the first file is %s (got %s)" % (
            os.path.join(folder, "window_probe-0001.png"), first))
        xdotool(desktop.display, "key", "z")
        check(program.key_code() == ord("z"), "Print Screen never reached the program: the next key read is z")
        width, height, depth, colour_type, _ = png_header(first)
        check((width, height, depth, colour_type) == (720, 400, 8, 2), "the text picture: 720 x 400, 8-bit RGB")
        picture = picture_measure.read_rgb(first)
        # Row 1 (lines 16..31) holds 79 solid blocks, 9 pixels each, grey; rows 3..24 are empty
        # but for the line "key 122" the probe wrote and its cursor.
        row_1 = picture[2][3 * 720 * 16:3 * 720 * 32]
        check(all(row_1[3 * (y * 720 + x):3 * (y * 720 + x) + 3] == bytes(TEXT_GREY)
                  for y in range(16) for x in range(711)), "row 1 is solid grey across columns 0..78")
        check(set(row_1[3 * 711:3 * 720]) == {0}, "and black after them")
        check(set(picture[2][3 * 720 * 64:]) == {0}, "rows 4 to 24 are black")

        for name in ("window_probe-0007.png", "window_probe-notes.png"):
            with open(os.path.join(folder, name), "w") as theirs:
                theirs.write("theirs")
        to_graphics(desktop, program)
        xdotool(desktop.display, "key", "Print")
        second = program.saved()
        check(second == os.path.join(folder, "window_probe-0008.png"), "the next number above the highest: %s"
              % second)
        with open(os.path.join(folder, "window_probe-0007.png")) as theirs:
            check(theirs.read() == "theirs", "the file already there is untouched")
        width, height, depth, colour_type, palette = png_header(second)
        check((width, height, depth, colour_type) == (320, 200, 8, 3), "the graphics picture: 320 x 200, indexed")
        check(len(palette) == 256 and palette[1:9] == BLOCK_COLOURS, "its palette is the DAC's, entries 1..8 the blocks")
        frame = picture_measure.read_rgb(second)[2]
        wrong = sum(1 for y in range(0, 195) for x in range(320)
                    if tuple(frame[3 * (y * 320 + x):3 * (y * 320 + x) + 3]) != BLOCK_COLOURS[x // 80 + 4 * (y // 100)])
        check(wrong == 0, "every pixel above the bar is its block's colour")

        # A pictures folder that cannot be made: one line, and the program goes on.
        with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_PICTURES_DIR="$HOME/My Pictures/window_probe-0007.png/inside"\n')
        xdotool(desktop.display, "key", "Print")
        complaint = program.complaint()
        check("cannot make the folder" in complaint, "one line says why: %s" % complaint)
        xdotool(desktop.display, "key", "Escape")
        check(program.key_code() == 27, "the program goes on: Escape gives 27")
        check(program.exit_code() == 0, "exit code 0")
        check(program.rest_of_stderr() == [], "nothing else on standard error")
        check(sorted(os.listdir(folder)) == ["window_probe-0001.png", "window_probe-0007.png",
                                             "window_probe-0008.png", "window_probe-notes.png"],
              "the folder holds the two files and the two that were there")
    finally:
        program.stop()

    # No pictures folder set: the current folder.
    os.remove(os.path.join(config, "user-dirs.dirs"))
    here = tempfile.mkdtemp(prefix="screen-here-", dir=desktop.home)
    program = Program(options.probe, ["--window", "960x720"], desktop.environment(), cwd=here)
    try:
        program.say("text ready", START_WAIT)
        find_window(desktop.display, "window_probe")
        xdotool(desktop.display, "key", "Print")
        path = program.saved()
        check(path == os.path.join(here, "window_probe-0001.png"), "without a pictures folder, in the current one")
        g_and_escape(desktop, program)
    finally:
        program.stop()


def captured_animation(desktop, options):
    """Capture's frames 0 to 1399 of the program's animation without a key, twenty seconds: {PNG bytes: name}."""
    frames = os.path.join(desktop.home, "frames")
    subprocess.run([options.capture, os.path.basename(options.program), "--frames", "0-1399", "--png", frames],
                   check=True, timeout=300)
    captured = {}
    for file in os.listdir(frames):
        with open(os.path.join(frames, file), "rb") as png:
            captured[png.read()] = file
    return captured


def animation_shown(desktop, options):
    """The program in a 960 x 720 window, saving its screens into the home's shots folder, ENTER typed and its
    animation on the screen."""
    shots = os.path.join(desktop.home, "shots")
    program = Program(options.program, ["--window", "960x720"], desktop.environment(XDG_PICTURES_DIR=shots))
    try:
        window = find_window(desktop.display, os.path.basename(options.program))
        xdotool(desktop.display, "key", "Return")
        screen_holds(desktop.display, window, 960, 720,
                     lambda shot: [(shot.at(0, 0) == BLACK and shot.at(480, 360) != BLACK, "the animation is on")],
                     timeout=WAIT)
    except BaseException:
        program.stop()
        raise
    return program


def case_print_screen_frame(desktop, options):
    # The animation as the headless machine draws it, twenty seconds of it:
    # more than the window can have shown before Print Screen arrives.
    captured = captured_animation(desktop, options)
    program = animation_shown(desktop, options)
    try:
        xdotool(desktop.display, "key", "Print")
        with open(program.saved(), "rb") as png:
            saved = png.read()
        check(saved in captured, "the file is byte for byte capture's %s" % captured.get(saved))
        xdotool(desktop.display, "key", "Escape")
        check(program.exit_code() == 0, "exit code 0 after ESC")
    finally:
        program.stop()


def case_pause(desktop, options):
    # Twenty seconds of the animation without a key: a pause adds no frame,
    # and the key that ends it is thrown away.
    captured = captured_animation(desktop, options)
    program = animation_shown(desktop, options)

    def saved_frame():
        xdotool(desktop.display, "key", "Print")
        with open(program.saved(), "rb") as png:
            picture = png.read()
        check(picture in captured, "the window showed capture's %s" % captured.get(picture))
        return picture

    def held_frame(what):
        """The frame a hold keeps, once two files in a row are alike."""
        previous = saved_frame()
        deadline = time.monotonic() + WAIT
        while True:
            current = saved_frame()
            if current == previous:
                return current
            check(time.monotonic() < deadline, what)
            previous = current
    try:
        xdotool(desktop.display, "key", "Pause")
        # The hold begins at the next frame's key check.
        held = held_frame("the animation stands still within %.0f s of Pause" % WAIT)
        since = time.monotonic()
        while time.monotonic() - since < 1.0:
            check(saved_frame() == held, "still the same frame, %.2f s on" % (time.monotonic() - since))
        xdotool(desktop.display, "key", "Return")  # ends the hold, thrown away: the ramp stays red
        deadline = time.monotonic() + WAIT
        while saved_frame() == held:
            check(time.monotonic() < deadline, "the animation goes on within %.0f s of ENTER" % WAIT)
        xdotool(desktop.display, "key", "Pause")
        held_frame("the animation stands still again within %.0f s" % WAIT)
        requested = time.monotonic()
        xdotool(desktop.display, "key", "ctrl+Pause")
        check(program.exit_code() == 255, "Ctrl+Break during a pause: exit code 255")
        check(time.monotonic() - requested < WAIT, "the program ended at once")
    finally:
        program.stop()


# --- the command line ------------------------------------------------------------

def case_options(options):
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        environment.pop(name, None)

    def run(path, *arguments):
        result = subprocess.run([path, *arguments], env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=WAIT)
        return result.returncode, result.stdout, result.stderr

    # Every program and tool keeps one set of command-line rules (support/command_line.h).
    for path in options.executable:
        name = os.path.basename(path)
        check(run(path, "--version") == (0, "%s %s\n" % (name, options.version), ""),
              "%s --version prints '%s %s'" % (name, name, options.version))
        code, out, err = run(path, "--help")
        check(code == 0 and out.startswith("usage: %s [OPTION...]" % name) and "\n  -h, --help " in out
              and err == "", "%s --help: the usage and every option on standard output, code 0" % name)
        check(run(path, "-h") == (code, out, err), "%s -h is --help" % name)
        bad = [(["--bogus"], "unknown option '--bogus'")]
        if name not in ("capture", "icon_maker", "present_floor"):
            bad += [(["--window", "10x10"], "--window takes WIDTHxHEIGHT"),
                    (["--window"], "--window needs WIDTHxHEIGHT"),
                    (["--window=640x480", "--window", "640x480"], "--window given twice"),
                    (["--fullscreen=yes"], "--fullscreen takes no value"),
                    (["extra"], "unexpected argument 'extra'")]
            check(code == 0 and all(("\n  %s " % option) in out for option in
                                    ("--fullscreen", "--window WIDTHxHEIGHT", "--record FILE", "--replay FILE")),
                  "%s --help describes every option" % name)
        for words, complaint in bad:
            code, out, err = run(path, *words)
            check(code == 2 and out == "" and err.count("\n") == 1 and err.startswith("%s: %s" % (name, complaint))
                  and err.endswith(" (see %s --help)\n" % name),
                  "%s %s: one line, code 2, before any window (%r)" % (name, " ".join(words), err))


def verdict(case):
    """Runs `case()`: 0 when every check holds, 1 with what failed."""
    try:
        case()
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("FAILED:", failure)
        return 1


def on_desktop(size, manager, steer, *arguments):
    """Runs `steer(desktop, *arguments)` on a Desktop of its own (see verdict); when a check fails, what the
    window manager said is shown too."""
    def case():
        desktop = Desktop(size, manager)
        try:
            steer(desktop, *arguments)
        except Failure:
            said = desktop.manager_said()
            if said:
                print("the window manager said:\n" + said)
            raise
        finally:
            desktop.stop()
    return verdict(case)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case")
    parser.add_argument("desktop_or_manager", nargs="?")
    parser.add_argument("--program")
    parser.add_argument("--probe")
    parser.add_argument("--capture")
    parser.add_argument("--icons")
    parser.add_argument("--version")
    parser.add_argument("--executable", action="append", default=[])
    parser.add_argument("--manager", default="bare", help="the window manager of the opening case: bare or openbox")
    parser.add_argument("--scaler", help="DEMOS_SCALER for the full screen cases (default: the window's choice)")
    options = parser.parse_args()

    cases = {
        "opening": (lambda: options.desktop_or_manager, options.manager, case_opening),
        "scalers": (lambda: "1920x1200", "bare", case_scalers),
        "no-render-targets": (lambda: "1600x1200", "bare", case_no_render_targets),
        "fullscreen": (lambda: FULL_HD, options.desktop_or_manager, case_fullscreen),
        "fullscreen-start": (lambda: FULL_HD, options.desktop_or_manager, case_fullscreen_start),
        "icon": (lambda: FULL_HD, "bare", case_icon),
        "print-screen": (lambda: "1600x1200", "bare", case_print_screen),
        "print-screen-frame": (lambda: "1600x1200", "bare", case_print_screen_frame),
        "pause": (lambda: "1600x1200", "bare", case_pause),
    }
    if options.case == "options":
        return verdict(lambda: case_options(options))
    if options.case not in cases:
        print("no case %r" % options.case, file=sys.stderr)
        return 2
    size, manager, steer = cases[options.case]
    options.desktop = size()
    return on_desktop(options.desktop, manager, steer, options)


if __name__ == "__main__":
    sys.exit(main())
