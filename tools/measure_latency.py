#!/usr/bin/env python3
"""measure_latency.py - the way from a key to the screen: how long after a key
event reaches the program's host the first picture that shows its effect is
presented, in a real window and in a browser.

    tools/measure_latency.py [--build build] [--program distance_demo] [--presses 240]
                             [--window 960x720] [--site DIR | --no-browser] [--seed N]

The window: the program (BUILD/bin/PROGRAM) in a window of `--window`
under an Xvfb of its own, with DEMOS_FRAME_LOG (hosts/sdl/sdl_frame_log.h).
After the start key, ENTER is typed `--presses` times through the X server's
XTest extension, at random moments 45 to 110 ms apart (3 to 8 refreshes, a
random phase against the adapter's refresh each time, and never two keys
waiting in the buffer at once), then ESC. Each ENTER is read at the key check
of the frame it first waited at (F) and takes the next colour ramp, which
every frame shows (the star over the solid has the ramp's brightest colour);
frame F + 1 is the first drawn after it, so the first picture presented of
frame F + 1 or later shows it (a press whose frame F + 1 looks like frame F,
by the log's digests, would not count). Measured from
    the host:        the moment the window's events gave the key to the program's
                     host (the frame log's "key" line), to the moment that picture
                     had gone to the display server (its "present" line);
    the X server:    the moment the X server had taken the key (an XSync after the
                     fake key event returned; the event is then on its way to the
                     program), to the same moment.

The browser: the same presses in headless Chromium (hosts/web/tests/browser.py) on
the page of the site in `--site` (by default BUILD/web-bundle, as `./dev test`
bundles it; `tools/web.sh bundle DIR` writes one), on the real clock, through
the DevTools protocol's key events. Measured from
    the page:        the moment the page's keydown handler had the key (its
                     handler runs only while the program waits, as the page's
                     events wait for the program's turn to end), or
    the event:       the keydown event's own time stamp (when the browser made the
                     event), to
    the canvas:      the moment the picture was drawn on the page's canvas, or
    the screen:      the browser's next animation frame after it, when the canvas
                     goes to the display.

Reported as distributions: the count, the median, the 95th percentile and the
worst, in milliseconds and in refreshes of the adapter (14.27 ms), against
the goal: median at most 1.5 refreshes (21.4 ms), 95th percentile at most 2
refreshes and one host refresh (28.5 + 16.7 = 45.2 ms at 60 Hz). A measuring
script, not a test: it checks nothing and exits 0 once the runs are done.
Needs Xvfb, xdotool (and its libXtst) and, for the browser, what the browser
tests need.
"""
import argparse
import ctypes
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

from measure_window import start_xvfb, xdotool  # the same X server, the same steering

REFRESH_MS = 449 / 31469 * 1000
HOST_REFRESH_MS = 1000 / 60
MEDIAN_GOAL_MS = 1.5 * REFRESH_MS
P95_GOAL_MS = 2 * REFRESH_MS + HOST_REFRESH_MS
GAPS_MS = (45, 110)
ENTER = 13


# --- the figures --------------------------------------------------------------

def percentile(values, share):
    """The nearest-rank percentile: the smallest value with at least `share` of them at or below it."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * share // 100))
    return ordered[int(rank) - 1]


def report(what, latencies):
    if not latencies:
        print("  %-28s no presses measured" % what)
        return
    median, p95, worst = statistics.median(latencies), percentile(latencies, 95), max(latencies)
    print("  %-28s %4d presses: median %5.1f ms (%.2f refreshes), 95th %5.1f ms (%.2f), worst %5.1f ms (%.2f)"
          % (what, len(latencies), median, median / REFRESH_MS, p95, p95 / REFRESH_MS, worst, worst / REFRESH_MS))
    print("  %-28s goal: median <= %.1f ms %s, 95th <= %.1f ms %s"
          % ("", MEDIAN_GOAL_MS, "met" if median <= MEDIAN_GOAL_MS else "MISSED",
             P95_GOAL_MS, "met" if p95 <= P95_GOAL_MS else "MISSED"))


def effect_frames(keys):
    """For keys as (frame first waited at, ...) in the order taken: the frame showing each
    one's effect, F + 1, where the key was alone in the buffer (frames strictly rising),
    else None (read later than its frame: not measured)."""
    frames = []
    previous = None
    for key in keys:
        frame = key[0]
        frames.append(frame + 1 if previous is None or frame > previous else None)
        previous = frame
    return frames


def first_shown(presents, frame):
    """The time the first picture of `frame` or later was shown; presents as (frame, time) in order."""
    for shown_frame, time_shown in presents:
        if shown_frame >= frame:
            return time_shown
    return None


# --- the window -----------------------------------------------------------------

class XTest:
    """Key events made by the X server itself, with the moment it had them."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit("measure_latency: cannot open the display %s" % display)

    def press(self, name):
        """Presses and releases the key; the CLOCK_MONOTONIC time at which the server had both."""
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return time.monotonic_ns()

    def close(self):
        self.x11.XCloseDisplay(self.display)


def read_frame_log(path):
    """The ENTERs taken, (frame, time), the pictures shown, (frame, time), and each frame's digest."""
    keys, presents, digests = [], [], {}
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            if fields[0] == "key" and int(fields[2]) >= 0 and int(fields[3]) == ENTER:
                keys.append((int(fields[2]), int(fields[1])))
            elif fields[0] == "present":
                presents.append((int(fields[3]), int(fields[2])))
            elif fields[0] == "check":
                digests[int(fields[1])] = fields[3]
    return keys, presents, digests


def measure_window(program, name, window, presses, chooser):
    server, display = start_xvfb("1600x1200")
    log = tempfile.NamedTemporaryFile(prefix="frames-", suffix=".log", delete=False).name
    environment = dict(os.environ, DISPLAY=display, DEMOS_FRAME_LOG=log)
    for variable in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY"):
        environment.pop(variable, None)
    process = subprocess.Popen([program, "--window", window], env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    keyboard = None
    try:
        found = xdotool(display, "search", "--sync", "--onlyvisible", "--name", "^%s$" % name).split()[0]
        xdotool(display, "windowfocus", "--sync", found)
        keyboard = XTest(display)
        time.sleep(0.5)  # the instruction screen is up and waiting
        keyboard.press("Return")
        time.sleep(1.0)  # well into the animation
        sent = []
        for _ in range(presses):
            time.sleep(chooser.uniform(*GAPS_MS) / 1000)
            sent.append(keyboard.press("Return"))
        time.sleep(0.2)
        keyboard.press("Escape")
        code = process.wait(20)
    finally:
        if keyboard is not None:
            keyboard.close()
        if process.poll() is None:
            process.kill()
            process.wait()
        server.terminate()
        server.wait()
    errors = process.stderr.read().decode(errors="replace").strip()
    keys, presents, digests = read_frame_log(log)
    os.unlink(log)
    print("window %s, %s: exit code %d%s; %d ENTERs typed, %d taken"
          % (window, name, code, " (%s)" % errors if errors else "", len(sent), len(keys)))
    frames = [frame if frame is not None and digests.get(frame) != digests.get(frame - 1) else None
              for frame in effect_frames(keys)]
    from_host, from_server = [], []
    aligned = len(keys) == len(sent)
    for index, ((_, taken), frame) in enumerate(zip(keys, frames)):
        shown = first_shown(presents, frame) if frame is not None else None
        if shown is None:
            continue
        from_host.append((shown - taken) / 1e6)
        if aligned:
            from_server.append((shown - sent[index]) / 1e6)
    report("from the host", from_host)
    report("from the X server", from_server if aligned else [])


# --- the browser ------------------------------------------------------------------

# Installed on the page once it has loaded: the keydowns' own times, the frame
# each key is taken for, and when each picture is drawn and goes to the screen.
PAGE_HOOK = r"""
window.latency = {keydowns: [], taken: [], drawn: [], frames: []};
const record = window.latency;
addEventListener('keydown', (event) => record.keydowns.push([event.key, event.timeStamp, performance.now()]), true);
const pc = window.pcScreen;
const show = pc.show, keyTyped = pc.keyTyped;
pc.keyTyped = function (character, scanCode, kept, frame) {
  record.taken.push([character, frame, kept]);
  return keyTyped.apply(pc, arguments);
};
pc.show = function (rgba, width, height, frame) {
  const result = show.apply(pc, arguments);
  const drawn = performance.now();
  record.drawn.push([frame, drawn]);
  requestAnimationFrame(() => record.frames.push([frame, performance.now()]));
  return result;
};
"""


def measure_browser(site_root, name, presses, chooser):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hosts", "web", "tests"))
    import browser  # the browser tests' own driver
    site = browser.Site(site_root)
    b = browser.Browser(site)
    try:
        b.open(name + ".html", hold_clock=False)
        b.loaded()
        b.js(PAGE_HOOK)
        b.press("Enter")
        b.wait_for_real("the animation", "return window.pcScreen.screen.picture.width === 320")
        time.sleep(1.0)
        for _ in range(presses):
            time.sleep(chooser.uniform(*GAPS_MS) / 1000)
            b.press("Enter")
        time.sleep(0.2)
        b.press("Escape")
        b.wait_for_real("the end", "return document.getElementById('status').dataset.exitCode || null")
        record = b.js("return window.latency")
    finally:
        b.close()
        site.close()
    downs = [(stamp, handled) for key, stamp, handled in record["keydowns"] if key == "Enter"][1:]  # not the start key
    taken = [(frame,) for character, frame, kept in record["taken"] if character == ENTER and kept][1:]
    print("browser, %s: %d ENTERs pressed, %d taken" % (name, len(downs), len(taken)))
    drawn, shown = record["drawn"], record["frames"]
    latencies = {"from the page to the canvas": [], "from the page to the screen": [],
                 "from the event to the canvas": []}
    if len(downs) == len(taken):
        for (stamp, handled), frame in zip(downs, effect_frames(taken)):
            canvas_at = first_shown(drawn, frame) if frame is not None else None
            screen_at = first_shown(shown, frame) if frame is not None else None
            if canvas_at is None or screen_at is None:
                continue
            latencies["from the page to the canvas"].append(canvas_at - handled)
            latencies["from the page to the screen"].append(screen_at - handled)
            latencies["from the event to the canvas"].append(canvas_at - stamp)
    for what, values in latencies.items():
        report(what, values)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--program", default="distance_demo", help="distance_demo (default) or flat_demo")
    parser.add_argument("--presses", type=int, default=240, help="ENTERs typed in each run (default: 240)")
    parser.add_argument("--window", default="960x720", help="the window's size (default: 960x720)")
    parser.add_argument("--site", help="the bundled site (default: BUILD/web-bundle)")
    parser.add_argument("--no-browser", action="store_true", help="measure the window only")
    parser.add_argument("--seed", type=int, default=1, help="of the random gaps between presses (default: 1)")
    options = parser.parse_args()
    chooser = random.Random(options.seed)
    program = os.path.join(options.build, "bin", options.program)
    print("from a key event to the first picture showing its effect (adapter refresh %.2f ms):" % REFRESH_MS)
    measure_window(program, options.program, options.window, options.presses, chooser)
    if not options.no_browser:
        site = options.site or os.path.join(options.build, "web-bundle")
        if not os.path.isfile(os.path.join(site, "demos.wasm")):
            sys.exit("measure_latency: no site in %s (tools/web.sh bundle %s writes it)" % (site, site))
        measure_browser(site, options.program, options.presses, chooser)
    return 0


if __name__ == "__main__":
    sys.exit(main())
