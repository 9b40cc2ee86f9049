#!/usr/bin/env python3
"""drive_wine.py - the Windows executables as a Windows user meets them, under Wine on Xvfb.

    drive_wine.py CASE [arguments]

CASE is one of
    executable EXE NAME VERSION [--gui]
                  the file itself: a GUI-subsystem executable (with --gui; a
                  console one without) that imports only Windows' own DLLs,
                  carrying its icon (with --gui), its manifest and its version,
                  read from the PE file's resources
    streams LAUNCHER VERSION
                  --help and --version reach standard output, a bad option standard
                  error with exit code 2, with no window and no message box
    message-box START_DETACHED EXE
                  started with no standard streams and no console (as Explorer
                  starts it; START_DETACHED launches the build's start_detached),
                  a bad option shows one message box titled with the program's
                  name; OK ends the program with exit code 2
    close LAUNCHER CLOSE_WINDOW
                  the window's close button while the animation runs ends the
                  program with exit code 255
    print-screen LAUNCHER CAPTURE
                  Print Screen saves the frame shown into the user's Pictures
                  folder, byte for byte the PNG the native capture tool writes
                  for one of the frames shown
    fullscreen LAUNCHER
                  Alt+Enter covers the screen, again brings the window back

LAUNCHER runs a Windows executable under Wine (the build's wine/NAME); its
name is the program's. CAPTURE and CLOSE_WINDOW are a native build's. Exit 0
when every check holds, 1 otherwise (a missing tool too, naming its Debian
package).
"""
import glob
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from window_harness import (EVENT_TIMEOUT, TOOLS, Failure, Xvfb, check, find_window, in_a_window,  # noqa: E402
                            require_tools, shot_when_viewable, wait_until, xdotool)
from drive_demo import REFRESH_RATE, coloured, sampled_frame  # noqa: E402

WINDOW = ("--window", "960x720")
SCREEN = (1600, 1200)

# What a statically linked program may import: Windows' own DLLs.
SYSTEM_DLLS = {"advapi32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
               "shell32.dll", "user32.dll", "version.dll", "winmm.dll", "setupapi.dll", "shlwapi.dll", "uuid.dll"}

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def require(path, what):
    if not os.path.exists(path):
        raise Failure("no %s at %s (a native build makes it: ./dev build)" % (what, path))


# --- the PE file -----------------------------------------------------------

class PeFile:
    """The few parts of a PE executable read here: its subsystem and its resources."""

    def __init__(self, path):
        with open(path, "rb") as file:
            self.data = file.read()
        check(self.data[:2] == b"MZ", "%s is an MZ executable" % os.path.basename(path))
        header = struct.unpack_from("<I", self.data, 0x3C)[0]
        check(self.data[header:header + 4] == b"PE\0\0", "with a PE header")
        sections, optional_size = struct.unpack_from("<2xH12xH", self.data, header + 4)
        optional = header + 24
        check(struct.unpack_from("<H", self.data, optional)[0] == 0x20B, "a 64-bit (PE32+) image")
        self.subsystem = struct.unpack_from("<H", self.data, optional + 68)[0]
        directories = optional + 112
        self.resource_rva = struct.unpack_from("<I", self.data, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for n in range(sections):
            entry = table + 40 * n
            virtual_size, rva, raw_size, raw = struct.unpack_from("<IIII", self.data, entry + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise Failure("address %#x is in no section" % rva)

    def resources(self):
        """{type: [bytes of each resource of that type]}."""
        if self.resource_rva == 0:
            return {}
        base = self.offset(self.resource_rva)

        def entries(at):
            named, numbered = struct.unpack_from("<12xHH", self.data, base + at)
            for n in range(named + numbered):
                identifier, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * n)
                yield identifier, target

        def leaves(at):
            for _, target in entries(at):
                if target & 0x80000000:
                    yield from leaves(target & 0x7FFFFFFF)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    yield self.data[self.offset(rva):self.offset(rva) + size]
        found = {}
        for kind, target in entries(0):
            if target & 0x80000000:
                found[kind] = list(leaves(target & 0x7FFFFFFF))
        return found


def case_executable(path, name, version, gui):
    require(path, name + ".exe")
    pe = PeFile(path)
    check(pe.subsystem == (2 if gui else 3), "subsystem %d: %s (got %d)" % (
        2 if gui else 3, "Windows GUI, no console window" if gui else "the console", pe.subsystem))
    # The imports as binutils reads them: an independent reader of the same file.
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True,
                          timeout=EVENT_TIMEOUT)
    if dump.returncode != 0:
        raise Failure("x86_64-w64-mingw32-objdump failed (Debian package binutils-mingw-w64-x86-64): %s"
                      % dump.stderr)
    dlls = {line.split(":", 1)[1].strip().lower() for line in dump.stdout.splitlines() if "DLL Name:" in line}
    check(dlls and dlls <= SYSTEM_DLLS, "it imports only Windows' own DLLs (%s)" % ", ".join(sorted(dlls)))
    resources = pe.resources()
    if gui:
        groups = resources.get(RT_GROUP_ICON, [])
        check(len(groups) == 1, "one icon group")
        count = struct.unpack_from("<H", groups[0], 4)[0]
        sizes = sorted(groups[0][6 + 14 * n] or 256 for n in range(count))
        check(sizes == [16, 24, 32, 48, 64, 128, 256], "icons of 16 to 256 pixels (got %s)" % sizes)
        icons = resources.get(RT_ICON, [])
        check(len(icons) == count and all(icon[:8] == b"\x89PNG\r\n\x1a\n" for icon in icons),
              "each icon a PNG image")
    versions = resources.get(RT_VERSION, [])
    check(len(versions) == 1, "one version resource")
    text = versions[0].decode("utf-16-le", errors="replace")
    for key, value in (("FileVersion", version), ("ProductVersion", version), ("OriginalFilename", name + ".exe")):
        match = re.search(key + r"\x00+([^\x00]*)", text)
        check(match and match.group(1) == value, "%s is %s (got %s)" % (key, value, match and match.group(1)))
    fixed = versions[0].find(struct.pack("<I", 0xFEEF04BD))
    numbers = struct.unpack_from("<HHHH", versions[0], fixed + 8)
    parts = [int(p) for p in version.split(".")]
    check((numbers[1], numbers[0], numbers[3]) == tuple(parts), "the fixed file version is %s" % version)
    manifests = resources.get(RT_MANIFEST, [])
    check(len(manifests) == 1, "one manifest")
    manifest = manifests[0].decode()
    for wanted in ('level="asInvoker"', ">UTF-8</activeCodePage>", ">PerMonitorV2</dpiAwareness>"):
        check(wanted in manifest, "the manifest asks for %s" % wanted)


# --- the streams and the message box -----------------------------------------

def headless():
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    return environment


def case_streams(launcher, version):
    name = os.path.basename(launcher)

    def run(*arguments):
        try:
            return subprocess.run([launcher, *arguments], capture_output=True, text=True, timeout=4 * EVENT_TIMEOUT,
                                  env=headless(), stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise Failure("%s %s did not end within %.0f s (a message box waiting?)" % (
                name, " ".join(arguments), 4 * EVENT_TIMEOUT))
    shown = run("--help")
    check(shown.returncode == 0, "--help: exit code 0 (got %d: %s)" % (shown.returncode, shown.stderr))
    check(shown.stdout.startswith("usage: " + name), "--help: the usage on standard output (%r)" % shown.stdout[:60])
    check(shown.stderr == "", "--help: nothing on standard error (%r)" % shown.stderr)
    shown = run("--version")
    check(shown.returncode == 0 and shown.stdout == "%s %s\n" % (name, version),
          "--version: %r on standard output (got %r)" % ("%s %s" % (name, version), shown.stdout))
    shown = run("--no-such-option")
    check(shown.returncode == 2, "a bad option: exit code 2 (got %d)" % shown.returncode)
    lines = shown.stderr.splitlines()
    check(len(lines) == 1 and lines[0].startswith(name + ": ") and "--no-such-option" in lines[0],
          "a bad option: one line on standard error naming the program and the option (%r)" % shown.stderr)
    check(shown.stdout == "", "and nothing on standard output")


def case_message_box(start_detached, exe):
    name = os.path.splitext(os.path.basename(exe))[0]
    require_tools()
    server = Xvfb(*SCREEN)
    try:
        process = subprocess.Popen([start_detached, exe, "--no-such-option"], env=server.environment(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = find_window(server.display, name)
            shot = wait_until(lambda: shot_when_viewable(server.display, window), "a screenshot of the box")
            check(shot.width < 900 and shot.height < 400, "a small box, not the program's window (%d x %d)"
                  % (shot.width, shot.height))
            colours = {shot.at(x, y) for x in range(0, shot.width, 3) for y in range(0, shot.height, 3)}
            check(len(colours) > 3, "with something drawn in it (%d colours)" % len(colours))
            check(process.poll() is None, "the program waits for the box to be answered")
            xdotool(server.display, "key", "--window", window, "Return")
            code = process.wait(timeout=EVENT_TIMEOUT)
            check(code == 2, "OK ends it with the bad option's exit code 2 (got %d)" % code)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    finally:
        server.stop()


# --- the window ---------------------------------------------------------------

def start_animation(display, name):
    window = find_window(display, name)
    entered = time.monotonic()
    xdotool(display, "key", "Return")

    def animation():
        shot = shot_when_viewable(display, window)
        if shot is None or (shot.width, shot.height) != (960, 720):
            return None
        shown = sampled_frame(shot)
        return shown if coloured(shown) else None
    wait_until(animation, "the window showing the animation after ENTER")
    return window, entered


def case_close(launcher, close_window):
    name = os.path.basename(launcher)
    require(close_window, "close_window")

    def steer(display, program):
        window, _ = start_animation(display, name)
        subprocess.run([close_window, window], env=dict(os.environ, DISPLAY=display), check=True,
                       timeout=EVENT_TIMEOUT)
        code = program.exit_code()
        check(code == 255, "the window's close button ends the program with exit code 255 (got %d)" % code)
    return in_a_window(launcher, steer, arguments=WINDOW, screen=SCREEN)


def windows_to_unix(path):
    """A Windows path of the Wine prefix as the Unix file it is (through its dosdevices)."""
    prefix = os.environ.get("DEMOS_WINE_PREFIX")
    match = re.fullmatch(r"([A-Za-z]):\\(.*)", path)
    check(prefix and match, "a Windows path with a drive letter, in a known prefix (%r)" % path)
    return os.path.join(prefix, "dosdevices", match.group(1).lower() + ":", *match.group(2).split("\\"))


def case_print_screen(launcher, capture):
    name = os.path.basename(launcher)
    require(capture, "native capture tool")

    def steer(display, program):
        window, entered = start_animation(display, name)
        xdotool(display, "key", "--window", window, "Print")
        xdotool(display, "key", "--window", window, "Escape")
        code = program.exit_code()
        count = math.ceil((time.monotonic() - entered) * REFRESH_RATE) + 2
        check(code == 0, "ESC after Print Screen: exit code 0 (got %d)" % code)
        said = program.stderr().strip()
        match = re.fullmatch(re.escape(name) + r": screen saved to (.*)", said)
        check(match, "one line names the file (%r)" % said)
        saved = match.group(1)
        check(re.fullmatch(r"C:\\users\\[^\\]+\\Pictures\\%s-\d{4}\.png" % re.escape(name), saved, re.IGNORECASE),
              "in the user's Pictures folder, numbered (%s)" % saved)
        path = windows_to_unix(saved)
        try:
            with open(path, "rb") as file:
                shot = file.read()
            with tempfile.TemporaryDirectory() as folder:
                subprocess.run([capture, name, "--frames", "0-%d" % (count - 1), "--png", folder], check=True,
                               timeout=4 * EVENT_TIMEOUT)
                frames = sorted(glob.glob(os.path.join(folder, "frame-*.png")))
                same = [n for n, frame in enumerate(frames) if open(frame, "rb").read() == shot]
            check(same, "the file is byte for byte the native capture's PNG of one of the %d frames shown (%s)"
                  % (count, same))
        finally:
            if os.path.exists(path):
                os.remove(path)
    return in_a_window(launcher, steer, arguments=WINDOW, screen=SCREEN)


def geometry(display, window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=dict(os.environ, DISPLAY=display),
                         capture_output=True, text=True, timeout=EVENT_TIMEOUT).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


def case_fullscreen(launcher):
    name = os.path.basename(launcher)

    def steer(display, program):
        window, _ = start_animation(display, name)
        xdotool(display, "key", "--window", window, "alt+Return")
        wait_until(lambda: geometry(display, window) == SCREEN, "Alt+Enter covering the %d x %d screen" % SCREEN)
        check(True, "Alt+Enter: the window covers the screen")
        xdotool(display, "key", "--window", window, "alt+Return")
        wait_until(lambda: geometry(display, window) == (960, 720), "Alt+Enter again: 960 x 720")
        check(True, "Alt+Enter again: the window is back at 960 x 720")
        xdotool(display, "key", "--window", window, "Escape")
        code = program.exit_code()
        check(code == 0, "ESC: exit code 0 (got %d)" % code)
    return in_a_window(launcher, steer, arguments=WINDOW, screen=SCREEN)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    case, arguments = sys.argv[1], sys.argv[2:]
    try:
        if case == "executable":
            case_executable(arguments[0], arguments[1], arguments[2], "--gui" in arguments[3:])
            return 0
        if case == "streams":
            case_streams(*arguments)
            return 0
        if case == "message-box":
            case_message_box(*arguments)
            return 0
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    cases = {"close": case_close, "print-screen": case_print_screen, "fullscreen": case_fullscreen}
    if case not in cases:
        print(__doc__, file=sys.stderr)
        return 2
    return cases[case](*arguments)


if __name__ == "__main__":
    sys.exit(main())
