#!/usr/bin/env python3
"""drive_wayland.py - the desktop window on Wayland, under Debian's weston.

    drive_wayland.py CASE --probe P

CASE is one of
    no-seat     weston's headless backend (a compositor with no seat) and no X
                server: one line says why there is no window, exit code 1, no crash
    xwayland    the same with XWayland: the window opens on XWayland instead, and
                SIGTERM ends the run with 255
    scale-2     weston nested in an Xvfb (its x11 backend, which has a seat) at
                output scale 2, with DISPLAY set too: the window takes SDL's Wayland
                driver, draws into 2 x 2 pixels for each of its units, takes keys
                and ends with ESC

Exit 0 when every check holds, 1 otherwise. Needs weston (Debian package
weston), Xwayland (xwayland), Xvfb and xdotool; a missing one fails the case,
naming its package.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from drive_screen import START_WAIT, WAIT, Program
from window_harness import Failure, Xvfb, check, end, wait_until

TOOLS = {"weston": "weston", "Xwayland": "xwayland", "Xvfb": "xvfb", "xdotool": "xdotool", "xwininfo": "x11-utils"}


class Weston:
    """A weston of its own, in a runtime folder of its own, on a backend of its choosing."""

    def __init__(self, backend, arguments=(), environment=None):
        self.runtime = tempfile.mkdtemp(prefix="weston-runtime-")
        os.chmod(self.runtime, 0o700)
        self.socket = "wayland-test"
        self.log = os.path.join(self.runtime, "weston.log")
        self.read_to, self.titled, self.focused = 0, set(), False  # keyboard_focus's place in the log
        environment = dict(environment or os.environ, XDG_RUNTIME_DIR=self.runtime)
        environment.pop("WAYLAND_DISPLAY", None)
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(["weston", "--backend=%s-backend.so" % backend, "--socket=" + self.socket,
                                             "--use-pixman", *arguments], env=environment, stdout=log,
                                            stderr=subprocess.STDOUT, cwd=self.runtime)
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.socket)) or self.ended(),
                   "weston's socket")
        if self.ended():
            raise Failure("weston ended at once: %s" % self.said())
        # weston's shell client binds the seat and the outputs shortly after the socket is there.
        wait_until(lambda: "launching" in self.said() or self.ended(), "weston's shell")

    def ended(self):
        return self.process.poll() is not None

    def said(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def environment(self, **extra):
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket, **extra)
        for name in ("DISPLAY", "SDL_VIDEODRIVER", "DEMOS_SCALER"):
            if name not in extra:
                environment.pop(name, None)
        return environment

    def xwayland_display(self):
        found = wait_until(lambda: re.search(r"xserver listening on display (:\d+)", self.said()),
                           "weston's XWayland display")
        return found.group(1)

    def keyboard_focus(self, title):
        """Whether weston's seat now gives its keyboard to the window titled `title`.

        Read off the protocol weston logs (its "proto" scope): the client that
        set that title, and the last wl_keyboard enter or leave weston sent it.
        """
        with open(self.log, "rb") as log:
            log.seek(self.read_to)
            data = log.read()
        complete = data.rfind(b"\n") + 1  # a line still being written is read next time
        self.read_to += complete
        for line in data[:complete].decode(errors="replace").splitlines():
            found = re.search(r"\] client (\S+) (?:rq xdg_toplevel@\d+\.set_title\((.*)\)|ev wl_keyboard@\d+\.(enter|leave)\()",
                              line)
            if not found:
                continue
            client, named, event = found.groups()
            if named is not None:
                if named == '"%s"' % title:
                    self.titled.add(client)
            elif client in self.titled:
                self.focused = event == "enter"
        return self.focused

    def focus_lines(self):
        """The lines of weston's log on windows, keyboards and the shell, for a failure's report."""
        wanted = re.compile(r"set_title|wl_keyboard@\d+\.(enter|leave)|desktop_ready|get_keyboard")
        return "\n".join(line for line in self.said().splitlines() if wanted.search(line))

    def stop(self):
        end(self.process)
        shutil.rmtree(self.runtime, ignore_errors=True)


def case_no_seat(options):
    weston = Weston("headless")
    try:
        result = subprocess.run([options.probe, "--window", "960x720"], env=weston.environment(),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=WAIT)
        check(result.returncode == 1, "exit code 1, not a crash (got %d)" % result.returncode)
        check(result.stderr == "window_probe: cannot open a window: the Wayland compositor at WAYLAND_DISPLAY=%s "
              "has no seat (wl_seat), without which SDL cannot start, and DISPLAY names no X server to use "
              "instead\n" % weston.socket, "one line says why: %r" % result.stderr)
        check(result.stdout == "", "the program never ran")
    finally:
        weston.stop()


def case_xwayland(options):
    weston = Weston("headless", ["--xwayland"])
    try:
        display = weston.xwayland_display()
        program = Program(options.probe, ["--window", "960x720"], weston.environment(DISPLAY=display))
        try:
            program.say("text ready", START_WAIT)
            found = subprocess.run(["xdotool", "search", "--name", "^window_probe$"], capture_output=True, text=True,
                                   env=dict(os.environ, DISPLAY=display), timeout=WAIT).stdout.split()
            check(len(found) == 1, "the window is on XWayland (%s)" % found)
            program.process.send_signal(signal.SIGTERM)
            check(program.exit_code() == 255, "SIGTERM ends it with 255")
        finally:
            program.stop()
    finally:
        weston.stop()


def case_scale_2(options):
    server = Xvfb(2600, 2000)
    weston = None
    try:
        # "proto": weston logs the protocol it speaks, so the test learns when
        # our window has the seat's keyboard.
        weston = Weston("x11", ["--width=1200", "--height=900", "--scale=2", "--logger-scopes=log,proto"],
                        dict(os.environ, DISPLAY=server.display))
        x11 = dict(os.environ, DISPLAY=server.display)
        # weston's output is a window of the Xvfb, and the keys xdotool types
        # reach weston's seat through the X server's focus: it goes to that
        # window once, here, before our window exists, and stays there. On
        # every change of it weston drops its seat's keyboard focus (X's
        # FocusOut) and takes it back only when it reads X's FocusIn together
        # with the KeymapNotify that follows; a FocusIn read last in a batch,
        # as a loaded machine makes it, is lost, and no window of weston's has
        # the keyboard until the next change. Given before our window is
        # mapped, the loss takes nothing: weston gives a new window the
        # keyboard itself.
        output = wait_until(lambda: re.search(r"(0x[0-9a-f]+) \"Weston Compositor", subprocess.run(
            ["xwininfo", "-root", "-children"], capture_output=True, text=True, env=x11, timeout=WAIT).stdout),
                            "weston's output window").group(1)
        wait_until(lambda: "IsViewable" in subprocess.run(["xwininfo", "-id", output], capture_output=True,
                                                           text=True, env=x11, timeout=WAIT).stdout,
                   "weston's output window is shown")
        subprocess.run(["xdotool", "windowfocus", "--sync", output], env=x11, timeout=WAIT, check=True)
        log = os.path.join(weston.runtime, "presents.log")
        # DISPLAY names an X server too: Wayland is still the one taken.
        program = Program(options.probe, ["--window", "600x450"],
                          weston.environment(DISPLAY=server.display, DEMOS_PRESENT_LOG=log))
        try:
            program.say("text ready", START_WAIT)
            found = subprocess.run(["xdotool", "search", "--name", "^window_probe$"], capture_output=True, text=True,
                                   env=x11, timeout=WAIT).stdout.split()
            check(found == [], "no X11 window: the window is weston's client (%s)" % found)

            def typed(key, code):
                # weston gives a newly mapped window its keyboard in its own
                # time, and a key typed before that goes nowhere: the key
                # once our window has it, then its code. No clicks: one on
                # weston's panel starts a terminal.
                try:
                    wait_until(lambda: weston.keyboard_focus("window_probe"), "our window has weston's keyboard",
                               START_WAIT)
                    subprocess.run(["xdotool", "key", key], env=x11, timeout=WAIT, check=True)
                    return int(program.line(program.process.stdout, r"key (\d+)", "key").group(1)) == code
                except Failure as failure:
                    print("%s\nweston said:\n%s" % (failure, weston.focus_lines()[-4000:]))
                    return False

            check(typed("g", 103), "g reaches it through weston's seat: 103")
            program.say("graphics ready")
            check(typed("Escape", 27), "Escape gives 27")
            check(program.exit_code() == 0, "exit code 0")
        finally:
            program.stop()
        with open(log) as lines:
            header = lines.readline().strip()
        check(header.endswith("@ 1200x900"), "a 600 x 450 window draws into 1200 x 900 pixels at scale 2 (%r)"
              % header)
    finally:
        if weston is not None:
            weston.stop()
        server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=("no-seat", "xwayland", "scale-2"))
    parser.add_argument("--probe", required=True)
    options = parser.parse_args()
    try:
        for tool, package in TOOLS.items():
            if shutil.which(tool) is None:
                raise Failure("%s is not installed (Debian package %s; ./dev test installs it)" % (tool, package))
        {"no-seat": case_no_seat, "xwayland": case_xwayland, "scale-2": case_scale_2}[options.case](options)
        return 0
    except (Failure, subprocess.SubprocessError, OSError, AttributeError) as failure:
        print("FAILED:", failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
