#!/usr/bin/env python3
"""measure_capture.py - how fast capture writes frames, and what memory it takes.

    tools/measure_capture.py [--build build] [--program distance_demo]
                             [--frames 10000] [--runs 5]

Runs BUILD/bin/capture over frames 0..FRAMES-1 of the program three
ways: with no output (the headless machine's own rate, the floor), with --png
into a fresh directory, and with --gif; then once more each at a tenth of the
frames, to see whether the peak memory grows with their number. The three
ways take turns, --runs times. Reported:

    frames a second       for each way, the median of its runs
    of floor              its rate over the floor's in the same run: the
                          median, and the lowest and highest in brackets
                          (goal for the GIF: at least 0.5)
    per CPU s             frames for each second of processor time, all the
                          process's threads together (the GIF is coded on a
                          thread of its own, so its rate needs a second core)
    peak memory           the process's largest resident set, at FRAMES and at
                          FRAMES / 10 (goal: the same, memory flat in frames)

A measuring script, not a test: it checks nothing and exits 0 once all runs
are done (1 when a run of capture fails). Needs only Python 3 on Linux.
"""
import argparse
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT, PTRACE_EVENT_EXIT = 0x40, 6
libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]


def peak_resident(pid):
    """The process's VmHWM in KiB: the high-water mark of its own memory, since its exec."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_capture(command):
    """Seconds of wall time, peak resident set (KiB) and processor seconds
    (all its threads) of one capture run.

    The peak is read as the process is about to exit, stopped there by the
    kernel's trace hook: the rusage a parent gets counts the memory the child
    had before its exec too, which here would be this interpreter's."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             preexec_fn=lambda: libc.ptrace(PTRACE_TRACEME, 0, None, None))
    peak = 0
    _, status = os.waitpid(child.pid, 0)  # stopped at its exec
    libc.ptrace(PTRACE_SETOPTIONS, child.pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT))
    libc.ptrace(PTRACE_CONT, child.pid, None, None)
    while True:
        _, status, usage = os.wait4(child.pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
        signal_to_pass = 0
        if status >> 8 == (signal.SIGTRAP | PTRACE_EVENT_EXIT << 8):
            peak = peak_resident(child.pid)
        elif os.WIFSTOPPED(status) and os.WSTOPSIG(status) != signal.SIGTRAP:
            signal_to_pass = os.WSTOPSIG(status)
        libc.ptrace(PTRACE_CONT, child.pid, None, ctypes.c_void_p(signal_to_pass))
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    errors = child.stderr.read().decode(errors="replace").strip()
    child.stderr.close()
    if code != 0:
        sys.exit(f"measure_capture: {' '.join(command)} failed ({code}): {errors}")
    return seconds, peak, usage.ru_utime + usage.ru_stime


def measure(capture, program, frames, runs, scratch):
    """Each way's seconds over the runs, and its highest peak; the ways take
    turns within each run, so that each run's shares compare like with like."""
    ways = {
        "no output": [],
        "PNG": ["--png", os.path.join(scratch, "png")],
        "GIF": ["--gif", os.path.join(scratch, "out.gif")],
    }
    seconds = {way: [] for way in ways}
    processor = {way: [] for way in ways}
    peaks = {way: 0 for way in ways}
    for _ in range(runs):
        for way, outputs in ways.items():
            shutil.rmtree(os.path.join(scratch, "png"), ignore_errors=True)
            elapsed, peak, busy = run_capture([capture, program, "--frames", f"0-{frames - 1}"] + outputs)
            seconds[way].append(elapsed)
            processor[way].append(busy)
            peaks[way] = max(peaks[way], peak)
    return seconds, processor, peaks


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--program", default="distance_demo", choices=["distance_demo", "flat_demo"])
    parser.add_argument("--frames", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=9)
    arguments = parser.parse_args()
    capture = os.path.join(arguments.build, "bin", "capture")
    if not os.access(capture, os.X_OK):
        sys.exit(f"measure_capture: no {capture}; build it first (./dev build)")

    tenth_frames = max(arguments.frames // 10, 1)
    with tempfile.TemporaryDirectory(prefix="measure-capture-") as scratch:
        seconds, processor, peaks = measure(capture, arguments.program, arguments.frames, arguments.runs, scratch)
        _, _, tenth_peaks = measure(capture, arguments.program, tenth_frames, 1, scratch)

    floor = seconds["no output"]
    print(f"capture {arguments.program}, frames 0..{arguments.frames - 1}, {arguments.runs} runs")
    print(f"{'':12}{'frames/s':>12}{'of floor':>18}{'per CPU s':>12}{'peak at ' + str(arguments.frames):>18}"
          f"{'peak at ' + str(tenth_frames):>18}")
    for way in seconds:
        rate = statistics.median(arguments.frames / s for s in seconds[way])
        # Each run's share against the floor of the same run: the machine's
        # other load changes from run to run, less within one.
        shares = sorted(f / s for f, s in zip(floor, seconds[way]))
        share = f"{statistics.median(shares):.2f} ({shares[0]:.2f}-{shares[-1]:.2f})"
        per_processor = statistics.median(arguments.frames / max(p, 1e-6) for p in processor[way])
        print(f"{way:12}{rate:12.0f}{share:>18}{per_processor:12.0f}{peaks[way]:15d} KiB"
              f"{tenth_peaks[way]:15d} KiB")
    gif_share = statistics.median(f / s for f, s in zip(floor, seconds["GIF"]))
    print(f"GIF / floor = {gif_share:.2f}, the median of the runs (goal >= 0.50: "
          f"{'met' if gif_share >= 0.5 else 'not met'})")
    growth = max(peaks[way] - tenth_peaks[way] for way in seconds)
    print(f"peak memory from {tenth_frames} to {arguments.frames} frames: grows by at most {max(growth, 0)} KiB")


if __name__ == "__main__":
    main()
