"""window_harness.py - what every real-window test uses: an X server of its
own, a keyboard that has every key the test types, xdotool, screenshots, and
waits on events with bounds.

    from window_harness import BLACK, check, find_window, in_a_window, screen_holds, xdotool

    def steer(display, program):
        program.expect("text ready")              # a line of its standard output
        window = find_window(display, "window_probe")
        xdotool(display, "key", "ntilde", "period")
        check(program.codes_until(46) == [0xA4], "ntilde gives A4h")
        screen_holds(display, window, 960, 720, lambda shot: [(shot.at(0, 0) == BLACK, "a black corner")])

    sys.exit(in_a_window(PROGRAM_PATH, steer, keysyms=["ntilde"]))

in_a_window starts an Xvfb on a free display, puts every keysym
the test will type on a key of that server's keymap (xmodmap), and only then
starts the program and calls steer(display, program). Set up so, xdotool
finds each key on the keyboard and never remaps a key code while the program
reads it, which a loaded machine would race. The exit status it gives is the
test's: 0 when every check held, 1 when one failed or a tool is missing (the
message names the Debian package; `./dev test` installs them all).

Every wait here is for an event: a line from the program, a window, a
picture that passes its checks, the program's end. Each has a generous bound
(EVENT_TIMEOUT) and raises Failure saying what did not come. None is a fixed
sleep that a loaded machine could outrun.

Reading keys: a step types its keys and then a marker key (say "period",
46), and `program.codes_until(46)` gives every code read before the marker,
so a code that comes late or twice shows up in the step that caused it and is
never left over for the next.

Also here: Xvfb (a server alone), end (a server stopped), Program (the
process, its output by line), Shot (one screenshot, read straight from xwd),
keymap and map_keysyms, wait_until (for what sends no event), near (colours
within a tolerance), without_display and unused_display (for runs with no X
server to reach).
"""
import os
import random
import re
import select
import shutil
import socket
import struct
import subprocess
import time

EVENT_TIMEOUT = 30.0  # seconds; the bound of every wait, far beyond what an idle machine needs
# A program's first window: under Wine it comes after Wine's own services
# have started, which on two loaded cores took over 30 s once.
START_TIMEOUT = 60.0
POLL_INTERVAL = 0.05  # seconds between two looks at something that gives no event (a window's picture)

BLACK = (0, 0, 0)

# The tools the harness runs and the Debian packages that have them.
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "xwd": "x11-apps", "xmodmap": "x11-xserver-utils"}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message)


def require_tools(tools=TOOLS):
    """Failure naming each missing tool's Debian package; `tools` maps tool to package."""
    missing = ["%s (Debian package %s)" % (tool, package) for tool, package in tools.items()
               if shutil.which(tool) is None]
    if missing:
        raise Failure("missing %s: `./dev test` installs them, or apt-get install them" % ", ".join(missing))


def wait_until(condition, what, timeout=EVENT_TIMEOUT):
    """Calls condition() until it gives something true, and returns that; Failure after `timeout` s.

    For what sends no event (a window appearing, a picture changing): looked at
    again every POLL_INTERVAL. `what` says what was awaited, for the message.
    """
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("%s: not within %.0f s" % (what, timeout))
        time.sleep(POLL_INTERVAL)


class Xvfb:
    """An X server of our own, on a display number no other server holds.

    -displayfd alone is not enough: it checks this root's lock files, but a
    server in another root on the same network namespace (a container, a
    chroot) may hold the same number's abstract socket, which clients try
    first. So the number is one no server answers to, from a random start
    (two harnesses choosing at once rarely meet), and -displayfd tells when
    the server is ready. -noreset: the server keeps its keymap when its last
    client leaves, as it does between setting the keymap and starting the
    program.
    """

    def __init__(self, width=1600, height=1200):
        chooser = random.SystemRandom()
        for _ in range(10):
            number = _free_display_number(chooser.randrange(1000, 60000))
            read_end, write_end = os.pipe()
            self.process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-noreset", "-screen", "0",
                 "%dx%dx24" % (width, height), "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            try:
                _read_line(read_end, EVENT_TIMEOUT, "Xvfb telling it is ready")
                self.display = ":%d" % number
                return
            except Failure:
                ended = self.process.poll() is not None  # another server took the number first
                self.stop()
                if not ended:
                    raise
            finally:
                os.close(read_end)
        raise Failure("Xvfb: no free display number in 10 tries")

    def environment(self):
        """os.environ for a program on this server alone (no Wayland, SDL's own choice of driver)."""
        environment = dict(os.environ, DISPLAY=self.display)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            environment.pop(name, None)
        return environment

    def stop(self):
        end(self.process)


def end(process, grace=10.0):
    """Ends a server of ours: asked to (SIGTERM), killed if it has not ended `grace` seconds later."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _read_line(fd, timeout, what):
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            raise Failure("%s: not within %.0f s" % (what, timeout))
        chunk = os.read(fd, 64)
        if not chunk:
            raise Failure("%s: it ended first" % what)
        data += chunk
    return data.decode()


def _run_tool(display, arguments, timeout=EVENT_TIMEOUT):
    try:
        result = subprocess.run(arguments, env=dict(os.environ, DISPLAY=display), capture_output=True,
                                timeout=timeout, text=True)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not finish within %.0f s" % (" ".join(arguments), timeout))
    if result.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(arguments), result.stderr.strip()))
    return result.stdout


def keymap(display):
    """The server's keymap: {keycode: [keysym names]} as `xmodmap -pke` shows it."""
    table = {}
    for line in _run_tool(display, ["xmodmap", "-pke"]).splitlines():
        match = re.match(r"keycode\s+(\d+)\s*=(.*)", line)
        if match:
            table[int(match.group(1))] = match.group(2).split()
    return table


def map_keysyms(display, keysyms):
    """Puts each keysym the keymap lacks on a free key code of its own, and checks it is there."""
    table = keymap(display)
    present = {name for names in table.values() for name in names}
    free = sorted(code for code, names in table.items() if not names and code > 8)
    wanted = [name for name in dict.fromkeys(keysyms) if name not in present]
    if len(wanted) > len(free):
        raise Failure("the keymap has %d free key codes for %d keysyms" % (len(free), len(wanted)))
    if not wanted:
        return
    expressions = []
    for code, name in zip(free, wanted):
        expressions += ["-e", "keycode %d = %s" % (code, name)]
    _run_tool(display, ["xmodmap", *expressions])
    present = {name for names in keymap(display).values() for name in names}
    missing = [name for name in wanted if name not in present]
    if missing:
        raise Failure("xmodmap did not put %s on the keyboard" % missing)


def xdotool(display, *arguments):
    return _run_tool(display, ["xdotool", *arguments])


PACKAGING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging")


def window_title(name):
    """The title of program `name`'s window: its menu name (Name= of its desktop entry) where it has one."""
    entry = os.path.join(PACKAGING, name + ".desktop")
    if not os.path.exists(entry):
        return name
    with open(entry) as lines:
        return next(line.strip()[len("Name="):] for line in lines if line.startswith("Name="))


def find_window(display, title):
    """The one visible window titled exactly `title`, once it is there, with the input focus.

    A program with a desktop entry may be named instead: its window bears the
    entry's name. A window found may be gone by the time it is focused (a
    program may replace its first window); then the search starts again.
    """
    title = window_title(title)
    environment = dict(os.environ, DISPLAY=display)

    def focused():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                               env=environment, capture_output=True, text=True, timeout=EVENT_TIMEOUT).stdout.split()
        if len(found) != 1:
            return found  # none yet: look again; several: judged below
        focus = subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], env=environment,
                               capture_output=True, text=True, timeout=EVENT_TIMEOUT)
        return found if focus.returncode == 0 else None
    found = wait_until(focused, "a visible window titled %s that takes the focus" % title, START_TIMEOUT)
    check(len(found) == 1, "one window titled %s (found %s)" % (title, found))
    return found[0]


class Program:
    """The program under test, its standard output read line by line.

    Standard input is /dev/null; standard error is kept for the failure report.
    """

    def __init__(self, path, environment, arguments=()):
        self.process = subprocess.Popen([path, *arguments], env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pending = b""

    def line(self, timeout=EVENT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.process.stdout], [], [], remaining)[0]:
                raise Failure("no line from the program within %.0f s (read so far: %r)" % (timeout, self.pending))
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise Failure("the program ended early (exit code %s): %s" % (self.process.wait(), self.stderr()))
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode().removesuffix("\r")  # a Windows program's lines end in CR LF

    def expect(self, wanted, timeout=EVENT_TIMEOUT):
        got = self.line(timeout)
        check(got == wanted, "the program says %r (got %r)" % (wanted, got))

    def code(self, timeout=EVENT_TIMEOUT):
        """The code of the next "key N" line."""
        got = self.line(timeout)
        match = re.fullmatch(r"key (\d+)", got)
        if match is None:
            raise Failure("expected a key line, got %r" % got)
        return int(match.group(1))

    def codes_until(self, last, timeout=EVENT_TIMEOUT, limit=1000):
        """The codes read before the first `last`, which is read too.

        `timeout` bounds each wait for a code; more than `limit` codes before
        `last` is a failure, so a key that never stops repeating ends the wait.
        """
        codes = []
        while True:
            code = self.code(timeout)
            if code == last:
                return codes
            codes.append(code)
            if len(codes) > limit:
                raise Failure("over %d codes and still no %d: %s..." % (limit, last, codes[:16]))

    def exit_code(self, timeout=EVENT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise Failure("the program did not end within %.0f s" % timeout)

    def send_signal(self, number):
        self.process.send_signal(number)

    def stderr(self):
        if self.process.poll() is None:
            return ""
        return self.process.stderr.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Unviewable(Failure):
    """A window xwd cannot take: gone, or between an unmap and a map."""


def shot_when_viewable(display, window, deadline=None):
    """A Shot of the window, or None while it cannot be taken: Wine unmaps and
    maps a window again as it shows it, and xwd takes no unmapped window, so
    a caller that polls looks again. Past `deadline` (time.monotonic()) the
    Unviewable failure is raised instead."""
    try:
        return Shot(display, window)
    except Unviewable as failure:
        if deadline is not None and time.monotonic() > deadline:
            raise
        print("(looked again: %s)" % failure)
        return None


class Shot:
    """A screenshot of one window (xwd): width, height, at(x, y) -> (red, green, blue), and
    pixels, the RGB bytes row by row (3 a pixel)."""

    _HEADER = struct.Struct(">25I")

    def __init__(self, display, window):
        try:
            taken = subprocess.run(["xwd", "-silent", "-id", window, "-display", display], capture_output=True,
                                   timeout=EVENT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("xwd took over %.0f s for a screenshot" % EVENT_TIMEOUT)
        dump = taken.stdout
        if len(dump) < self._HEADER.size:
            said = " ".join(taken.stderr.decode(errors="replace").split())
            raise Unviewable("xwd gave no screenshot of window %s (%s)" % (window, said or "it said nothing"))
        (header_size, _, _, _, width, height, _, byte_order, _, _, _, bits_per_pixel, bytes_per_line, _,
         red_mask, green_mask, blue_mask, _, _, colours, *_) = self._HEADER.unpack_from(dump)
        # Xvfb's 24-bit screen: a 32-bit word a pixel, 0xRRGGBB, lowest byte first
        # (or three bytes a pixel, as xwd gives some of Wine's windows).
        if bits_per_pixel not in (24, 32) or (byte_order, red_mask, green_mask, blue_mask) != (0, 0xFF0000, 0xFF00, 0xFF):
            raise Failure("the screenshot is not 0xRRGGBB pixels, lowest byte first (%d bits, byte order %d, "
                          "masks %#x %#x %#x, %d x %d)" % (bits_per_pixel, byte_order, red_mask, green_mask, blue_mask,
                                                           width, height))
        size = bits_per_pixel // 8
        start = header_size + 12 * colours  # the name, then the colour table, then the rows
        rows = dump[start:start + bytes_per_line * height]
        if len(rows) != bytes_per_line * height:
            raise Failure("the screenshot is cut short")
        if bytes_per_line != size * width:
            rows = b"".join(rows[y * bytes_per_line:y * bytes_per_line + size * width] for y in range(height))
        self.width, self.height = width, height
        pixels = bytearray(3 * width * height)
        pixels[0::3], pixels[1::3], pixels[2::3] = rows[2::size], rows[1::size], rows[0::size]
        self.pixels = bytes(pixels)

    def at(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.pixels[offset:offset + 3])


def near(colour, wanted, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def screen_holds(display, window, width, height, checks, timeout=EVENT_TIMEOUT):
    """Screenshots until the window is width x height and every check holds; the last shot.

    `checks(shot)` gives (holds, message) pairs. A window shows a new size or
    screen at its next refresh, which on a loaded machine may take a while, so
    the window is looked at again until the bound, and only then judged.
    """
    deadline = time.monotonic() + timeout
    while True:
        shot = shot_when_viewable(display, window, deadline)
        if shot is None:
            time.sleep(POLL_INTERVAL)
            continue
        results = [((shot.width, shot.height) == (width, height),
                    "the window is %d x %d (got %d x %d)" % (width, height, shot.width, shot.height))]
        if results[0][0]:
            results += checks(shot)
        if all(holds for holds, _ in results) or time.monotonic() > deadline:
            for holds, message in results:
                check(holds, message)
            return shot
        time.sleep(POLL_INTERVAL)


def in_a_window(path, steer, keysyms=(), arguments=(), tools=TOOLS, screen=(1600, 1200)):
    """Runs the program at `path` on an Xvfb of its own and `steer(display, program)` beside it.

    `keysyms` are put on the keyboard before the program starts, `arguments`
    given to it; `tools` maps each tool the test runs to its Debian package;
    `screen` is the X screen's width and height. Gives the test's exit
    status: 0 when every check held, 1 when one failed (with the program's
    standard error shown) or a tool is missing.
    """
    try:
        require_tools(tools)
        server = Xvfb(*screen)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    program = None
    try:
        map_keysyms(server.display, keysyms)
        program = Program(path, server.environment(), arguments)
        steer(server.display, program)
        return 0
    except Failure as failure:
        print("FAILED:", failure)
        if program is not None:
            program.stop()
            print("standard error:", program.stderr())
        return 1
    finally:
        if program is not None:
            program.stop()
        server.stop()


def without_display():
    """os.environ with nothing that names a display."""
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"):
        environment.pop(name, None)
    return environment


def _held(number):
    """Whether an X server holds display `number`: its lock file, its socket, or its abstract socket."""
    if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
        return True
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect("\0/tmp/.X11-unix/X%d" % number)
            return True
        except OSError:
            return False


def _free_display_number(first):
    number = first
    while _held(number):
        number += 1
    return number


def unused_display():
    """A display name no X server answers to: no lock file, no socket, nothing listening.

    The abstract socket is tried too, since a server in another root on the
    same network namespace listens there without a file here.
    """
    return ":%d" % _free_display_number(190)
