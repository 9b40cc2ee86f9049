#!/usr/bin/env python3
"""measure_video.py - what each video format of capture costs and keeps, beside the GIF.

    tools/measure_video.py [--build build] [--frames 700] [--runs 3]

For each program, runs BUILD/bin/capture over frames 0..FRAMES-1 with a few
keys (the light turned and moved, the colour ramp changed), writing each
video format in turn and the GIF, the formats taking turns within each run
so that their rates compare like with like; then decodes each video back
with BUILD/tests/video_check, which compares every frame with the headless
machine's own. Reported, for each program and format:

    size          the file's bytes, and its stored size and pixel aspect
    frames/s      frames captured a second of wall time, the median of the runs
    of GIF        that rate over the GIF's in the same run, in per cent: the median
    CPU s         processor seconds of all its threads, the median
    peak          the process's largest resident set
    least PSNR    the worst frame's PSNR against the headless frame scaled
                  by the window's rule ("exact": every frame identical)
    time error    the largest distance of a frame's stored start from the
                  PC's own, in microseconds

A measuring script, not a test: it checks nothing and exits 0 once all runs
are done (1 when a run fails). Needs Python 3 on Linux.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure_capture import run_capture  # noqa: E402  (its peak memory, read at the child's exit)

PROGRAMS = {
    "distance_demo": "10:SPACE 20:q 300:ENTER 500:SPACE",
    "flat_demo": "200:SPACE 400:ENTER",
}
FORMATS = ["run.webm", "run.mp4", "run.mkv", "run.apng"]


def check(video_check, path, arguments):
    """video_check's lines as a dictionary of their first word."""
    result = subprocess.run([video_check, path] + arguments, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"measure_video: video_check {path} failed: {result.stderr.strip()}")
    return {line.split()[0]: line.split()[1:] for line in result.stdout.splitlines() if line.strip()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--frames", type=int, default=700)
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    capture = os.path.join(arguments.build, "bin", "capture")
    video_check = os.path.join(arguments.build, "tests", "video_check")
    for tool in (capture, video_check):
        if not os.access(tool, os.X_OK):
            sys.exit(f"measure_video: no {tool}; build it first (./dev build)")

    with tempfile.TemporaryDirectory(prefix="measure-video-") as scratch:
        for program, keys in PROGRAMS.items():
            run = [program, "--keys", keys, "--frames", f"0-{arguments.frames - 1}"]
            ways = {name: ["--video", os.path.join(scratch, name)] for name in FORMATS}
            ways["run.gif"] = ["--gif", os.path.join(scratch, "run.gif")]
            seconds = {way: [] for way in ways}
            processor = {way: [] for way in ways}
            peaks = {way: 0 for way in ways}
            for _ in range(arguments.runs):
                for way, output in ways.items():
                    elapsed, peak, busy = run_capture([capture] + run + output)
                    seconds[way].append(elapsed)
                    processor[way].append(busy)
                    peaks[way] = max(peaks[way], peak)

            print(f"capture {' '.join(run)}, {arguments.runs} runs")
            print(f"{'':10}{'bytes':>10}  {'stored':<14}{'frames/s':>9}{'of GIF':>8}{'CPU s':>7}{'peak':>11}"
                  f"{'least PSNR':>12}{'time error':>12}")
            for way in ways:
                path = ways[way][1]
                rate = statistics.median(arguments.frames / s for s in seconds[way])
                share = statistics.median(g / s for g, s in zip(seconds["run.gif"], seconds[way]))
                busy = statistics.median(processor[way])
                if way == "run.gif":
                    stored, least, error, frames = "320x200 pal", "exact", "half kept", ""
                    size = os.path.getsize(path)
                else:
                    found = check(video_check, path, run)
                    size = int(found["size"][0])
                    stored = f"{found['size'][1]} {found['size'][2]}"
                    least = "exact" if found["exact"][0] == found["frames"][0] else f"{found['least_psnr'][0]} dB"
                    error = f"{found['time_error_us'][0]} us"
                    frames = "" if found["frames"][0] == found["frames"][2] else \
                        f"  (frames {found['frames'][0]} of {found['frames'][2]})"
                print(f"{way[4:]:10}{size:10d}  {stored:<14}{rate:9.0f}{share * 100:7.1f}%{busy:7.1f}{peaks[way]:8d} KiB"
                      f"{least:>12}{error:>12}{frames}")
            print()


if __name__ == "__main__":
    main()
