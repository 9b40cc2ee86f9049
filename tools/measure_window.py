#!/usr/bin/env python3
"""measure_window.py - how a program paces and what it costs in a real window.

    tools/measure_window.py [--build build] [--program PATH] [--start-keys Return]
                            [--seconds 10] [--window 960x720 | --fullscreen]
                            [--desktop WIDTHxHEIGHT] [--scalers cpu,renderer]
                            [--lp-threads N ...] [--state spinning|text|minimised|covered]
                            [--no-floor]

Runs the program (default: BUILD/bin/distance_demo) in a window of
`--window` (or full screen) under an Xvfb of its own (`--desktop`, by default
1600 x 1200 for a window, 1920 x 1080 for full screen), types the start keys
(xdotool) so it reaches its animation, lets it run, ends it with ESC; then
does the same with BUILD/bin/present_floor, the bare SDL program that
presents a 320 x 200 picture at the adapter's rate through the same window
and scaling. Both log their presents (DEMOS_PRESENT_LOG, see
hosts/sdl/sdl_present_log.h).

The pair runs once for each way of scaling (DEMOS_SCALER): "cpu", the
scaler of our own that a window uses where the renderer is software, as
under Xvfb; "renderer", SDL's renderer, which here is Mesa's software GL.
The renderer runs twice: with Mesa's own thread count, as a user's session
would, for the pacing; then with LP_NUM_THREADS=0, so the GL work is done on
the program's own thread and its CPU time counts it, for the cost against
the floor. (On one thread the software GL may need more than a refresh for a
frame; the floor then misses refreshes too.) `--lp-threads` picks those runs
instead. Reported side by side, over the same span of `--seconds` of
animation:

    frames per second       goal 70.086 within 0.1 %
    frame-to-frame jitter   standard deviation of the intervals, goal < 0.5 ms;
                            "shown" times the frame reaching the display server,
                            "handed over" the moment the refresh began its way
    missed refreshes        refreshes that were never shown
    start to text screen    process start to the first text-mode frame (< 200 ms)
    CPU / wall              the process's CPU time over the span (all threads);
                            goal at most 1.2 x the floor's; on the CPU's path
                            at most 0.15 in a 960 x 720 window and 0.40 in full
                            screen at 1920 x 1080

`--state` measures the program in another state than its animation
("spinning"): "text", its instruction screen with the blinking cursor;
"minimised", the animation with the window iconified by openbox (started
for it); "covered", the animation under another window (xlogo) that covers
it whole. `--no-floor` leaves out present_floor.

A measuring script, not a test: it checks nothing and always exits 0 once
all runs are done. Needs Xvfb and xdotool.
"""
import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REFRESH_HZ = 31469 / 449
WARM_UP_SECONDS = 1.0  # after the start keys, before the span is measured


def start_xvfb(desktop):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", desktop + "x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        if not select.select([read_end], [], [], 20)[0]:
            sys.exit("measure_window: Xvfb did not start")
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("measure_window: Xvfb ended at once")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def cpu_seconds(pid):
    """CPU time of every thread of the process, from the scheduler's nanosecond counts."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as counts:
                total += int(counts.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that has just ended
    return total / 1e9


def xdotool(display, *arguments):
    return subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=20, check=True).stdout


def hide(display, window, state, desktop):
    """Puts the window in `state`; returns what must be ended afterwards."""
    if state == "minimised":
        xdotool(display, "windowminimize", "--sync", window)
    elif state == "covered":
        cover = subprocess.Popen(["xlogo", "-geometry", "%s+0+0" % desktop], env=dict(os.environ, DISPLAY=display),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xdotool(display, "search", "--sync", "--onlyvisible", "--class", "xlogo")
        return cover
    return None


def measure(display, path, title, window_options, start_keys, stop, seconds, scaler, lp_threads, server_pid,
            state="spinning", desktop=""):
    log = tempfile.NamedTemporaryFile(prefix="present-", suffix=".log", delete=False).name
    environment = dict(os.environ, DISPLAY=display, DEMOS_PRESENT_LOG=log, DEMOS_SCALER=scaler)
    if scaler == "default":
        environment.pop("DEMOS_SCALER")  # the window's own choice
    environment.pop("SDL_VIDEODRIVER", None)
    environment.pop("LP_NUM_THREADS", None)
    if lp_threads >= 0:
        environment["LP_NUM_THREADS"] = str(lp_threads)
    spawned = time.monotonic_ns()
    process = subprocess.Popen([path, *window_options], env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    window = xdotool(display, "search", "--sync", "--onlyvisible", "--pid", str(process.pid)).split()[0]
    xdotool(display, "windowfocus", "--sync", window)
    time.sleep(0.5)  # the instruction screen is up and waiting
    for key in start_keys if state != "text" else []:
        xdotool(display, "key", key)
    cover = hide(display, window, state, desktop)
    time.sleep(WARM_UP_SECONDS)

    span_start = time.monotonic_ns()
    cpu_start, server_start = cpu_seconds(process.pid), cpu_seconds(server_pid)
    time.sleep(seconds)
    span_end = time.monotonic_ns()
    cpu_end, server_end = cpu_seconds(process.pid), cpu_seconds(server_pid)
    wall = (span_end - span_start) / 1e9

    if cover is not None:
        cover.terminate()
        cover.wait()
    if state == "minimised":
        xdotool(display, "windowactivate", "--sync", window)
    stop(process, display)
    try:
        code = process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        code = process.wait()
    errors = process.stderr.read().decode(errors="replace").strip()

    with open(log) as lines:
        header = lines.readline().lstrip("# ").strip()
        records = [[int(field) for field in line.split()] for line in lines if line.strip()]
    os.unlink(log)
    text = [r for r in records if r[3] == 720]
    frames = [r for r in records if r[3] == (720 if state == "text" else 320) and span_start <= r[1] <= span_end]
    result = {"path": header, "exit code": code, "errors": errors, "frames": len(frames),
              "rows": statistics.mean(r[5] for r in frames) if frames and len(frames[0]) > 5 else float("nan"),
              "cpu": (cpu_end - cpu_start) / wall, "server cpu": (server_end - server_start) / wall}
    if text:
        result["first text"] = (text[0][1] - spawned) / 1e6
    if len(text) > 1:
        result["second text"] = (text[1][1] - spawned) / 1e6
    if len(frames) > 2:
        shown = [(b[1] - a[1]) / 1e6 for a, b in zip(frames, frames[1:])]
        handed = [(b[0] - a[0]) / 1e6 for a, b in zip(frames, frames[1:])]
        result["fps"] = (len(frames) - 1) / ((frames[-1][1] - frames[0][1]) / 1e9)
        result["jitter shown"] = statistics.pstdev(shown)
        result["jitter handed"] = statistics.pstdev(handed)
        result["longest interval"] = max(shown)
        result["missed"] = sum(b[2] - a[2] - 1 for a, b in zip(frames, frames[1:]))
        result["render"] = statistics.mean((r[1] - r[0]) / 1e6 for r in frames)
    return result


def press_escape(process, display):
    xdotool(display, "key", "Escape")


def terminate(process, display):
    process.send_signal(signal.SIGTERM)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--program", help="the program to measure (default: BUILD/bin/distance_demo)")
    parser.add_argument("--start-keys", default="Return", help="xdotool keys that start the animation, "
                        "separated by spaces (default: Return)")
    parser.add_argument("--seconds", type=float, default=10.0, help="length of the measured span (default: 10)")
    parser.add_argument("--window", default="960x720", help="the window's size (default: 960x720)")
    parser.add_argument("--fullscreen", action="store_true", help="full screen instead of a window")
    parser.add_argument("--desktop", help="the Xvfb screen (default: 1600x1200, or 1920x1080 with --fullscreen)")
    parser.add_argument("--scalers", default="cpu,renderer", help="the ways of scaling to measure, in order; "
                        "'default' leaves it to the window (default: cpu,renderer)")
    parser.add_argument("--lp-threads", type=int, action="append",
                        help="LP_NUM_THREADS for Mesa's software GL on the renderer's path, -1 to leave it to "
                        "Mesa; may be given more than once (default: -1, for the pacing, then 0, for the CPU)")
    parser.add_argument("--state", default="spinning", choices=("spinning", "text", "minimised", "covered"))
    parser.add_argument("--no-floor", action="store_true", help="measure the program alone")
    options = parser.parse_args()
    window_options = ["--fullscreen"] if options.fullscreen else ["--window", options.window]
    desktop = options.desktop or ("1920x1080" if options.fullscreen else "1600x1200")
    program = options.program or os.path.join(options.build, "bin", "distance_demo")
    floor = os.path.join(options.build, "bin", "present_floor")
    for path in (program, floor):
        if not os.access(path, os.X_OK):
            sys.exit("measure_window: %s is not built" % path)

    title = os.path.basename(program)
    version = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=20).stdout.strip()
    where = "full screen" if options.fullscreen else "a %s window" % options.window
    print("%s in %s on a %s Xvfb" % (version, where, desktop), flush=True)
    server, display = start_xvfb(desktop)
    manager = None
    if options.state == "minimised":
        manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(1.0)  # openbox has taken the screen
    try:
        for scaler in options.scalers.split(","):
            for lp_threads in (options.lp_threads or [-1, 0]) if scaler == "renderer" else [-1]:
                threads = ", LP_NUM_THREADS=%d" % lp_threads if lp_threads >= 0 else ""
                print("measuring %s for %.0f s, then present_floor (DEMOS_SCALER=%s%s) ..."
                      % (title, options.seconds, scaler, threads), flush=True)
                ours = measure(display, program, title, window_options, options.start_keys.split(), press_escape,
                               options.seconds, scaler, lp_threads, server.pid, options.state, desktop)
                base = {"errors": ""}
                if not options.no_floor:
                    base = measure(display, floor, "present_floor", window_options, [], terminate, options.seconds,
                                   scaler, lp_threads, server.pid, options.state, desktop)
                report(title, ours, base)
    finally:
        if manager is not None:
            manager.terminate()
            manager.wait()
        server.terminate()
        server.wait()
    return 0


def report(title, ours, base):
    def cell(result, key, form):
        return form % result[key] if key in result else "-"

    rows = [
        ("path", "path", "%s", ""),
        ("frames in the span", "frames", "%d", ""),
        ("frames per second", "fps", "%.3f", "70.086 +- 0.070"),
        ("jitter, shown (ms)", "jitter shown", "%.3f", "< 0.5"),
        ("jitter, handed over (ms)", "jitter handed", "%.3f", "< 0.5"),
        ("longest interval (ms)", "longest interval", "%.2f", "%.2f" % (1000 / REFRESH_HZ)),
        ("missed refreshes", "missed", "%d", "0"),
        ("drawing a frame (ms)", "render", "%.2f", ""),
        ("window rows sent a frame", "rows", "%.1f", ""),
        ("start to text screen (ms)", "first text", "%.1f", "< 200"),
        ("start to first lines (ms)", "second text", "%.1f", ""),
        ("CPU / wall", "cpu", "%.3f", "<= 1.2 x floor"),
        ("Xvfb CPU / wall", "server cpu", "%.3f", ""),
        ("exit code", "exit code", "%d", ""),
    ]
    print()
    print("%-28s %24s %24s   %s" % ("", title, "present_floor", "goal"))
    for label, key, form, goal in rows:
        print("%-28s %24s %24s   %s" % (label, cell(ours, key, form)[:24], cell(base, key, form)[:24], goal))
    if base.get("cpu"):
        print("%-28s %24.2f" % ("CPU, program / floor", ours["cpu"] / base["cpu"]))
    for name, result in ((title, ours), ("present_floor", base)):
        if result["errors"]:
            print("%s wrote on standard error: %s" % (name, result["errors"]))
    print(flush=True)

if __name__ == "__main__":
    sys.exit(main())
