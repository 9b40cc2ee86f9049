#!/usr/bin/env python3
"""web_tests.py - both programs on their pages in headless Chromium.

    web_tests.py GROUP SITE

SITE is the folder `tools/web.sh bundle` wrote; GROUP one of
    programs     the instruction screens, frames, keys, exit codes, Run again, the
                 pace on the real clock, the pages without WebAssembly, the index
    scaling-R    at device pixel ratio R (1, 1.5, 2): the instruction screen at six
                 viewports from 640 x 360 to 2560 x 1440, measured on screenshots (size,
                 4:3, in view, the sharp rule, edge spread, error from the ideal
                 picture), a frame, and the exact pictures at whole-number sizes
    touch        a phone (390 x 844, touch): the on-screen keys, their size, a whole run
                 by taps, a held key repeating
    focus        the canvas's focus on load, Tab and Shift+Tab, clicking back, full
                 screen by the button and by double-clicks and back
    replay       the record control and the script it offers, a replay address giving
                 the recorded frames again with the page's keys ignored, Esc ending a
                 replay, a bad script in the address refused before any frame
    bundle       the bundle's files, served plain and gzip-encoded

Most cases hold the page's clock (browser.HELD_CLOCK): the PC's refreshes then
follow only when the test moves it. Exit status 0 when every case passed.
"""
import gzip
import os
import re
import struct
import sys

import numpy

import browser
import measures
from browser import Browser, REFRESH_MS, Site, check, check_equal

GREY = [170, 170, 170]  # attribute 07h
ACCENT = (85, 255, 255)
ROW_HEIGHT = 16

# --- probes, run in the page on the newest picture ------------------------------

PICTURE_SIZE = "const p = window.pcScreen.screen.picture; return p ? [p.width, p.height] : null;"
COUNT_IN_ROWS = """
  const [y0, y1, colour] = arguments; const p = window.pcScreen.screen.picture; let count = 0;
  for (let i = y0 * p.width * 4; i < y1 * p.width * 4; i += 4)
    if (p.data[i] === colour[0] && p.data[i + 1] === colour[1] && p.data[i + 2] === colour[2]) ++count;
  return count;"""
PIXEL_AT = """
  const [x, y] = arguments; const p = window.pcScreen.screen.picture; const i = (y * p.width + x) * 4;
  return [p.data[i], p.data[i + 1], p.data[i + 2]];"""
PIXEL_IS = """
  const [x, y, colour] = arguments; const p = window.pcScreen.screen.picture; const i = (y * p.width + x) * 4;
  return p.data[i] === colour[0] && p.data[i + 1] === colour[1] && p.data[i + 2] === colour[2];"""
FIRST_FRAME = """
  const p = window.pcScreen.screen.picture;
  if (p.width !== 320) return null;
  for (let i = 0; i < p.data.length; i += 4) if (p.data[i] || p.data[i + 1] || p.data[i + 2]) return true;
  return null;"""
# Lit pixels: how many, how many have only the given components lit, and the
# mean position of those of `colour`.
SUMMARY = """
  const [components, colour] = arguments; const p = window.pcScreen.screen.picture;
  let lit = 0, only = 0, matches = 0, sumX = 0;
  for (let i = 0; i < p.data.length; i += 4) {
    const rgb = [p.data[i], p.data[i + 1], p.data[i + 2]];
    if (rgb[0] + rgb[1] + rgb[2] === 0) continue;
    ++lit;
    if (rgb.every((v, c) => components[c] || v === 0)) ++only;
    if (colour && rgb.every((v, c) => v === colour[c])) { ++matches; sumX += (i / 4) % p.width; }
  }
  return {lit, only, matches, meanX: matches ? sumX / matches : null};"""
COLOURS = """
  const p = window.pcScreen.screen.picture; const seen = new Set();
  for (let i = 0; i < p.data.length; i += 4) seen.add(`${p.data[i]},${p.data[i + 1]},${p.data[i + 2]}`);
  return [...seen].sort();"""
STATE = "return document.getElementById('status').dataset.state;"
EXIT_CODE = "return document.getElementById('status').dataset.exitCode || null;"
TYPED = "return window.pcScreen.typed.map((k) => k.slice());"


def row_band(row):
    """Rows counted from 1, as a person reads the screen: the pixel band of row n."""
    return [(row - 1) * ROW_HEIGHT, row * ROW_HEIGHT]


def open_program(b, program, **options):
    """A fresh page of the program, at its instruction screen."""
    b.open(program + ".html", **options)
    b.loaded()
    b.wait_for("the instruction screen", COUNT_IN_ROWS, *row_band(2), GREY)
    check_equal(b.js(STATE), "waiting", "the page's state at the instruction screen")


def start_animation(b, key="x"):
    b.press(key)
    b.wait_for("the first frame", FIRST_FRAME)


def exit_code_after(b, key):
    b.press(key)
    return b.wait_for("the exit code", EXIT_CODE)


def status_text(b):
    return b.js("return document.getElementById('status').innerText.trim();")


def visible(b, selector):
    return b.js("const e = document.querySelector(arguments[0]);"
                "return !!e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';",
                selector)


def check_no_page_errors(b):
    check_equal(b.js("return window.pageErrors;"), [], "page errors")


# --- programs -----------------------------------------------------------------

def programs_cases(b):
    def instruction_screen():
        open_program(b, "distance_demo")
        check_equal(b.js(PICTURE_SIZE), [720, 400], "text mode picture")
        check_equal(b.js(COUNT_IN_ROWS, *row_band(1), GREY), 0, "grey pixels in row 1")
        check(b.js(COUNT_IN_ROWS, *row_band(2), GREY) > 300, "row 2 has its text")
        check(b.js(COUNT_IN_ROWS, *row_band(14), GREY) > 300, "row 14 has its text")
        summary = b.js(SUMMARY, [True, True, True], GREY)
        check_equal(summary["matches"], summary["lit"], "lit pixels that are grey")
        check_equal(status_text(b), "Press any key to start.", "the status line")
        check(not visible(b, "#focus-hint"), "no focus hint while the screen has the focus")

    def first_frame():
        open_program(b, "distance_demo")
        start_animation(b)
        check_equal(b.js(PICTURE_SIZE), [320, 200], "graphics picture")
        # Face 1 in colour 35 of the red ramp (DAC 35, 0, 0), the star in 63.
        check_equal(b.js(PIXEL_AT, 140, 80), [142, 0, 0], "face 1 at (140, 80)")
        check_equal(b.js(PIXEL_AT, 168, 100), [255, 0, 0], "the star at (168, 100)")
        # Frame 0 has face 1 alone under the star: black, colour 35 and colour 63.
        check_equal(b.js(COLOURS), ["0,0,0", "142,0,0", "255,0,0"], "the colours of frame 0")
        check_equal(status_text(b), "Running. Esc ends the program.", "the status line")
        check_no_page_errors(b)

    def space_r_enter():
        open_program(b, "distance_demo")
        start_animation(b)
        before = b.js(SUMMARY, [True, True, True], [255, 0, 0])
        check(before["matches"] > 0, "the star is drawn")
        # The frame loop takes one key a frame: ten SPACEs turn the light 20 degrees toward +x.
        for _ in range(10):
            b.press("Space")
        b.run_for(15 * REFRESH_MS)
        turned = b.js(SUMMARY, [True, True, True], [255, 0, 0])
        check(turned["meanX"] > before["meanX"] + 10, "the star moved right (%s -> %s)"
              % (before["meanX"], turned["meanX"]))
        b.press("r")
        b.wait_for("the star back at its start", PIXEL_IS, 168, 100, [255, 0, 0], refreshes=4)
        b.press("Enter")
        b.wait_for("a green star", PIXEL_IS, 168, 100, [0, 255, 0], refreshes=4)
        b.run_for(5 * REFRESH_MS)
        check_equal(b.js(PIXEL_AT, 168, 100), [0, 255, 0], "the star at (168, 100), frames later")
        summary = b.js(SUMMARY, [False, True, False], None)
        check_equal(summary["only"], summary["lit"], "lit pixels in the green ramp")

    def bios_keys():
        open_program(b, "distance_demo")
        start_animation(b)
        # Scan codes of the keys without a character, as the keyboard BIOS's standard
        # read gives them (F1-F10 59-68, Shift+F1-F10 84-93, Home 71, Up 72, PgUp 73,
        # Left 75, Right 77, End 79, Down 80, PgDn 81, Ins 82, Del 83), and characters
        # with their keys' codes.
        pairs = [("PageDown", [0, 81]), ("PageUp", [0, 73]), ("Home", [0, 71]), ("End", [0, 79]),
                 ("ArrowUp", [0, 72]), ("ArrowDown", [0, 80]), ("ArrowLeft", [0, 75]), ("ArrowRight", [0, 77]),
                 ("Insert", [0, 82]), ("Delete", [0, 83]), ("F1", [0, 59]), ("F7", [0, 65]), ("F10", [0, 68]),
                 ("Shift+F7", [0, 90]), ("Enter", [13, 28]), ("Space", [32, 57]),
                 ("Backspace", [8, 14]), ("Shift+Q", [81, 16]), ("z", [122, 44]), ("1", [49, 2]),
                 ("ñ", [0xA4, 0]), ("á", [0xA0, 0])]
        for key, expected in pairs:
            b.press(key)
            b.run_for(2 * REFRESH_MS)
            check_equal(b.js(TYPED)[-1], expected + [True], "%s in the buffer" % key)
        # A character the PC lacks types nothing, nor do F11 and F12, which only
        # the BIOS's extended read returned.
        for key in ["€", "F11", "F12"]:
            count = len(b.js(TYPED))
            b.press(key)
            b.run_for(2 * REFRESH_MS)
            check_equal(len(b.js(TYPED)), count, "keys in the buffer after %s" % key)
        check_equal(b.js(PICTURE_SIZE), [320, 200], "still in graphics mode")
        check_equal(b.js(EXIT_CODE), None, "no exit code yet")

    def escape_ends():
        open_program(b, "distance_demo")
        start_animation(b)
        b.run_for(30 * REFRESH_MS)
        check_equal(exit_code_after(b, "Escape"), "0", "exit code")
        check_equal(b.js(STATE), "ended", "the page's state")
        # One line: the exit code once, and Run again.
        check_equal(status_text(b), "distance_demo ended with exit code 0. Run again", "the status line")
        check_equal(b.js("return document.body.innerText.match(/exit code 0/g).length"), 2,
                    "'exit code 0' on the page: the status line and the table of keys")
        # The screen as the program left it: text mode, cleared.
        check_equal(b.js(PICTURE_SIZE), [720, 400], "text mode picture")
        check(b.js(COUNT_IN_ROWS, 0, 400, GREY) < 50, "an empty text screen")
        check_no_page_errors(b)

    def flat_demo():
        open_program(b, "flat_demo")
        check_equal(b.js(COUNT_IN_ROWS, *row_band(1), GREY), 0, "grey pixels in row 1")
        check(b.js(COUNT_IN_ROWS, *row_band(11), GREY) > 300, "row 11 has its text")
        # An extended key starts it too; its scan code waits for the frame loop.
        start_animation(b, "PageDown")
        red = b.js(SUMMARY, [True, False, False], None)
        check(red["lit"] > 1000, "the pyramid is drawn")
        check_equal(red["only"], red["lit"], "lit pixels in the red ramp")
        b.press("Enter")
        b.run_for(4 * REFRESH_MS)
        green = b.js(SUMMARY, [False, True, False], None)
        check(green["lit"] > 1000, "the pyramid is drawn")
        check_equal(green["only"], green["lit"], "lit pixels in the green ramp")
        check_equal(exit_code_after(b, "Escape"), "0", "exit code")

    def break_and_again():
        open_program(b, "flat_demo")
        start_animation(b)
        check_equal(exit_code_after(b, "Ctrl+Pause"), "255", "exit code after a break")
        check_equal(status_text(b), "flat_demo ended with exit code 255. Run again", "the status line")
        b.click(*b.centre("#again"))
        b.wait_for("its instruction screen", "return document.getElementById('status').dataset.state === "
                   "'waiting' && window.pcScreen.screen.picture.width === 720")
        check_equal(b.js("return document.activeElement.id"), "screen", "the screen has the focus again")
        start_animation(b)
        check_equal(exit_code_after(b, "Escape"), "0", "exit code of the second run")

    def real_clock():
        open_program(b, "distance_demo", hold_clock=False)
        b.press("Enter")
        b.wait_for("the animation", "return window.pcScreen.screen.picture.width === 320")
        start = b.js("return [performance.now(), window.pcScreen.screen.drawn]")
        b.wait_for("35 more pictures", "return window.pcScreen.screen.drawn >= arguments[0] + 35", start[1])
        end = b.js("return [performance.now(), window.pcScreen.screen.drawn]")
        # One picture a refresh is the most the adapter gives: 70.086 a second.
        rate = (end[1] - start[1]) / ((end[0] - start[0]) / 1000)
        check(rate < 72, "pictures a second on the real clock: %.1f" % rate)
        check_equal(exit_code_after(b, "Escape"), "0", "exit code")

    def no_webassembly():
        for page in ["distance_demo.html", "flat_demo.html", "index.html"]:
            b.open(page, wasm=False)
            check_equal(b.js(STATE), "unsupported", "%s state" % page)
            message = b.js("return document.querySelector('.message:not(noscript .message)') && "
                           "document.querySelector('.message').innerText")
            check("WebAssembly" in (message or ""), "%s says why: %r" % (page, message))
            check(visible(b, ".message"), "%s shows the message" % page)
            check_equal(b.js("return document.querySelectorAll('canvas').length"), 0, "%s canvases" % page)
            if page != "index.html":
                # In the canvas's place, and nothing to press.
                check(b.js("return document.querySelector('.screen .message') !== null"), "in place of the screen")
                check(not visible(b, "#full-screen"), "no full-screen button")

    def index_page():
        b.open("index.html", hold_clock=False)
        check_equal(b.js("return document.querySelectorAll('a[href=\"distance_demo.html\"]').length"), 1,
                    "links to distance_demo")
        check_equal(b.js("return document.querySelectorAll('a[href=\"flat_demo.html\"]').length"), 1,
                    "links to flat_demo")
        text = b.js("return document.querySelector('main').innerText")
        for key in ["Enter", "Space", "Esc", "Q", "R"]:
            check(key in text, "mentions %s" % key)
        check(not visible(b, "#status"), "no warning with WebAssembly")
        b.click(*b.centre('a[href="flat_demo.html"]'))
        b.wait_for_real("flat_demo running", "return location.pathname.endsWith('flat_demo.html') && "
                        "window.pcScreen && window.pcScreen.screen.drawn > 0")

    return [("distance_demo: the instruction screen", instruction_screen),
            ("distance_demo: a key starts the animation; the first frame has its colours", first_frame),
            ("distance_demo: SPACE turns the light, R brings it back, ENTER turns it green", space_r_enter),
            ("distance_demo: keys reach the keyboard buffer as the BIOS gives them", bios_keys),
            ("distance_demo: ESC ends with exit code 0, said once", escape_ends),
            ("flat_demo: instruction screen, red then green pyramid, ESC gives 0", flat_demo),
            ("flat_demo: Ctrl+Break gives 255; Run again runs it again", break_and_again),
            ("the programs keep the adapter's pace on the real clock", real_clock),
            ("without WebAssembly a message stands in place of the screen", no_webassembly),
            ("the index page links both programs and lists their keys", index_page)]


# --- scaling --------------------------------------------------------------------

VIEWPORTS = [(640, 360), (800, 600), (1280, 800), (1366, 768), (1920, 1080), (2560, 1440)]


def canvas_box(b):
    return b.js("const r = document.getElementById('screen').getBoundingClientRect();"
                "return {left: r.left, top: r.top, width: r.width, height: r.height, innerWidth, innerHeight,"
                "  scrollWidth: document.documentElement.scrollWidth, device: window.pcScreen.screen.deviceSize,"
                "  page: document.querySelector('main').getBoundingClientRect().width};")


def check_layout(box, what):
    """4:3, whole in the window, as large as the window allows, readable."""
    check(abs(box["width"] * 3 - box["height"] * 4) <= 4, "%s: 4:3 (%s x %s)" % (what, box["width"], box["height"]))
    check(box["left"] >= 0 and box["left"] + box["width"] <= box["innerWidth"] + 0.5
          and box["height"] <= box["innerHeight"] + 0.5, "%s: the screen is inside the window: %s" % (what, box))
    check(box["scrollWidth"] <= box["innerWidth"], "%s: no sideways scrolling (%s)" % (what, box["scrollWidth"]))
    fills = max(box["width"] / box["page"], box["height"] / box["innerHeight"])
    check(fills >= 0.8, "%s: the screen fills the page's width or the window's height (%.2f)" % (what, fills))
    check(box["width"] >= min(480, box["page"]) - 0.5, "%s: readable width (%s)" % (what, box["width"]))


def check_sharp(native, crop, what, text=True, near_ideal=True):
    """The screenshot against the sharp rule's own picture and the ideal one; the figures.
    Just above the picture's own size the rule's linear step is a reduction by
    nearly half, close to nearest neighbour: there (a phone's width) it is not
    held to the ideal picture's error."""
    height, width = crop.shape[:2]
    difference = abs(crop.astype(float) - measures.sharp(native, width, height))
    # Browsers filter with weights of a few bits: single pixels may be off by a
    # few levels, the picture as a whole by next to nothing.
    mean, worst = difference.mean(), float(numpy.percentile(difference, 99.9))
    check(mean <= 0.5 and worst <= 12, "%s: the sharp rule's picture (mean difference %.3f, 99.9th percentile %.1f)"
          % (what, mean, worst))
    if not text:
        return
    spread = measures.edge_spread(crop)
    error = measures.area_error(native, crop)
    ideal = measures.ideal_spread(native, width, height)
    print("      %s: %d x %d, %.3f blended pixels an edge (the ideal picture %.3f), rmse %.2f"
          % (what, width, height, spread["blended_per_edge"], ideal, error["rmse"]), flush=True)
    check(spread["blended_per_edge"] <= ideal, "%s: as crisp as the ideal picture (%.3f, ideal %.3f)"
          % (what, spread["blended_per_edge"], ideal))
    check(not near_ideal or error["rmse"] <= 4, "%s: near the ideal picture (rmse %.2f)" % (what, error["rmse"]))


def scaling_cases(b, ratio):
    def viewport(width, height):
        def case():
            open_program(b, "distance_demo", width=width, height=height)
            box = canvas_box(b)
            what = "%d x %d at %s" % (width, height, ratio)
            check_layout(box, what)
            crop, _ = b.canvas_shot()
            check_equal([crop.shape[1], crop.shape[0]], box["device"], "%s: the canvas's pixels on the display" % what)
            check(abs(crop.shape[1] - box["width"] * ratio) <= 1, "%s: one canvas pixel a device pixel" % what)
            check_sharp(b.picture(), crop, what)
        return case

    def frame():
        open_program(b, "distance_demo", width=1280, height=800)
        start_animation(b)
        crop, _ = b.canvas_shot()
        check_sharp(b.picture(), crop, "frame 0 at 1280 x 800", text=False)

    def whole_numbers():
        # 320 x 200 at 1600 x 1200 (5 x 6, 4:3) and 720 x 400 at 1440 x 1200 (2 x 3):
        # the exact nearest-neighbour pictures.
        for width, height, start in [(1440, 1200, False), (1600, 1200, True)]:
            open_program(b, "distance_demo", width=round(width / ratio) + 100, height=round(height / ratio) + 200)
            if start:
                start_animation(b)
            b.js("const s = document.getElementById('screen').style; s.width = arguments[0]; s.height = arguments[1];"
                 "document.querySelector('.screen').style.aspectRatio = 'auto';",
                 "%.6fpx" % (width / ratio), "%.6fpx" % (height / ratio))
            b.wait_for("the canvas at %d x %d" % (width, height),
                       "return window.pcScreen.screen.deviceSize.join() === arguments[0]", "%d,%d" % (width, height))
            crop, _ = b.canvas_shot()
            native = b.picture()
            check((crop == measures.nearest(native, width, height)).all(),
                  "%d x %d of %d x %d is the exact nearest-neighbour picture"
                  % (width, height, native.shape[1], native.shape[0]))

    cases = [("the instruction screen at %d x %d" % size, viewport(*size)) for size in VIEWPORTS]
    cases += [("a frame of the animation", frame)]
    if ratio != 1.5:  # 1600 device pixels are no whole number of CSS pixels at 1.5
        cases += [("whole-number sizes give the exact nearest-neighbour picture", whole_numbers)]
    return cases


# --- touch ------------------------------------------------------------------------

PHONE = dict(width=390, height=844, touch=True)


def touch_key(b, label):
    """The centre of the on-screen key of that label."""
    return b.js("const key = [...document.querySelectorAll('.touch-keys button')]"
                "  .find((k) => k.innerText.trim() === arguments[0] && k.getClientRects().length > 0);"
                "if (!key) return null; key.scrollIntoView({block: 'nearest'});"
                "const r = key.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];", label)


def shown_touch_keys(b):
    return b.js("return [...document.querySelectorAll('.touch-keys button')].filter((k) => k.getClientRects().length)"
                ".map((k) => { const r = k.getBoundingClientRect(); return [k.innerText.trim(), r.width, r.height,"
                "  r.left, r.right]; });")


def touch_cases(b):
    def phone_layout():
        for program, labels in [("distance_demo", ["Any key", "Enter", "Space", "Q", "A", "R", "Esc"]),
                                ("flat_demo", ["Any key", "Enter", "Space", "Esc"])]:
            open_program(b, program, **PHONE)
            keys = shown_touch_keys(b)
            check_equal([k[0] for k in keys], labels, "%s: the on-screen keys" % program)
            for label, width, height, left, right in keys:
                check(width >= 44 and height >= 44, "%s: %s is big enough to hit (%s x %s)" % (program, label, width,
                                                                                               height))
                check(left >= 0 and right <= 390, "%s: %s is inside the window" % (program, label))
            box = canvas_box(b)
            check_layout(box, "%s on a phone" % program)
            check(box["width"] >= box["page"] - 0.5, "the screen takes the page's width (%s)" % box["width"])
            crop, _ = b.canvas_shot()
            check_sharp(b.picture(), crop, "%s on a phone" % program, near_ideal=False)

    def run_by_taps():
        open_program(b, "distance_demo", **PHONE)
        b.tap(*touch_key(b, "Any key"))
        b.wait_for("the first frame", FIRST_FRAME)
        check(touch_key(b, "Any key") is None, "no Any key once the program runs")
        check_equal(b.js(PIXEL_AT, 168, 100), [255, 0, 0], "the red star")
        b.tap(*touch_key(b, "Enter"))
        b.wait_for("a green star", PIXEL_IS, 168, 100, [0, 255, 0], refreshes=4)
        before = b.js(SUMMARY, [True, True, True], [0, 255, 0])
        for _ in range(10):
            b.tap(*touch_key(b, "Space"))
        b.run_for(15 * REFRESH_MS)
        turned = b.js(SUMMARY, [True, True, True], [0, 255, 0])
        check(turned["meanX"] > before["meanX"] + 10, "the star moved right (%s -> %s)"
              % (before["meanX"], turned["meanX"]))
        for label, pair in [("Q", [113, 16]), ("A", [97, 30]), ("R", [114, 19])]:
            b.tap(*touch_key(b, label))
            b.run_for(2 * REFRESH_MS)
            check_equal(b.js(TYPED)[-1], pair + [True], "%s typed" % label)
        b.tap(*touch_key(b, "Esc"))
        check_equal(b.wait_for("the exit code", EXIT_CODE), "0", "exit code")
        check_equal(status_text(b), "distance_demo ended with exit code 0. Run again", "the status line")

    def held_key_repeats():
        open_program(b, "flat_demo", **PHONE)
        b.tap(*b.centre("#screen"))  # a tap on the instruction screen is any key
        b.wait_for("the first frame", FIRST_FRAME)
        count = len(b.js(TYPED))
        # Held for 950 ms: the press, then after 500 ms and every 100 ms after: 6 SPACEs.
        b.touch_start(*touch_key(b, "Space"))
        b.run_for(950)
        b.touch_end()
        b.run_for(1000)
        typed = b.js(TYPED)[count:]
        check_equal(typed, [[32, 57, True]] * 6, "SPACEs typed while the key was held")

    return [("on a phone: the on-screen keys, big enough, and the screen across the width", phone_layout),
            ("on a phone: a whole run by taps", run_by_taps),
            ("on a phone: a held key repeats", held_key_repeats)]


# --- focus and full screen ------------------------------------------------------

def focus_cases(b):
    def focus_on_load():
        open_program(b, "distance_demo", width=1280, height=800)
        check_equal(b.js("return document.activeElement.id"), "screen", "the focus on load")
        check(not visible(b, ".touch-keys"), "no on-screen keys with a mouse")
        box = canvas_box(b)
        _, shot = b.canvas_shot()
        # The outline: 3 pixels of the accent colour, 2 pixels off the canvas, on every side.
        left, top = round(box["left"]), round(box["top"])
        right, bottom = round(box["left"] + box["width"]), round(box["top"] + box["height"])
        middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
        for name, (x, y) in {"left": (left - 4, middle_y), "right": (right + 3, middle_y), "top": (middle_x, top - 4),
                             "bottom": (middle_x, bottom + 3)}.items():
            check_equal(tuple(int(v) for v in shot[y, x]), ACCENT, "the outline on the %s" % name)

    def tab_away_and_back():
        open_program(b, "distance_demo", width=1280, height=800)
        b.press("Tab")
        check(b.js("return document.activeElement.id") != "screen", "Tab moves the focus off the screen")
        check(visible(b, "#focus-hint"), "the page says how to come back")
        check("Click its screen" in b.js("return document.getElementById('focus-hint').innerText"), "the hint's words")
        b.press("x")
        b.run_for(4 * REFRESH_MS)
        check_equal(b.js(TYPED), [], "keys typed while the screen has no focus")
        b.press("Shift+Tab")
        check_equal(b.js("return document.activeElement.id"), "screen", "Shift+Tab brings the focus back")
        check(not visible(b, "#focus-hint"), "no hint with the focus back")
        b.press("Tab")
        b.press("Tab")
        b.click(*b.centre("#screen"))
        check_equal(b.js("return document.activeElement.id"), "screen", "a click brings the focus back")
        start_animation(b, "Enter")
        check_equal(b.js(TYPED)[0], [13, 28, True], "the key after coming back")

    def full_screen():
        open_program(b, "distance_demo", width=1280, height=800)
        before = canvas_box(b)
        for enter, leave in [("button", "double-click"), ("double-click", "exitFullscreen")]:
            if enter == "button":
                b.click(*b.centre("#full-screen"))
            else:
                b.click(*b.centre("#screen"), count=2)
            b.wait_for_real("full screen", "return document.fullscreenElement === document.querySelector('.player')"
                            " && window.pcScreen.screen.deviceSize[1] === innerHeight")
            box = canvas_box(b)
            check(abs(box["height"] - box["innerHeight"]) < 1 and abs(box["width"] * 3 - box["height"] * 4) <= 4,
                  "full screen by the %s: 4:3 across the screen's height (%s)" % (enter, box))
            check(abs(box["left"] - (box["innerWidth"] - box["width"]) / 2) <= 1, "centred")
            crop, shot = b.canvas_shot()
            left = round(box["left"])
            check(not shot[:, :left - 1].any() and not shot[:, left + crop.shape[1] + 1:].any(),
                  "black bars on both sides")
            check_sharp(b.picture(), crop, "full screen")
            check_equal(b.js("return document.activeElement.id"), "screen", "the focus in full screen")
            if leave == "double-click":
                b.click(*b.centre("#screen"), count=2)
            else:
                b.js("document.exitFullscreen()")  # as Esc does: the browser's own way out
            b.wait_for_real("the page back", "return document.fullscreenElement === null && "
                            "window.pcScreen.screen.deviceSize[0] === %d" % before["device"][0])
            check_equal(canvas_box(b), before, "the page after leaving full screen by %s" % leave)
        b.press("x")
        b.wait_for("the first frame", FIRST_FRAME)

    return [("the screen has the focus on load, with an outline", focus_on_load),
            ("Tab leaves the screen, the page says how to come back; Shift+Tab and a click do", tab_away_and_back),
            ("full screen by the button and a double-click; leaving restores the page", full_screen)]


# --- recording and replaying ---------------------------------------------------------

# Installed once the page has loaded: a digest of every frame's picture, by frame number.
FRAME_DIGESTS = """
  window.frameDigests = {};
  const pc = window.pcScreen, show = pc.show;
  pc.show = function (rgba, width, height, frame) {
    show.apply(pc, arguments);
    if (frame < 0) return;
    let digest = 2166136261;
    const words = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
    for (let i = 0; i < words.length; ++i) digest = Math.imul(digest ^ words[i], 16777619) >>> 0;
    window.frameDigests[frame] = digest;
  };"""
FRAME_DIGESTS_NOW = "return window.frameDigests;"
SAVED_KEYS = """
  const done = arguments[arguments.length - 1];
  const link = document.getElementById('save-keys');
  fetch(link.href).then((response) => response.text()).then((text) => done([link.download, text]));"""


def replay_cases(b):
    recorded = {}

    def record_a_run():
        open_program(b, "distance_demo")
        b.js(FRAME_DIGESTS)
        check(not b.js("return document.getElementById('record').checked"), "the record box starts unticked")
        b.click(*b.centre("#record"))
        check_equal(b.js("return document.activeElement.id"), "screen", "the screen keeps the keys")
        b.press("Enter")
        b.run_for(3 * REFRESH_MS)
        for key in ["Space", "Space", "Space", "q"]:  # several at once: they wait in the buffer
            b.press(key)
        b.run_for(2 * REFRESH_MS)
        b.press("PageDown")
        b.run_for(8 * REFRESH_MS)
        for key in ["Enter", "a", "Escape"]:
            b.press(key)
        check_equal(b.wait_for("the exit code", EXIT_CODE), "0", "exit code")
        check(visible(b, "#save-keys") and visible(b, "#replay-link"), "the page offers the keys")
        name, text = b.driver.execute_async_script(SAVED_KEYS)
        check_equal(name, "distance_demo.keys", "the file's name")
        check_equal(text, b.js("return window.pcScreen.recording"), "the file holds the run's script")
        lines = text.splitlines()
        check_equal(lines[:2], ["demos-key-script 1 distance_demo", "start:ENTER"], "the header and the start key")
        items = [line.split(":", 1) for line in lines[2:-1]]
        check_equal([key for _, key in items], ["SPACE", "SPACE", "SPACE", "q", "ext:81", "ENTER", "a", "ESC"],
                    "the keys in the order typed")
        check(len({frame for frame, _ in items[:4]}) == 1, "the four typed at once share a frame: %s" % items[:4])
        frames = [int(frame) for frame, _ in items]
        check(frames == sorted(frames), "frames never go back: %s" % frames)
        check(lines[-1].startswith("end:"), "an end line")
        recorded["script"] = text
        recorded["digests"] = b.js(FRAME_DIGESTS_NOW)
        recorded["link"] = b.js("return document.getElementById('replay-link').getAttribute('href')")
        check_equal(len(recorded["digests"]), int(lines[-1][4:]), "a digest for every frame shown")
        check_no_page_errors(b)

    def replay_address():
        check("script" in recorded, "a recorded run to replay")
        b.open("distance_demo.html" + recorded["link"])
        b.loaded()
        b.js(FRAME_DIGESTS)
        check_equal(b.js(STATE), "replaying", "the page's state")
        check(status_text(b).startswith("Replaying a recorded run"), "the status line says so")
        for key in ["Enter", "q", "Space", "r"]:  # the page's keys while it replays: not typed
            b.press(key)
            b.run_for(REFRESH_MS)
        check_equal(b.wait_for("the exit code", EXIT_CODE, refreshes=200), "0", "exit code of the replay")
        check_equal(b.js(FRAME_DIGESTS_NOW), recorded["digests"], "the replay's frames, one for one")
        check_equal(b.js("return window.pcScreen.recording"), recorded["script"], "recorded again, the same script")
        check_equal(b.js(TYPED), [], "no key of the page's was typed")

    def replay_link_and_escape():
        check("script" in recorded, "a recorded run to replay")
        open_program(b, "distance_demo")
        b.js(FRAME_DIGESTS)
        check_equal(exit_code_after(b, "Ctrl+Pause"), "255", "the first run broken off")
        # The page's own link, opened on a page whose run has ended, replays.
        b.js("location.hash = arguments[0]", recorded["link"])
        b.wait_for("the replay", "return document.getElementById('status').dataset.state === 'replaying'")
        b.run_for(1000 + 5 * REFRESH_MS)
        b.wait_for("its animation", FIRST_FRAME)
        check_equal(exit_code_after(b, "Escape"), "0", "Esc ends a replay with exit code 0")
        check(len(b.js(FRAME_DIGESTS_NOW) or {}) < len(recorded["digests"]), "it ended before the recording did")

    def bad_script():
        script = "demos-key-script 1 distance_demo\n5:q\n2:q\n"
        b.open("distance_demo.html#replay=" + "".join("%%%02X" % byte for byte in script.encode()))
        b.wait_for_real("the refusal", "return document.getElementById('status').dataset.state === 'failed'")
        check_equal(status_text(b), "The key script in this page's address cannot be replayed: "
                    "replay:3: frame 2 comes after frame 5: frames never go back", "the status line")
        check(b.js("return window.pcScreen.screen.picture") is None, "no frame, not even the instruction screen")
        b.open("distance_demo.html#replay=" + "flat_demo%20x")
        b.wait_for_real("the refusal", "return document.getElementById('status').dataset.state === 'failed'")
        check(status_text(b).endswith("replay:1: not a key script: its first line is 'flat_demo x', not "
                                      "'demos-key-script 1 PROGRAM'"), "another refusal: %r" % status_text(b))

    return [("the record control offers the run's keys as a file when the program ends", record_a_run),
            ("a replay address gives the recorded frames again; the page's keys are ignored", replay_address),
            ("the offered address replays on the page; Esc ends the replay", replay_link_and_escape),
            ("a bad script in the address is refused with its line, before any frame", bad_script)]


# --- the bundle -------------------------------------------------------------------

def referenced_files(root):
    """Files the pages name with src= or href= (not links off the site)."""
    names = set()
    for page in [f for f in os.listdir(root) if f.endswith(".html")]:
        text = open(os.path.join(root, page), encoding="utf-8").read()
        names.update(n for n in re.findall(r'(?:src|href)="([^":#]+)"', text))
    return names


def bundle_cases(b, root):
    def files():
        for name in sorted(referenced_files(root)) + ["demos.js", "demos.wasm"]:
            check(os.path.isfile(os.path.join(root, name)), "the bundle has %s" % name)
        for page in [f for f in os.listdir(root) if f.endswith(".html")]:
            text = open(os.path.join(root, page), encoding="utf-8").read()
            icons = re.findall(r'<link rel="icon" type="image/png" sizes="(\d+)x(\d+)" href="([^"]+)">', text)
            check(len(icons) >= 1, "%s names its icon" % page)
            for width, height, name in icons:
                with open(os.path.join(root, name), "rb") as icon:
                    head = icon.read(24)
                size = struct.unpack(">II", head[16:24])
                check(head[:8] == b"\x89PNG\r\n\x1a\n" and size == (int(width), int(height)),
                      "%s's icon %s is a %sx%s PNG" % (page, name, width, height))
        compressed = [f for f in os.listdir(root) if f.endswith(".gz")]
        check("demos.wasm.gz" in compressed, "the wasm is there compressed")
        for name in compressed:
            with gzip.open(os.path.join(root, name)) as packed:
                check(packed.read() == open(os.path.join(root, name[:-3]), "rb").read(), "%s unpacks to %s"
                      % (name, name[:-3]))
        total = sum(os.path.getsize(os.path.join(root, f)) for f in os.listdir(root) if not f.endswith(".gz"))
        sent = sum(os.path.getsize(os.path.join(root, f + ".gz" if os.path.isfile(os.path.join(root, f + ".gz"))
                                                 else f)) for f in os.listdir(root) if not f.endswith(".gz"))
        print("      the bundle: %d bytes, %d as a server sends it compressed" % (total, sent), flush=True)

    def served_compressed():
        open_program(b, "flat_demo")
        wasm = b.js("const e = performance.getEntriesByType('resource').find((r) => r.name.endsWith('demos.wasm'));"
                    "return [e.encodedBodySize, e.decodedBodySize];")
        check_equal(wasm, [os.path.getsize(os.path.join(root, "demos.wasm.gz")),
                           os.path.getsize(os.path.join(root, "demos.wasm"))], "demos.wasm sent compressed")
        start_animation(b)

    def served_plain():
        plain = Site(root, compress=False)
        saved, b.site = b.site, plain
        try:
            open_program(b, "distance_demo")
            wasm = b.js("const e = performance.getEntriesByType('resource').find((r) => r.name.endsWith('demos.wasm'));"
                        "return [e.encodedBodySize, e.decodedBodySize];")
            check_equal(wasm, [os.path.getsize(os.path.join(root, "demos.wasm"))] * 2, "demos.wasm sent as it is")
            start_animation(b)
        finally:
            b.site = saved
            plain.close()

    return [("the bundle holds every file its pages name, and the same compressed", files),
            ("served compressed, the program runs", served_compressed),
            ("served by a plain static server, the program runs", served_plain)]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    group, root = sys.argv[1], os.path.abspath(sys.argv[2])
    check(os.path.isfile(os.path.join(root, "demos.wasm")), "no site in %s (tools/web.sh bundle writes it)" % root)
    ratio = float(group[len("scaling-"):]) if group.startswith("scaling-") else 2 if group == "touch" else 1
    site = Site(root)
    b = Browser(site, ratio)
    try:
        cases = {"programs": lambda: programs_cases(b), "touch": lambda: touch_cases(b),
                 "focus": lambda: focus_cases(b), "replay": lambda: replay_cases(b),
                 "bundle": lambda: bundle_cases(b, root)}
        if group.startswith("scaling-"):
            chosen = scaling_cases(b, ratio)
        elif group in cases:
            chosen = cases[group]()
        else:
            print("no such group: %s" % group, file=sys.stderr)
            return 2
        return 0 if browser.run_cases(chosen) else 1
    finally:
        b.close()
        site.close()


if __name__ == "__main__":
    sys.exit(main())
