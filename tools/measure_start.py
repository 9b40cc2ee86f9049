#!/usr/bin/env python3
"""measure_start.py - what a program costs from its start: memory, threads, time to the first picture.

    tools/measure_start.py [--build build] [--program PATH ...] [--runs 5] [--desktop 1600x1200]

Starts each program (default: BUILD/bin/distance_demo) in a window under an
Xvfb of its own, `--runs` times left to choose its way of scaling and as
many times held to the CPU's (DEMOS_SCALER=cpu), alternating, and reports
for each the medians of:

    resident memory     VmRSS once the text screen has been shown for 1 s (MB)
    threads             the process's threads then
    first picture       process start to the first text-mode picture shown (ms,
                        from DEMOS_PRESENT_LOG)
    GL in the process   whether a GL or EGL library is mapped then

and the ratios of the default start to the CPU's. Several --program give
several builds side by side in the same run (today's and a changed one, say).
A measuring script, not a test: it checks nothing. Needs Xvfb and xdotool.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure_window import start_xvfb, xdotool  # noqa: E402

GL_LIBRARIES = ("libGL", "libEGL", "libGLX", "_dri.so", "libgallium", "libOpenGL")


def status_field(pid, name):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def gl_mapped(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return any(any(name in line for name in GL_LIBRARIES) for line in maps)


def one_start(display, program, scaler):
    log = tempfile.NamedTemporaryFile(prefix="start-", suffix=".log", delete=False).name
    environment = dict(os.environ, DISPLAY=display, DEMOS_PRESENT_LOG=log)
    environment.pop("SDL_VIDEODRIVER", None)
    environment.pop("DEMOS_SCALER", None)
    if scaler:
        environment["DEMOS_SCALER"] = scaler
    spawned = time.monotonic_ns()
    process = subprocess.Popen([program, "--window", "960x720"], env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xdotool(display, "search", "--sync", "--onlyvisible", "--pid", str(process.pid))
    time.sleep(1.0)  # the text screen is up; whatever the start loaded is still there
    result = {"rss": status_field(process.pid, "VmRSS") / 1024, "threads": status_field(process.pid, "Threads"),
              "gl": gl_mapped(process.pid)}
    process.terminate()
    process.wait(20)
    with open(log) as lines:
        result["path"] = lines.readline().lstrip("# ").strip()
        records = [[int(field) for field in line.split()] for line in lines if line.strip()]
    os.unlink(log)
    text = [r for r in records if r[3] == 720]
    result["first"] = (text[0][1] - spawned) / 1e6 if text else float("nan")
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--program", action="append", help="a program to measure; may be given more than once")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--desktop", default="1600x1200")
    options = parser.parse_args()
    programs = options.program or [os.path.join(options.build, "bin", "distance_demo")]
    server, display = start_xvfb(options.desktop)
    results = {(p, s): [] for p in programs for s in ("", "cpu")}
    try:
        for _ in range(options.runs):
            for program in programs:
                for scaler in ("", "cpu"):
                    results[(program, scaler)].append(one_start(display, program, scaler))
    finally:
        server.terminate()
        server.wait()
    print("%-44s %-8s %10s %8s %14s %6s  %s" % ("program", "scaler", "RSS (MB)", "threads", "first pic (ms)",
                                                 "GL", "path"))
    for program in programs:
        medians = {}
        for scaler in ("", "cpu"):
            runs = results[(program, scaler)]
            medians[scaler] = {key: statistics.median(r[key] for r in runs) for key in ("rss", "threads", "first")}
            print("%-44s %-8s %10.1f %8d %14.1f %6s  %s" % (program[-44:], scaler or "default", medians[scaler]["rss"],
                                                          medians[scaler]["threads"], medians[scaler]["first"],
                                                          "yes" if any(r["gl"] for r in runs) else "no",
                                                          runs[0]["path"]))
        print("%-44s %-8s %10.2f %8.2f %14.2f" % ("", "ratio", medians[""]["rss"] / medians["cpu"]["rss"],
                                               medians[""]["threads"] / medians["cpu"]["threads"],
                                               medians[""]["first"] / medians["cpu"]["first"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
