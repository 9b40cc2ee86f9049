#!/usr/bin/env python3
"""drive_replay.py - a run recorded in a real window is the run that replays.

    drive_replay.py CASE PROGRAM [CAPTURE]

CASE is one of
    record-replay   PROGRAM in a window under Xvfb with --record, typed at by
                    xdotool at irregular moments: keys beyond the start key at the
                    instruction screen, several a frame, a burst beyond the buffer,
                    a held key, extended keys, a pause; then the file replayed headless by
                    CAPTURE (capture --keys-file --png): every frame the window
                    copied to its screen (the digests of DEMOS_FRAME_LOG) is the
                    headless machine's frame of that number; then replayed in the
                    window (--replay, with keys typed meanwhile, which it ignores):
                    the same frames again, and recorded again, the same file; then
                    replayed once more and ended early by ESC (exit code 0)
    killed          --record with the program killed (SIGKILL): every key written
                    before is in the file; ended by SIGTERM: the end line too
    closed-pipe     --record into a pipe whose reader closes once the header is
                    through: the failed write is one line on standard error, the
                    program is not killed by SIGPIPE, and ESC still ends it with 0
    bad-files       no display at all: --replay with files that are no sound key
                    script for PROGRAM gives one line naming the file and line and exit
                    code 2, before any window is tried; an unwritable --record file one
                    line and 1; a sound one gets as far as the window (exit code 1)

The pauses between keys only scatter their moments; no check waits on one.
Every wait is for an event (a window, a line in a file, the program's end)
with a bound. Exit 0 when every check holds, 1 otherwise. Needs Xvfb,
xdotool and ImageMagick's convert.
"""
import difflib
import glob
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zlib

from window_harness import Failure, Xvfb, check, find_window, wait_until, without_display, xdotool

WAIT = 60.0  # seconds: the bound of every wait for an event, far beyond an idle machine's need
WINDOW = ("--window", "640x480")
FRAME_BYTES = 320 * 200 * 3


class Program:
    """A desktop program on the X server at `display`, its standard error kept."""

    def __init__(self, path, display, arguments, frame_log=None, errors=None):
        environment = dict(os.environ, DISPLAY=display)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DEMOS_FRAME_LOG", "DEMOS_PRESENT_LOG"):
            environment.pop(name, None)
        if frame_log:
            environment["DEMOS_FRAME_LOG"] = frame_log
        # A file named `errors` is appended to, so that it can be read by its
        # name while the program runs without moving the program's offset.
        self.errors = open(errors, "a+b") if errors else tempfile.TemporaryFile()
        self.process = subprocess.Popen([path, *WINDOW, *arguments], env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.errors)

    def end(self, timeout=WAIT):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the program did not end within %.0f s" % timeout)
        self.errors.seek(0)
        return code, self.errors.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def read(path):
    try:
        with open(path) as file:
            return file.read()
    except FileNotFoundError:
        return ""


def window_frames(log):
    """The digest of every frame the window copied to its screen, by frame number."""
    frames = [line.split() for line in read(log).splitlines() if line.startswith("check ")]
    numbers = [int(fields[1]) for fields in frames]
    check(numbers == list(range(len(numbers))), "the frame log has frames 0 to %d, one each" % (len(numbers) - 1))
    return [fields[3] for fields in frames]


def headless_frames(capture, keys, folder):
    """The digest of every frame capture --keys-file writes, CRC-32 of its RGB bytes as the log has it."""
    result = subprocess.run([capture, "--keys-file", keys, "--png", folder], capture_output=True, text=True,
                            timeout=WAIT * 4)
    check(result.returncode == 0 and result.stderr == "",
          "capture --keys-file replays the recording (exit code %d, %r)" % (result.returncode, result.stderr))
    files = sorted(glob.glob(os.path.join(folder, "frame-*.png")))
    digests = []
    for first in range(0, len(files), 100):
        batch = files[first:first + 100]
        rgb = subprocess.run(["convert", *batch, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             timeout=WAIT * 2).stdout
        if len(rgb) != FRAME_BYTES * len(batch):
            raise Failure("convert gave %d bytes for %d frames of 320 x 200 RGB" % (len(rgb), len(batch)))
        digests += ["%08x" % zlib.crc32(rgb[i * FRAME_BYTES:(i + 1) * FRAME_BYTES]) for i in range(len(batch))]
    return digests


def first_difference(a, b):
    for number, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return number
    return None if len(a) == len(b) else min(len(a), len(b))


def same_frames(got, expected, what):
    difference = first_difference(got, expected)
    check(difference is None, "%s: %d frames, each as the window showed it (first difference: %s)"
          % (what, len(got), difference))


def recorded_keys(text):
    """The key lines of a key script: (frame, key) pairs, the start key as frame -1."""
    keys = []
    for line in text.splitlines()[1:]:
        frame, _, key = line.partition(":")
        if frame == "start":
            keys.append((-1, key))
        elif frame.isdigit():
            keys.append((int(frame), key))
    return keys


def type_a_run(display, chooser):
    """Keys at irregular moments, as a person plays, for about six seconds."""
    pause = lambda low, high: time.sleep(chooser.uniform(low, high))
    # The start key and more behind it, at the instruction screen.
    xdotool(display, "key", "--delay", "0", "Return", "space", "q", "Next")
    pause(0.3, 0.5)
    for _ in range(6):  # several a frame
        xdotool(display, "key", "--delay", "0", *chooser.choice([["space"] * 3, ["q", "a", "space"], ["Insert", "a"]]))
        pause(0.02, 0.25)
    xdotool(display, "key", "--delay", "0", *(["r", "space"] * 15))  # 30 at once: more than the buffer holds
    pause(0.3, 0.6)
    xdotool(display, "keydown", "a")  # held: the X server repeats it
    pause(0.9, 1.1)
    xdotool(display, "keyup", "a")
    xdotool(display, "key", "Pause")  # the animation held until the next key, which is thrown away
    pause(0.4, 0.6)
    xdotool(display, "key", "Return")
    for key in ["F7", "Right", "Next", "Home", "F10", "q", "Return", "Up", "Insert"]:  # extended keys among others
        xdotool(display, "key", key)
        pause(0.0, 0.12)
    for _ in range(8):
        xdotool(display, "key", "--delay", str(chooser.randint(0, 30)), "space", "space", "a")
        pause(0.05, 0.2)
    xdotool(display, "key", "--delay", "0", "q", "Escape", "space")  # ESC with keys after it


def escape_until_ended(display, program, timeout=WAIT):
    """ESC until the program ends: a slow machine may still hold a full buffer, which drops a key."""
    deadline = time.monotonic() + timeout
    while program.process.poll() is None:
        if time.monotonic() > deadline:
            raise Failure("the program did not end within %.0f s of ESC" % timeout)
        xdotool(display, "key", "Escape")
        try:
            program.process.wait(0.5)
        except subprocess.TimeoutExpired:
            pass
    return program.end()


def case_record_replay(program, capture, folder):
    name = os.path.basename(program)
    keys, again = os.path.join(folder, "run.keys"), os.path.join(folder, "again.keys")
    log, replay_log = os.path.join(folder, "window.log"), os.path.join(folder, "replay.log")
    server = Xvfb()
    try:
        run = Program(program, server.display, ["--record", keys], log)
        try:
            find_window(server.display, name)
            type_a_run(server.display, random.Random(19))
            code, errors = escape_until_ended(server.display, run)
        finally:
            run.stop()
        check(code == 0 and errors == "", "the recorded run ends with exit code 0, nothing on standard error "
              "(%d, %r)" % (code, errors))
        text = read(keys)
        check(text.startswith("demos-key-script 1 %s\nstart:ENTER\n" % name), "the file names the program, then "
              "the start key")
        recorded = recorded_keys(text)
        frames = [frame for frame, _ in recorded]
        check(frames == sorted(frames), "frames never go back")
        check(any(frames.count(frame) >= 2 for frame in set(frames) if frame >= 0), "several keys wait at one frame")
        check(any(key.startswith("ext:") for _, key in recorded), "extended keys are recorded as ext:N")
        check(sum(1 for _, key in recorded if key == "a") >= 3, "the held key's repeats are recorded")
        holds = [int(key[len("PAUSE:"):]) for _, key in recorded if key.startswith("PAUSE:")]
        check(len(holds) == 1 and holds[0] >= 14, "the pause is recorded with the refreshes it held, over 0.4 s "
              "(%s)" % holds)
        print("the recording: %d keys; of the burst's 15 R, %d were taken" % (len(recorded), sum(
            1 for _, key in recorded if key == "r")))
        shown = window_frames(log)
        check(text.endswith("end:%d\n" % len(shown)), "the file ends with end:%d, the frames the window showed"
              % len(shown))

        same_frames(headless_frames(capture, keys, os.path.join(folder, "frames")), shown,
                    "replayed headless by capture")

        replay = Program(program, server.display, ["--replay", keys, "--record", again], replay_log)
        try:
            find_window(server.display, name)
            for _ in range(10):  # the user's keys while it replays: not typed
                xdotool(server.display, "key", "--delay", "0", "q", "space", "Return")
            code, errors = replay.end()
        finally:
            replay.stop()
        check(code == 0 and errors == "", "the replay ends with exit code 0 (%d, %r)" % (code, errors))
        same_frames(window_frames(replay_log), shown, "replayed in the window")
        replayed = read(again)
        check(replayed == text, "recorded while it replays, the run gives the same file%s" % "".join(
            "\n  " + line for line in list(difflib.unified_diff(text.splitlines(), replayed.splitlines(), "recorded",
                                                                "recorded again", lineterm=""))[:40]))

        early = Program(program, server.display, ["--replay", keys], replay_log)
        try:
            find_window(server.display, name)
            xdotool(server.display, "key", "Escape")
            code, errors = early.end()
        finally:
            early.stop()
        check(code == 0 and errors == "", "ESC ends a replay's program as usual: exit code 0 (%d, %r)"
              % (code, errors))
    finally:
        server.stop()


def case_killed(program, folder):
    name = os.path.basename(program)
    server = Xvfb()
    try:
        for how, stop in (("SIGKILL", signal.SIGKILL), ("SIGTERM", signal.SIGTERM)):
            keys = os.path.join(folder, "%s.keys" % how)
            run = Program(program, server.display, ["--record", keys])
            try:
                find_window(server.display, name)
                xdotool(server.display, "key", "--delay", "0", "Return", "space")
                wait_until(lambda: re.search(r"\n\d+:SPACE\n", read(keys)), "the SPACE in the file", WAIT)
                xdotool(server.display, "key", "--delay", "0", "q", "Next", "a")
                wait_until(lambda: re.search(r":a\n$", read(keys)), "the last key in the file", WAIT)
                written = read(keys)
                run.process.send_signal(stop)
                code, _ = run.end()
            finally:
                run.stop()
            lines = read(keys).splitlines()
            check(lines[:2] == ["demos-key-script 1 %s" % name, "start:ENTER"], "%s: the header and start key" % how)
            check([key for _, key in recorded_keys(read(keys))][1:5] == ["SPACE", "q", "ext:81", "a"],
                  "%s: every key typed is in the file" % how)
            if stop == signal.SIGKILL:
                check(code == -signal.SIGKILL and read(keys) == written, "killed, the file is as it was written")
            else:
                check(code == 255 and re.fullmatch(r"end:\d+", lines[-1]) is not None,
                      "ended by SIGTERM (exit code %d), the file has its end line" % code)
    finally:
        server.stop()


def case_closed_pipe(program, folder):
    """--record into a pipe whose reader goes: one line, and the run goes on to its ESC."""
    name = os.path.basename(program)
    fifo, errors = os.path.join(folder, "run.keys"), os.path.join(folder, "errors")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # there from the start: the program's open returns
    server = Xvfb()
    try:
        run = Program(program, server.display, ["--record", fifo], errors=errors)
        try:
            find_window(server.display, name)
            taken = []

            def header():
                try:
                    taken.append(os.read(reader, 4096).decode())
                except BlockingIOError:
                    pass
                return "".join(taken).endswith("\n")

            wait_until(header, "the key script's header in the pipe", WAIT)
            check("".join(taken) == "demos-key-script 1 %s\n" % name, "the header came through the pipe")
            os.close(reader)
            reader = None
            xdotool(server.display, "key", "Return")  # its line meets a pipe no one reads
            wait_until(lambda: run.process.poll() is not None or read(errors), "the program's end or its line", WAIT)
            check(run.process.poll() is None,
                  "the program lives on once its pipe is closed (ended with %s)" % run.process.returncode)
            xdotool(server.display, "key", "--delay", "0", "space", "space")
            code, said = escape_until_ended(server.display, run)
        finally:
            run.stop()
        line = "%s: cannot write %s: Broken pipe\n" % (name, fifo)
        check(code == 0 and said == line,
              "ESC ends the run with exit code 0 and the failed write was one line %r (got %d, %r)" % (line, code, said))
    finally:
        if reader is not None:
            os.close(reader)
        server.stop()


def case_bad_files(program, folder):
    name = os.path.basename(program)
    environment = without_display()
    header = "demos-key-script 1 %s\n" % name
    other = "flat_demo" if name == "distance_demo" else "distance_demo"
    path = os.path.join(folder, "bad.keys")
    cases = [
        (None, "%s: cannot read it: No such file or directory" % path),
        ("\x89PNG\r\n",
         "%s:1: not a key script: its first line is '\\x89PNG', not 'demos-key-script 1 PROGRAM'" % path),
        ("demos-key-script 1 %s\n" % other, "%s:1: the keys of '%s', not of %s" % (path, other, name)),
        (header + "start:ENTER\n4:SPACE\n5 SPACE\n",
         "%s:4: '5 SPACE' is not FRAME:KEY, start:KEY or end:FRAME" % path),
        (header + "9:SPACE\n2:SPACE\n", "%s:3: frame 2 comes after frame 9: frames never go back" % path),
        (header + "3:F7\n", "%s:2: no key 'F7' (ENTER, SPACE, ESC, a printable character, chr:N or ext:N)" % path),
    ]
    for contents, line in cases:
        if os.path.exists(path):
            os.unlink(path)
        if contents is not None:
            with open(path, "wb") as file:
                file.write(contents.encode("latin-1"))
        result = subprocess.run([program, "--replay", path], env=environment, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=WAIT)
        check(result.returncode == 2 and result.stdout == "" and result.stderr == "%s: %s\n" % (name, line),
              "--replay %s: exit code 2 and the one line %r (got %d, %r)"
              % ("a missing file" if contents is None else repr(contents[:24]), line, result.returncode,
                 result.stderr))
    unwritable = os.path.join(folder, "no-such-folder", "run.keys")
    result = subprocess.run([program, "--record", unwritable], env=environment, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=WAIT)
    expected = "%s: cannot record the keys: cannot write %s: No such file or directory\n" % (name, unwritable)
    check(result.returncode == 1 and result.stderr == expected,
          "--record into a missing folder: exit code 1 and one line (got %d, %r)" % (result.returncode, result.stderr))
    with open(path, "w") as file:
        file.write(header + "start:ENTER\n0:ESC\nend:1\n")
    old, new = os.path.join(folder, "old.keys"), os.path.join(folder, "new.keys")
    with open(old, "w") as file:
        file.write("an earlier recording\n")
    for record in (old, new):
        result = subprocess.run([program, "--replay", path, "--record", record], env=environment,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=WAIT)
        check(result.returncode == 1 and result.stderr.startswith("%s: cannot open a window: " % name),
              "a sound script gets as far as the window (exit code %d, %r)" % (result.returncode, result.stderr))
    check(read(old) == "an earlier recording\n" and not os.path.exists(new),
          "a run that never opened its window leaves the --record file as it found it")


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    case, program = sys.argv[1], sys.argv[2]
    missing = [tool for tool in ("Xvfb", "xdotool", "convert") if shutil.which(tool) is None]
    if missing and case != "bad-files":
        print("FAILED: missing %s (./dev test installs xvfb, xdotool and imagemagick)" % ", ".join(missing))
        return 1
    with tempfile.TemporaryDirectory(prefix="replay-") as folder:
        try:
            if case == "record-replay":
                case_record_replay(program, sys.argv[3], folder)
            elif case == "killed":
                case_killed(program, folder)
            elif case == "closed-pipe":
                case_closed_pipe(program, folder)
            elif case == "bad-files":
                case_bad_files(program, folder)
            else:
                print("no case %r" % case, file=sys.stderr)
                return 2
        except (Failure, subprocess.SubprocessError, OSError) as failure:
            print("FAILED:", failure)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
