#!/usr/bin/env python3
"""explain_tests.py - "Explain this frame" on the programs' pages in headless Chromium.

    explain_tests.py SITE CAPTURE

SITE is the folder `tools/web.sh bundle` wrote, CAPTURE the native capture
tool. The cases: the button only while the program runs on its own keys in
graphics mode; a click holds the program with the PC's Pause at the frame on
the screen, and beside the screen that frame is explained, the same
explanation, byte for byte, as capture --explain gives for the run's recorded
keys; its last step is the picture on the screen; the step's picture,
measured on a screenshot, shows the bytes the step wrote in their colours and
the rest veiled; next and previous by keys, buttons and taps on the picture;
Close or Esc lets the run go on from the held frame, its pause recorded; a
phone in portrait has the explanation under the screen, worked by taps; an
explainer that cannot be loaded is said so, and the program goes on.
Most cases hold the page's clock (browser.HELD_CLOCK). Exit status 0 when
every case passed.
"""
import json
import os
import subprocess
import sys
import tempfile

import browser
from browser import Browser, REFRESH_MS, Site, check, check_equal

STATE = "return document.getElementById('status').dataset.state;"
FIRST_FRAME = """
  const p = window.pcScreen.screen.picture;
  if (!p || p.width !== 320) return null;
  for (let i = 0; i < p.data.length; i += 4) if (p.data[i] || p.data[i + 1] || p.data[i + 2]) return true;
  return null;"""
OPEN = "return window.stepThrough && window.stepThrough.open;"
STEP = "return window.stepThrough.step;"
VEIL = 176  # as step_through.js and capture's pictures veil what a step did not write


def start(b, program, **options):
    """The program's page, past its instruction screen, a few frames into the animation."""
    b.open(program + ".html", **options)
    b.loaded()
    check_equal(b.js(STATE), "waiting", "the page's state at the instruction screen")
    check(b.js("return document.getElementById('explain').disabled"), "no frame to explain at the instruction screen")
    b.press("x")
    b.wait_for("the first frame", FIRST_FRAME)
    b.wait_for("the button, once a frame is shown", "return !document.getElementById('explain').disabled")


def explain_now(b, click=True):
    """Explain this frame, by a click (or a tap); waits for the explanation beside the screen."""
    if click:
        b.click(*b.centre("#explain"))
    else:
        b.tap(*b.centre("#explain"))
    # The program holds at its next frame's key check, the explainer loads
    # (in real time) and runs the frame: the clock moves on meanwhile.
    b.wait_for("the frame explained", OPEN, refreshes=20000, seconds=60)
    check_equal(b.js(STATE), "explaining", "the page's state")
    return b.js("return window.stepThrough.explanation;")


def native_json(capture, request):
    """capture --explain's JSON for the page's program, its recorded keys and the frame."""
    with tempfile.TemporaryDirectory() as folder:
        keys = os.path.join(folder, "run.keys")
        with open(keys, "w", encoding="utf-8") as file:
            file.write(request["keys"])
        out = os.path.join(folder, "frame")
        done = subprocess.run([capture, "--keys-file", keys, "--explain", str(request["frame"]), "--out", out],
                              capture_output=True, text=True, timeout=120)
        check_equal(done.returncode, 0, "capture --explain's exit status (%s)" % done.stderr.strip())
        with open(os.path.join(out, "explain.json"), encoding="utf-8") as file:
            return file.read()


def step_pages(explanation):
    """The page after each step and the bytes each wrote, from the steps' runs."""
    page = bytearray(64000)
    pages, masks = [], []
    for step in explanation["steps"]:
        mask = bytearray(64000)
        for offset, length, colour in step["writes"]:
            page[offset:offset + length] = bytes([colour]) * length
            mask[offset:offset + length] = b"\x01" * length
        pages.append(bytes(page))
        masks.append(bytes(mask))
    return pages, masks


def frame_rgb(explanation, page):
    palette = explanation["palette"]
    return [tuple(palette[3 * index:3 * index + 3]) for index in page]


def check_picture_measured(b, explanation, index):
    """The step's picture on a screenshot, every pixel of the page sampled at the
    centre of its block: the written bytes in their colours, the others veiled.
    Pixels under the circles and labels of the marked points are left out."""
    pages, masks = step_pages(explanation)
    palette = explanation["palette"]
    left, top, width, height = b.js(
        "const r = document.querySelector('.step-page canvas').getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];")
    check(width >= 320 and abs(width / height - 1.6) < 0.01, "the picture is 8:5, at least the page's size: %s"
          % [width, height])
    points = b.js("return [...document.querySelectorAll('.step-point')].map((p) => { "
                  "const r = p.getBoundingClientRect(); return [r.left, r.top]; });")
    b.drawn()
    shot = b.screenshot()
    wrong = compared = 0
    for y in range(200):
        for x in range(320):
            cx, cy = left + (x + 0.5) * width / 320, top + (y + 0.5) * height / 200
            if any(px - 8 <= cx <= px + 40 and py - 18 <= cy <= py + 10 for px, py in points):
                continue
            offset = 320 * y + x
            colour = palette[3 * pages[index][offset]:3 * pages[index][offset] + 3]
            expected = colour if masks[index][offset] else [(c + 2 * VEIL) // 3 for c in colour]
            compared += 1
            if list(shot[int(cy), int(cx)]) != expected:
                wrong += 1
    check(compared > 60000, "most of the picture measured (%d pixels)" % compared)
    check_equal(wrong, 0, "pixels of step %d's picture not as the step wrote and veiled" % (index + 1))
    return sum(1 for byte in masks[index] if byte)


def explain_cases(b, capture):
    def the_button():
        b.open("distance_demo.html")
        b.loaded()
        check(b.js("return document.getElementById('explain').disabled"), "disabled at the instruction screen")
        b.press("Enter")
        b.wait_for("the first frame", FIRST_FRAME)
        b.wait_for("the button", "return !document.getElementById('explain').disabled")
        b.press("Escape")
        b.wait_for("the end", "return document.getElementById('status').dataset.exitCode === '0'")
        check(b.js("return document.getElementById('explain').disabled"), "disabled once the program has ended")
        check_equal(b.js("return window.pageErrors;"), [], "page errors")

    held = {}

    def a_frame_explained():
        start(b, "distance_demo", width=1600, height=900)
        b.run_for(20 * REFRESH_MS)
        for key in ["Space", "Space", "q"]:
            b.press(key)
            b.run_for(3 * REFRESH_MS)
        b.run_for(10 * REFRESH_MS)
        explanation = explain_now(b)
        request = b.js("return window.stepThrough.request;")
        check_equal(request["program"], "distance_demo", "the program asked about")
        check(request["keys"].startswith("demos-key-script 1 distance_demo\nstart:x\n"), "the run's recorded keys")
        check_equal(explanation["frame"], request["frame"], "the frame explained")
        check(explanation["matchesFrame"], "the steps end on the frame's own bytes")
        # The same C++ as capture's, compiled into the page: the same JSON, byte for byte.
        check_equal(b.js("return window.stepThrough.json;"), native_json(capture, request), "the page's JSON")
        # Its last step is the picture on the screen, which holds while the clock goes on.
        pages, _ = step_pages(explanation)
        on_screen = b.picture()
        check_equal(on_screen.shape, (200, 320, 3), "the picture's size")
        shown = [tuple(int(c) for c in pixel) for row in on_screen for pixel in row]
        check(shown == frame_rgb(explanation, pages[-1]), "the screen shows the explained frame")
        b.run_for(30 * REFRESH_MS)
        check((b.picture() == on_screen).all(), "the program is held: the screen stands still")
        check_equal(b.js(STATE), "explaining", "still explaining")
        held.update(frame=explanation["frame"], picture=on_screen, explanation=explanation)
        check_equal(b.js(STEP), 0, "the first step first")
        check_equal(explanation["steps"][0]["kind"], "clear", "the clear first")

    def steps_by_key_and_button():
        check("explanation" in held, "an explanation open")
        count = len(held["explanation"]["steps"])
        check(b.js("return document.querySelector('.step-previous').disabled"), "no step before the first")
        for key, expected in [("ArrowRight", 1), ("ArrowRight", 2), ("ArrowLeft", 1), ("End", count - 1),
                              ("ArrowRight", count - 1), ("Home", 0), ("PageDown", 1)]:
            b.press(key)
            check_equal(b.js(STEP), expected, "the step after %s" % key)
        b.click(*b.centre(".step-next"))
        check_equal(b.js(STEP), 2, "the step after Next")
        b.click(*b.centre(".step-previous"))
        check_equal(b.js(STEP), 1, "the step after Previous")
        check_equal(b.js("return document.querySelector('.step-title').textContent"),
                    held["explanation"]["steps"][1]["title"], "the step's title shown")

    def pictures_measured():
        check("explanation" in held, "an explanation open")
        steps = held["explanation"]["steps"]
        kinds = [step["kind"] for step in steps]
        visible = [i for i, step in enumerate(steps) if step["kind"] == "face" and step["writes"]]
        for index in [kinds.index("marker"), visible[0], len(steps) - 1]:
            while b.js(STEP) != index:
                b.press("ArrowRight" if b.js(STEP) < index else "ArrowLeft")
            written = check_picture_measured(b, held["explanation"], index)
            words = b.js("return document.querySelector('.step-picture figcaption').textContent")
            check(("wrote %d byte" % written) in words, "the caption counts the bytes: %r" % words)

    def close_goes_on():
        check("explanation" in held, "an explanation open")
        b.press("Escape")
        check(not b.js(OPEN), "the explanation closed")
        check_equal(b.js("return document.getElementById('explanation').hidden"), True, "the panel hidden")
        check_equal(b.js(STATE), "running", "running again")
        check_equal(b.js("return document.activeElement.id"), "screen", "the screen has the keys again")
        b.wait_for("the next frame", "return window.pcScreen.screen.picture && "
                   "window.pcScreen.recording.includes('\\n' + arguments[0] + ':PAUSE:')", held["frame"])
        b.run_for(5 * REFRESH_MS)
        check(not (b.picture() == held["picture"]).all(), "the cube spins on")
        # The run goes on from the held frame: a later one is explained as the run has it.
        b.press("Enter")
        b.run_for(8 * REFRESH_MS)
        later = explain_now(b)
        check(later["frame"] > held["frame"], "a later frame")
        check_equal(b.js("return window.stepThrough.json;"), native_json(capture, b.js(
            "return window.stepThrough.request;")), "the later frame's JSON")
        b.click(*b.centre(".step-close"))
        check_equal(b.js(STATE), "running", "running again after Close")
        check_equal(b.js("return window.pageErrors;"), [], "page errors")

    def flat_demo():
        start(b, "flat_demo", width=1600, height=900)
        for _ in range(50):
            b.press("Space")
            b.run_for(REFRESH_MS)
        explanation = explain_now(b)
        request = b.js("return window.stepThrough.request;")
        check_equal(b.js("return window.stepThrough.json;"), native_json(capture, request), "the page's JSON")
        kinds = [step["kind"] for step in explanation["steps"]]
        # Fifty turns of 2 degrees put the light behind the pyramid: its star first.
        check_equal(kinds[:2], ["clear", "marker"], "the star before the solid")
        b.press("Escape")
        check_equal(b.js(STATE), "running", "running again")

    def explainer_missing():
        b.site.faults["explainer.wasm"] = "missing"
        try:
            start(b, "distance_demo", width=1600, height=900)
            b.click(*b.centre("#explain"))
            b.wait_for("the page to say so", "return document.getElementById('status').dataset.state === 'running'",
                       refreshes=20000, seconds=60)
            text = b.js("return document.getElementById('status-text').textContent")
            check(text.startswith("The frame could not be explained: "), "the status line says why: %r" % text)
            check(not b.js(OPEN), "no explanation")
            before = b.picture()
            b.run_for(10 * REFRESH_MS)
            check(not (b.picture() == before).all(), "the program goes on")
        finally:
            b.site.faults.clear()

    return [("the button only while the program runs in graphics mode", the_button),
            ("a frame explained beside the screen: the program held, the native explanation", a_frame_explained),
            ("from step to step by the keys and the buttons", steps_by_key_and_button),
            ("each step's picture measured: its bytes in their colours, the rest veiled", pictures_measured),
            ("Esc closes it and the run goes on from the held frame, its pause recorded", close_goes_on),
            ("flat_demo's frame with the star behind the pyramid", flat_demo),
            ("an explainer that cannot be loaded is said so, and the program goes on", explainer_missing)]


def phone_cases(b, capture):
    def by_taps():
        start(b, "distance_demo", width=390, height=844, touch=True)
        b.run_for(12 * REFRESH_MS)
        explanation = explain_now(b, click=False)
        check_equal(b.js("return window.stepThrough.json;"), native_json(capture, b.js(
            "return window.stepThrough.request;")), "the page's JSON")
        screen_box = b.js("const r = document.getElementById('screen').getBoundingClientRect();"
                          "return [r.left, r.top, r.right, r.bottom];")
        panel_box = b.js("const r = document.getElementById('explanation').getBoundingClientRect();"
                         "return [r.left, r.top, r.right, r.bottom];")
        check(panel_box[1] >= screen_box[3] - 0.5, "the explanation under the screen: %s, %s" % (panel_box, screen_box))
        check(panel_box[0] >= -0.5 and panel_box[2] <= 390.5, "the explanation within the width: %s" % panel_box)
        b.tap(*b.centre(".step-next"))
        check_equal(b.js(STEP), 1, "the step after a tap on Next")
        left, top, width, height = b.js("const r = document.querySelector('.step-page canvas')"
                                        ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
        b.tap(left + width * 0.75, top + height / 2)
        check_equal(b.js(STEP), 2, "the step after a tap on the picture's right half")
        b.tap(left + width * 0.25, top + height / 2)
        check_equal(b.js(STEP), 1, "the step after a tap on its left half")
        check(len(explanation["steps"]) > 3, "steps to go through")
        b.tap(*b.centre(".step-close"))
        check_equal(b.js(STATE), "running", "running again after a tap on Close")
        b.run_for(10 * REFRESH_MS)
        check_equal(b.js("return window.pageErrors;"), [], "page errors")

    return [("a phone in portrait: the explanation under the screen, worked by taps", by_taps)]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, capture = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    check(os.path.isfile(os.path.join(root, "explainer.wasm")), "no explainer in %s (tools/web.sh bundle)" % root)
    check(os.access(capture, os.X_OK), "no capture tool at %s" % capture)
    site = Site(root)
    b = Browser(site, 1, window=(1600, 900))
    try:
        return 0 if browser.run_cases(explain_cases(b, capture) + phone_cases(b, capture)) else 1
    finally:
        b.close()
        site.close()


if __name__ == "__main__":
    sys.exit(main())
