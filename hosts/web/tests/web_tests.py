#!/usr/bin/env python3
"""web_tests.py - both programs on their pages in headless Chromium.

    web_tests.py GROUP SITE

SITE is the folder `tools/web.sh bundle` wrote; GROUP one of groups.txt beside
this file (the list CTest and `tools/web.sh test` run):
    programs     the instruction screens, frames, keys, exit codes, the next step after
                 the end, the browser's own keys, the console's words for screen readers,
                 the pace on the real clock, the pages without WebAssembly, the index
    scaling-R    at device pixel ratio R (1, 1.5, 2): the instruction screen at six
                 viewports from 640 x 360 to 2560 x 1440, measured on screenshots (size,
                 4:3, keys and status in the window, the sharp rule, edge spread, error
                 from the ideal picture), frames drawn where they changed, the exact
                 pictures at whole-number sizes; on the 2D canvas and with WebGL
    touch        phones in portrait and landscape (touch): every key labelled, big enough,
                 Esc apart, all in the window unscrolled; keys that stay put from the first
                 screen to the last; a whole run by taps; a held key repeating
    focus        the canvas's focus on load, Tab and Shift+Tab, clicking back, the hint
                 over the screen, full screen and the page's own full-window mode
    replay       the record control and the script it offers, a replay address giving
                 the recorded frames again with the page's keys ignored, Esc ending a
                 replay, bad and cut scripts refused, Run again and Replay again
    loading      a page opened from a file, a wasm that never arrives, missing files,
                 no ResizeObserver, no WebGL, no JavaScript, both downloads in one round
    offline      the web app manifest, offline after one visit, a new version replacing it
    pace         a hidden tab with its timers throttled, and the renderer's share of a core
    bundle       the bundle's files, served plain and gzip-encoded
    video        Save as video: a recorded run (a pause in it) made again and encoded in the
                 page, its file read back by ffprobe (frames, duration, size) and compared
                 frame by frame with the headless machine's by video_check (DEMOS_VIDEO_CHECK,
                 the native build's tests/video_check); the desktop command where the
                 browser has no WebCodecs

Most cases hold the page's clock (browser.HELD_CLOCK): the PC's refreshes then
follow only when the test moves it. Exit status 0 when every case passed.
"""
import gzip
import json
import math
import os
import re
import shutil
import struct
import sys
import tempfile
import time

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
REFUSED = "return document.getElementById('status').dataset.state === 'refused'"
EXIT_CODE = "return document.getElementById('status').dataset.exitCode || null;"
TYPED = "return window.pcScreen.typed.map((k) => k.slice());"


# Keys and the modifiers they come with, the browser's first, then the PC's.
BROWSER_KEYS = [("F5", {}), ("F5", {"shiftKey": True}), ("F11", {}), ("F12", {}), ("r", {"ctrlKey": True}),
                ("w", {"ctrlKey": True}),
                ("q", {"metaKey": True}), ("I", {"ctrlKey": True, "shiftKey": True}),
                ("F7", {}), ("PageDown", {}), ("Pause", {"ctrlKey": True}), ("q", {})]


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


def shown_actions(b):
    """The next steps the page offers: the labels of the shown buttons and links among its actions."""
    return b.js("return [...document.querySelectorAll('.actions > *')].filter((e) => !e.hidden && "
                "e.getClientRects().length).map((e) => e.innerText.trim());")


INSIDE_WINDOW = """
  const e = document.querySelector(arguments[0]); const r = e.getBoundingClientRect();
  return r.width > 0 && r.left >= -0.5 && r.top >= -0.5 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;"""


def boxes(b, selector):
    """Each matching element's [left, top, width, height] in the viewport, rounded to 1/100 px."""
    return b.js("return [...document.querySelectorAll(arguments[0])].map((e) => { const r = e.getBoundingClientRect();"
                "return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 100) / 100); });", selector)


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
        # A character the PC lacks types nothing, nor do F11 and F12 (the browser's).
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
        check_equal(status_text(b), "distance_demo ended with exit code 0. Enter, or a click on the screen, runs it "
                    "again.", "the status line")
        check_equal(shown_actions(b), ["Run again"], "the next step offered")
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
        check_equal(status_text(b), "flat_demo ended with exit code 255. Enter, or a click on the screen, runs it "
                    "again.", "the status line")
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
        start = b.js("return [performance.now(), window.pcScreen.screen.pictures]")
        b.wait_for("35 more pictures", "return window.pcScreen.screen.pictures >= arguments[0] + 35", start[1])
        end = b.js("return [performance.now(), window.pcScreen.screen.pictures]")
        # One picture a refresh is the most the adapter gives: 70.086 a second.
        rate = (end[1] - start[1]) / ((end[0] - start[0]) / 1000)
        check(rate < 72, "pictures a second on the real clock: %.1f" % rate)
        # The canvas is drawn at most once a display frame: never more often than the page gets frames.
        b.js("window.displayFrames = 0; const count = () => { ++window.displayFrames; requestAnimationFrame(count); };"
             "requestAnimationFrame(count); window.drawnBefore = window.pcScreen.screen.drawn;")
        b.wait_for("70 more pictures", "return window.pcScreen.screen.pictures >= arguments[0] + 70",
                   b.js("return window.pcScreen.screen.pictures"))
        frames, drawn = b.js("return [window.displayFrames, window.pcScreen.screen.drawn - window.drawnBefore]")
        check(0 < drawn <= frames + 1, "pictures drawn (%d) against display frames (%d)" % (drawn, frames))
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

    def browser_keys():
        open_program(b, "distance_demo")
        start_animation(b)
        # A keydown the page takes has its default prevented; the browser's own keys keep theirs.
        taken = b.js("""
          const canvas = document.getElementById('screen');
          return arguments[0].map(([key, modifiers]) => {
            const down = new KeyboardEvent('keydown', Object.assign({key, bubbles: true, cancelable: true}, modifiers));
            return canvas.dispatchEvent(down) ? 'browser' : 'PC';
          });""", [[k, m] for k, m in BROWSER_KEYS])
        check_equal(taken, ["browser"] * 8 + ["PC"] * 4, "who gets F5, Shift+F5, F11, F12, Ctrl+R, Ctrl+W, "
                    "Meta+Q, Ctrl+Shift+I; F7, PageDown, Ctrl+Pause, q")
        text = b.js("return document.querySelector('main > section').innerText")
        for words in ["F5 (reload)", "F11 (full screen)", "F12 (the developer tools)", "F7 and Page Down"]:
            check(words in text, "the page says which keys stay the browser's: %r" % words)

    def console_text():
        open_program(b, "distance_demo")
        region = b.js("const e = document.getElementById('console-text');"
                      "return [e.lang, e.getAttribute('aria-live'), e.innerText || e.textContent];")
        check_equal(region[:2], ["es", "polite"], "the live region's language and politeness")
        lines = region[2].split("\n")
        check_equal(lines[:2], ["", "Demostración de las rutinas básicas de 3D."], "the console's first rows")
        check("Presiona una tecla para empezar..." in lines, "the last words: %r" % lines[-3:])
        check(all(line == line.rstrip() for line in lines), "no trailing blanks")
        start_animation(b)
        b.wait_for("the region emptied", "return document.getElementById('console-text').textContent === ''")

    def end_steps():
        open_program(b, "flat_demo")
        start_animation(b)
        check_equal(exit_code_after(b, "Escape"), "0", "exit code")
        # Enter on the screen runs the program again; so does a click on it.
        b.press("Enter")
        b.wait_for("the instruction screen again", "return document.getElementById('status').dataset.state === "
                   "'waiting' && window.pcScreen.screen.picture.width === 720")
        start_animation(b)
        check_equal(exit_code_after(b, "Ctrl+Pause"), "255", "exit code")
        b.press("Escape")  # Esc after the end does nothing: it is what ended the run
        b.run_for(4 * REFRESH_MS)
        check_equal(b.js(STATE), "ended", "the page's state after Esc")
        b.click(*b.centre("#screen"))
        b.wait_for("the instruction screen again", "return document.getElementById('status').dataset.state === "
                   "'waiting' && window.pcScreen.screen.picture.width === 720")
        check_no_page_errors(b)

    return [("distance_demo: the instruction screen", instruction_screen),
            ("distance_demo: a key starts the animation; the first frame has its colours", first_frame),
            ("distance_demo: SPACE turns the light, R brings it back, ENTER turns it green", space_r_enter),
            ("distance_demo: keys reach the keyboard buffer as the BIOS gives them", bios_keys),
            ("distance_demo: ESC ends with exit code 0, said once", escape_ends),
            ("flat_demo: instruction screen, red then green pyramid, ESC gives 0", flat_demo),
            ("flat_demo: Ctrl+Break gives 255; Run again runs it again", break_and_again),
            ("the browser keeps F5, F11, F12 and its shortcuts; the page says so", browser_keys),
            ("the console's words, in Spanish, for screen readers", console_text),
            ("after the end, Enter or a click on the screen runs the program again", end_steps),
            ("the programs keep the adapter's pace on the real clock, drawn once a display frame at most",
             real_clock),
            ("without WebAssembly a message stands in place of the screen", no_webassembly),
            ("the index page links both programs and lists their keys", index_page)]


# --- scaling --------------------------------------------------------------------

VIEWPORTS = [(640, 360), (800, 600), (1280, 800), (1366, 768), (1920, 1080), (2560, 1440)]
GPU_VIEWPORTS = [(800, 600), (1920, 1080)]


def canvas_box(b):
    return b.js("const r = document.getElementById('screen').getBoundingClientRect();"
                "const side = document.querySelector('.side').getBoundingClientRect();"
                "const player = document.querySelector('.player');"
                "return {left: r.left, top: r.top, width: r.width, height: r.height, innerWidth, innerHeight, scrollY,"
                "  scrollWidth: document.documentElement.scrollWidth, device: window.pcScreen.screen.deviceSize,"
                "  page: document.querySelector('main').getBoundingClientRect().width, sideLeft: side.left,"
                "  sideWidth: side.width, gap: parseFloat(getComputedStyle(player).columnGap) || 0,"
                "  playerBottom: document.querySelector('.bar').getBoundingClientRect().bottom,"
                "  renderer: window.pcScreen.screen.renderer};")


def check_layout(b, box, what):
    """4:3, whole in the window with the keys and the status line, nothing scrolled, as large
    as the window allows with them in sight, readable."""
    check(abs(box["width"] * 3 - box["height"] * 4) <= 4, "%s: 4:3 (%s x %s)" % (what, box["width"], box["height"]))
    check(box["scrollY"] == 0, "%s: nothing scrolled on load (%s)" % (what, box["scrollY"]))
    check(box["scrollWidth"] <= box["innerWidth"], "%s: no sideways scrolling (%s)" % (what, box["scrollWidth"]))
    for part in ["#screen", ".keys", "#status", "#full-screen", ".record", "header"]:
        check(b.js(INSIDE_WINDOW, part), "%s: %s is inside the window without scrolling" % (what, part))
    # As large as the window allows: the screen takes the width the keys leave, or
    # it (beside the keys) or the status line under it reaches the window's bottom.
    beside = box["sideLeft"] > box["left"] + box["width"] - 1
    room = box["page"] - (box["sideWidth"] + box["gap"] if beside else 0)
    bottom = box["top"] + box["height"] if beside else box["playerBottom"]
    fills = max(box["width"] / room, bottom / box["innerHeight"])
    check(fills >= 0.85, "%s: the screen takes what the window leaves (%.2f)" % (what, fills))
    # Readable: the text screen at more than half its own 720 pixels' width, with the keys beside it.
    check(box["width"] >= min(384, box["page"]) - 0.5, "%s: readable width (%s)" % (what, box["width"]))


def check_sharp(native, crop, what, text=True, near_ideal=True, webgl=False):
    """The screenshot against the sharp rule's own picture and the ideal one; the figures.
    Just above the picture's own size the rule's linear step is a reduction by
    nearly half, close to nearest neighbour: there (a phone's width) it is not
    held to the ideal picture's error. WebGL's picture is the rule's own to a
    level in every pixel (the shader computes it in floating point)."""
    height, width = crop.shape[:2]
    difference = abs(crop.astype(float) - measures.sharp(native, width, height))
    # The 2D canvas filters with weights of a few bits: single pixels may be off
    # by a few levels, the picture as a whole by next to nothing.
    mean, worst = difference.mean(), float(numpy.percentile(difference, 99.9))
    check(mean <= 0.5 and worst <= 12, "%s: the sharp rule's picture (mean difference %.3f, 99.9th percentile %.1f)"
          % (what, mean, worst))
    check(not webgl or difference.max() <= 1, "%s: WebGL gives the rule's picture to a level (worst %.1f)"
          % (what, difference.max()))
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
    def viewport(width, height, gpu=False):
        def case():
            open_program(b, "distance_demo", width=width, height=height, gpu=gpu)
            box = canvas_box(b)
            what = "%d x %d at %s, %s" % (width, height, ratio, box["renderer"])
            check_equal(box["renderer"], "webgl" if gpu else "2d", "%s: drawn by" % what)
            check_layout(b, box, what)
            if width >= 1366:
                # A short window still shows the text screen at no less than its own 720 x 400.
                check(box["width"] >= 720 and box["height"] >= 540, "%s: the text screen at its own size or "
                      "more (%s x %s)" % (what, box["width"], box["height"]))
            crop, _ = b.canvas_shot()
            check_equal([crop.shape[1], crop.shape[0]], box["device"], "%s: the canvas's pixels on the display" % what)
            check(abs(crop.shape[1] - box["width"] * ratio) <= 1, "%s: one canvas pixel a device pixel" % what)
            native = b.picture()
            # Where the rule's linear step reduces by more than 1.6 (just above the picture's
            # own size, or below it) it samples rather than averages, as any one linear step
            # does: not held to the ideal picture's error there.
            step = math.ceil(crop.shape[1] / native.shape[1]) * native.shape[1] / crop.shape[1]
            check_sharp(native, crop, what, near_ideal=step < 1.6, webgl=gpu)
        return case

    def frames(gpu):
        def case():
            # The first frame whole, then frames drawn only where they changed, against the rule's picture.
            open_program(b, "distance_demo", width=1280, height=800, gpu=gpu)
            start_animation(b)
            what = "at 1280 x 800 (%s)" % ("webgl" if gpu else "2d")
            crop, _ = b.canvas_shot()
            check_sharp(b.picture(), crop, "frame 0 " + what, text=False, webgl=gpu)
            for key, refreshes in [("Space", 3), ("Enter", 5), ("a", 40)]:
                b.press(key)
                b.run_for(refreshes * REFRESH_MS)
                crop, _ = b.canvas_shot()
                check_sharp(b.picture(), crop, "after %s %s" % (key, what), text=False, webgl=gpu)
        return case

    def whole_numbers(gpu):
        def case():
            # 320 x 200 at 1600 x 1200 (5 x 6, 4:3) and 720 x 400 at 1440 x 1200 (2 x 3):
            # the exact nearest-neighbour pictures.
            for width, height, start in [(1440, 1200, False), (1600, 1200, True)]:
                open_program(b, "distance_demo", width=round(width / ratio) + 400, height=round(height / ratio) + 200,
                             gpu=gpu)
                if start:
                    start_animation(b)
                b.js("const s = document.getElementById('screen').style; s.width = arguments[0]; s.height = arguments[1];"
                     "document.querySelector('.screen').style.aspectRatio = 'auto';"
                     "document.querySelector('.player').style.gridTemplateColumns = 'auto auto';",
                     "%.6fpx" % (width / ratio), "%.6fpx" % (height / ratio))
                b.wait_for("the canvas at %d x %d" % (width, height),
                           "return window.pcScreen.screen.deviceSize.join() === arguments[0]", "%d,%d" % (width, height))
                crop, _ = b.canvas_shot()
                native = b.picture()
                check((crop == measures.nearest(native, width, height)).all(),
                      "%d x %d of %d x %d is the exact nearest-neighbour picture (%s)"
                      % (width, height, native.shape[1], native.shape[0], "webgl" if gpu else "2d"))
        return case

    cases = [("the instruction screen at %d x %d" % size, viewport(*size)) for size in VIEWPORTS]
    cases += [("with a GPU (WebGL), the instruction screen at %d x %d" % size, viewport(*size, gpu=True))
              for size in GPU_VIEWPORTS]
    cases += [("frames of the animation, drawn where they changed", frames(False)),
              ("with a GPU (WebGL), frames of the animation", frames(True))]
    if ratio != 1.5:  # 1600 device pixels are no whole number of CSS pixels at 1.5
        cases += [("whole-number sizes give the exact nearest-neighbour picture", whole_numbers(False)),
                  ("with a GPU (WebGL), whole-number sizes give the exact nearest-neighbour picture",
                   whole_numbers(True))]
    return cases


# --- touch ------------------------------------------------------------------------

# Phones as people hold them, in CSS pixels.
PHONES = {"portrait 390 x 844": (390, 844), "portrait 412 x 915": (412, 915), "landscape 844 x 390": (844, 390),
          "landscape 740 x 360": (740, 360)}
PHONE = dict(width=390, height=844, touch=True)
KEY_LABELS = {"distance_demo": ["Enter: next colour", "Space: turn the light", "Q: light nearer",
                                "A: light farther", "R: light back", "Esc: end"],
              "flat_demo": ["Enter: next colour", "Space: turn the light", "Esc: end"]}


def touch_key(b, label):
    """The centre of the on-screen key whose name is `label`, as it is now: no scrolling."""
    return b.js("const key = [...document.querySelectorAll('.keys button')]"
                "  .find((k) => k.querySelector('b').innerText.trim() === arguments[0] && k.getClientRects().length);"
                "if (!key) return null;"
                "const r = key.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];", label)


def shown_touch_keys(b):
    return b.js("return [...document.querySelectorAll('.keys button')].filter((k) => k.getClientRects().length)"
                ".map((k) => { const r = k.getBoundingClientRect(); return [k.getAttribute('aria-label'), r.width,"
                "  r.height, r.left, r.top, r.right, r.bottom]; });")


def touch_cases(b):
    def phone_layout(name, width, height):
        def case():
            for program, labels in KEY_LABELS.items():
                what = "%s on a phone, %s" % (program, name)
                open_program(b, program, width=width, height=height, touch=True)
                keys = shown_touch_keys(b)
                check_equal([k[0] for k in keys], labels, "%s: the keys and what they do" % what)
                others = [k for k in keys if not k[0].startswith("Esc")]
                esc = [k for k in keys if k[0].startswith("Esc")][0]
                for label, w, h, left, top, right, bottom in others:
                    check(w >= 44 and h >= 44, "%s: %s is big enough to hit (%s x %s)" % (what, label, w, h))
                # Esc: not the largest key, and apart from the others (the gap between
                # neighbouring keys is 8 px; Esc keeps at least twice that).
                check(esc[1] * esc[2] < min(w * h for _, w, h, *_ in others) and esc[2] >= 32,
                      "%s: Esc smaller than the others, still a target (%s x %s)" % (what, esc[1], esc[2]))
                apart = min(max(left - esc[5], esc[3] - right, top - esc[6], esc[4] - bottom)
                            for _, _, _, left, top, right, bottom in others)
                check(apart >= 16, "%s: Esc stands apart from the other keys (%.1f px)" % (what, apart))
                box = canvas_box(b)
                check_layout(b, box, what)
                for label, *_ in keys:
                    check(b.js("const k = [...document.querySelectorAll('.keys button')].find((k) => "
                               "k.getAttribute('aria-label') === arguments[0]); const r = k.getBoundingClientRect();"
                               "return r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;",
                               label), "%s: %s is inside the window without scrolling" % (what, label))
                crop, _ = b.canvas_shot()
                check_sharp(b.picture(), crop, what, near_ideal=False)
        return case

    def keys_stay_put():
        for name in ["portrait 390 x 844", "landscape 844 x 390"]:
            width, height = PHONES[name]
            open_program(b, "distance_demo", width=width, height=height, touch=True)
            before = boxes(b, ".keys button")
            # The same spot twice: A starts the program, then types 'a' (not Esc).
            spot = touch_key(b, "A")
            b.tap(*spot)
            b.wait_for("the first frame", FIRST_FRAME)
            check_equal(boxes(b, ".keys button"), before, "%s: the keys once the program runs" % name)
            b.tap(*spot)
            b.run_for(2 * REFRESH_MS)
            check_equal(b.js(TYPED)[-1], [97, 30, True], "%s: the second tap on the same spot types a" % name)
            check_equal(b.js(STATE), "running", "%s: still running" % name)
            b.tap(*touch_key(b, "Esc"))
            check_equal(b.wait_for("the exit code", EXIT_CODE), "0", "exit code")
            check_equal(boxes(b, ".keys button"), before, "%s: the keys once the program has ended" % name)
            check(b.js(INSIDE_WINDOW, "#again"), "%s: Run again is inside the window" % name)
            b.click(*b.centre("#record"))
            check_equal(boxes(b, ".keys button"), before, "%s: the keys with the recording offered" % name)

    def run_by_taps():
        open_program(b, "distance_demo", **PHONE)
        b.tap(*touch_key(b, "Enter"))
        b.wait_for("the first frame", FIRST_FRAME)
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
        check_equal(status_text(b), "distance_demo ended with exit code 0. Enter, or a tap on the screen, runs it "
                    "again.", "the status line")
        # The next step by a tap: the screen, or the Enter key.
        b.tap(*b.centre("#screen"))
        b.wait_for("the instruction screen again", "return document.getElementById('status').dataset.state === "
                   "'waiting' && window.pcScreen.screen.picture.width === 720")
        b.tap(*touch_key(b, "Space"))
        b.wait_for("the first frame", FIRST_FRAME)
        b.tap(*touch_key(b, "Esc"))
        check_equal(b.wait_for("the exit code", EXIT_CODE), "0", "exit code")
        b.tap(*touch_key(b, "Enter"))
        b.wait_for("the instruction screen again", "return document.getElementById('status').dataset.state === "
                   "'waiting'")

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

    cases = [("on a phone, %s: the keys, labelled, big enough, Esc apart; all in the window" % name,
              phone_layout(name, *size)) for name, size in PHONES.items()]
    return cases + [("on a phone: the keys stay where they are from the first screen to the last", keys_stay_put),
                    ("on a phone: a whole run by taps, and the next one", run_by_taps),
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
        hint, screen = boxes(b, "#focus-hint")[0], boxes(b, "#screen")[0]
        check(screen[0] <= hint[0] and hint[0] + hint[2] <= screen[0] + screen[2] and screen[1] <= hint[1]
              and hint[1] + hint[3] <= screen[1] + screen[3], "the hint over the screen: %s in %s" % (hint, screen))
        check(abs(hint[0] + hint[2] / 2 - (screen[0] + screen[2] / 2)) <= 1, "the hint centred on the screen")
        check(b.js(INSIDE_WINDOW, "#focus-hint"), "the hint inside the window")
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

    def full_window():
        # Without a full-screen API (iPhones): the page's own full-window mode, keys and status line in sight.
        for touch in [False, True]:
            width, height = (1280, 800) if not touch else (844, 390)
            open_program(b, "distance_demo", width=width, height=height, touch=touch, without=("full-screen",))
            what = "full window (%s)" % ("touch" if touch else "no touch")
            check_equal(b.js("return document.getElementById('full-screen').innerText"), "Full window",
                        "%s: the button's name" % what)
            before = canvas_box(b)
            keys_before = boxes(b, ".keys button")
            b.click(*b.centre("#full-screen"))
            b.wait_for_real("%s: the screen larger" % what, "return window.pcScreen.screen.deviceSize[1] > "
                            "arguments[0]".replace("arguments[0]", str(before["device"][1])))
            player = boxes(b, ".player")[0]
            check_equal(player, [0, 0, width, height], "%s: the player covers the window" % what)
            box = canvas_box(b)
            check(abs(box["width"] * 3 - box["height"] * 4) <= 4, "%s: 4:3 (%s)" % (what, box))
            for part in ["#screen", ".keys", "#status", "#full-screen"]:
                check(b.js(INSIDE_WINDOW, part), "%s: %s inside the window" % (what, part))
            check(box["height"] >= height - 2 * 8 - 1 or box["width"] >= width * 0.6,
                  "%s: the screen as large as the keys leave it (%s)" % (what, box))
            check_equal(b.js("return document.getElementById('full-screen').innerText"), "Leave full window",
                        "%s: the button's name in it" % what)
            crop, _ = b.canvas_shot()
            check_sharp(b.picture(), crop, what, near_ideal=False)
            b.click(*b.centre("#full-screen"))
            b.wait_for_real("%s: the page back" % what, "return window.pcScreen.screen.deviceSize[1] === "
                            "arguments[0]".replace("arguments[0]", str(before["device"][1])))
            check_equal(canvas_box(b), before, "%s: the page as it was" % what)
            check_equal(boxes(b, ".keys button"), keys_before, "%s: the keys where they were" % what)
            check_equal(b.js("return document.activeElement.id"), "screen", "%s: the screen keeps the keys" % what)

    return [("the screen has the focus on load, with an outline", focus_on_load),
            ("Tab leaves the screen, the page says how to come back; Shift+Tab and a click do", tab_away_and_back),
            ("full screen by the button and a double-click; leaving restores the page", full_screen),
            ("without a full-screen API, the page's own full-window mode", full_window)]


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
        b.wait_for_real("the refusal", REFUSED)
        check_equal(status_text(b), "The key script in this page's address cannot be replayed: "
                    "replay:3: frame 2 comes after frame 5: frames never go back. Enter, or a click on the screen, "
                    "runs the program without it.", "the status line")
        check(b.js("return window.pcScreen.screen.picture") is None, "no frame, not even the instruction screen")
        check_equal(shown_actions(b), ["Run without the replay"], "the next step offered")
        b.open("distance_demo.html#replay=" + "flat_demo%20x")
        b.wait_for_real("the refusal", REFUSED)
        check("replay:1: not a key script: its first line is 'flat_demo x', not 'demos-key-script 1 PROGRAM'"
              in status_text(b), "another refusal: %r" % status_text(b))
        # A NUL in the link is a byte of the script, refused at its line: the script is not cut there and
        # replayed short.
        b.open("distance_demo.html#replay=demos-key-script%201%20distance_demo%0A5%3Aq%00%0A9%3Aa%0A")
        b.wait_for_real("the refusal", REFUSED)
        check("replay:2: no key 'q\\x00' (" in status_text(b), "the NUL's refusal: %r" % status_text(b))
        # The way on: a run of your own, waiting for its start key.
        b.click(*b.centre("#again"))
        b.wait_for("the instruction screen", "return document.getElementById('status').dataset.state === "
                   "'waiting' && window.pcScreen.screen.picture !== null && window.pcScreen.screen.picture.width "
                   "=== 720")
        check_equal(b.js("return location.hash"), "", "the address without the replay")
        b.run_for(2000)
        check_equal(b.js(STATE), "waiting", "still waiting for a key, two seconds on")

    def cut_link():
        # A link cut inside an escape ("%E0%A4%A"): refused with its reason, not run as if there were no replay.
        b.open("distance_demo.html#replay=%E0%A4%A")
        b.wait_for_real("the refusal", REFUSED)
        check(status_text(b).startswith("The key script in this page's address cannot be replayed: the address is "
                                        "cut short"), "the reason: %r" % status_text(b))
        check(b.js("return window.pcScreen.screen.picture") is None, "no frame: nothing ran")
        b.press("Enter")
        b.wait_for("the instruction screen", "return document.getElementById('status').dataset.state === 'waiting'")
        start_animation(b)

    def after_a_replay():
        check("script" in recorded, "a recorded run to replay")
        b.open("distance_demo.html" + recorded["link"])
        b.loaded()
        check_equal(b.wait_for("the exit code", EXIT_CODE, refreshes=200), "0", "exit code of the replay")
        check_equal(shown_actions(b), ["Run again", "Replay again"], "the next steps after a replay")
        check("R replays it again" in status_text(b), "the keys for them: %r" % status_text(b))
        # Replay again, by its button and by R.
        for how in ["button", "R"]:
            if how == "button":
                b.click(*b.centre("#replay-again"))
            else:
                b.press("r")
            b.wait_for("the replay again (%s)" % how, "return document.getElementById('status').dataset.state === "
                       "'replaying'")
            check_equal(b.wait_for("the exit code", EXIT_CODE, refreshes=200), "0", "exit code of the replay")
            check_equal(b.js("return window.pcScreen.recording"), recorded["script"], "the same run again")
        # Run again: a run of your own, waiting for a key.
        b.click(*b.centre("#again"))
        b.wait_for("the instruction screen", "return document.getElementById('status').dataset.state === 'waiting'")
        b.run_for(2000)
        check_equal(b.js(STATE), "waiting", "Run again after a replay waits for a key")
        check_equal(b.js("return location.hash"), "", "the address without the replay")
        start_animation(b, "Enter")
        check_equal(b.js(TYPED)[0], [13, 28, True], "your own key typed")

    def offered_replay_twice():
        open_program(b, "flat_demo")
        b.press("Enter")
        b.run_for(3 * REFRESH_MS)
        b.press("Space")
        b.run_for(3 * REFRESH_MS)
        check_equal(exit_code_after(b, "Escape"), "0", "exit code")
        check(not visible(b, "#save-keys"), "nothing offered before the box is ticked")
        # Ticked after the end: the keys are offered then.
        b.click(*b.centre("#record"))
        check(visible(b, "#save-keys") and visible(b, "#replay-link"), "the keys offered once ticked")
        check_equal(shown_actions(b), ["Run again", "Save the keys", "Replay them", "Save as video"], "the actions")
        for attempt in ["first", "second"]:
            b.click(*b.centre("#replay-link"))
            b.wait_for("the %s replay" % attempt, "return document.getElementById('status').dataset.state === "
                       "'replaying'")
            check_equal(b.wait_for("the exit code", EXIT_CODE, refreshes=200), "0", "the %s replay's exit code"
                        % attempt)
        b.click(*b.centre("#record"))
        check(not visible(b, "#save-keys"), "unticked: nothing offered")

    return [("the record control offers the run's keys as a file when the program ends", record_a_run),
            ("a replay address gives the recorded frames again; the page's keys are ignored", replay_address),
            ("the offered address replays on the page; Esc ends the replay", replay_link_and_escape),
            ("a bad script in the address (a NUL in it too) is refused with its line, before any frame; a run "
             "without it",
             bad_script),
            ("a link cut inside an escape is refused with its reason", cut_link),
            ("after a replay: Run again waits for a key, Replay again (and R) replays", after_a_replay),
            ("the record box ticked after the end offers the keys; Replay them works twice", offered_replay_twice)]


# --- Save as video ---------------------------------------------------------------------

SAVED_VIDEO = """
  const done = arguments[arguments.length - 1];
  const link = document.getElementById('video-file');
  fetch(link.href).then((response) => response.arrayBuffer()).then((bytes) => {
    let text = '';
    const view = new Uint8Array(bytes);
    for (let i = 0; i < view.length; i += 0x8000) text += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
    done([link.download, btoa(text)]);
  });"""


def probe_video(path):
    """ffprobe's (Debian's package ffmpeg) view of the file: its stream and its length."""
    import subprocess
    try:
        result = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                 "stream=codec_name,width,height,display_aspect_ratio,nb_read_frames:format=duration",
                                 "-of", "default=noprint_wrappers=1", path], capture_output=True, text=True, timeout=120)
    except FileNotFoundError:
        raise browser.Failure("ffprobe not found (Debian package ffmpeg)")
    check_equal(result.returncode, 0, "ffprobe on the saved video: %s" % result.stderr.strip())
    return dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)


def video_cases(b):
    import base64
    import subprocess
    scratch = tempfile.mkdtemp(prefix="web-video-")

    def record_and_save():
        open_program(b, "distance_demo")
        b.click(*b.centre("#record"))
        b.press("Enter")
        b.run_for(3 * REFRESH_MS)
        for key in ["Space", "q"]:
            b.press(key)
        b.run_for(10 * REFRESH_MS)
        # The Pause key holds the machine until the next key, which it takes for itself.
        b.press("Pause")
        b.run_for(40 * REFRESH_MS)
        b.press("x")
        b.run_for(20 * REFRESH_MS)
        b.press("Enter")
        b.run_for(30 * REFRESH_MS)
        check_equal(exit_code_after(b, "Escape"), "0", "exit code")
        check_equal(shown_actions(b), ["Run again", "Save the keys", "Replay them", "Save as video"],
                    "the actions once the keys are offered")
        name, keys = b.driver.execute_async_script(SAVED_KEYS)
        check(":PAUSE:" in keys, "the pause recorded: %r" % keys)
        frames = int(keys.splitlines()[-1][len("end:"):])
        keys_path = os.path.join(scratch, name)
        with open(keys_path, "w") as out:
            out.write(keys)

        b.click(*b.centre("#save-video"))
        check(b.js("return document.getElementById('again').disabled"), "no new run while the video is made")
        # The page's timers follow the held clock; the encoder, real time.
        b.wait_for("the video", "return !document.getElementById('video-file').hidden || "
                   "(document.getElementById('video-note').textContent.startsWith('The video could not') && "
                   "document.getElementById('video-note').textContent)", refreshes=1_000_000, seconds=240)
        check(visible(b, "#video-file"), "the file offered: %s" % b.js("return document.getElementById("
                                                                        "'video-note').textContent"))
        check(not b.js("return document.getElementById('again').disabled"), "Run again offered again")
        name, data = b.driver.execute_async_script(SAVED_VIDEO)
        check_equal(name, "distance_demo.webm", "the file's name")
        path = os.path.join(scratch, name)
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

        seen = probe_video(path)
        check_equal((seen.get("codec_name"), seen.get("width"), seen.get("height"),
                     seen.get("display_aspect_ratio")), ("vp9", "1280", "960", "4:3"), "the stream")
        check_equal(seen.get("nb_read_frames"), str(frames), "a frame for each the run showed")
        # Every frame for 449 / 31469 s, the paused one as long as it was held: the run's refreshes.
        check("%s frames" % frames in b.js("return document.getElementById('video-file').textContent"),
              "the link says how many frames")

        checker = os.environ.get("DEMOS_VIDEO_CHECK")
        check(checker and os.access(checker, os.X_OK),
              "DEMOS_VIDEO_CHECK names no video_check (the native build's tests/video_check; tests/web.cmake sets it)")
        result = subprocess.run([checker, path, "--keys-file", keys_path], capture_output=True, text=True,
                                timeout=300)
        check_equal(result.returncode, 0, "video_check: %s" % result.stderr.strip())
        found = {line.split()[0]: line.split()[1:] for line in result.stdout.splitlines() if line.strip()}
        print("    video_check: %s" % "; ".join(" ".join([key] + value) for key, value in found.items()))
        check_equal(found["frames"], [str(frames), "of", str(frames)], "the frames the headless machine shows")
        check(float(found["least_psnr"][0]) >= 40, "every frame at least 40 dB: %s" % found["least_psnr"])
        check(float(found["time_error_us"][0]) <= 500, "each frame within 0.5 ms of its time: %s"
              % found["time_error_us"])
        duration = float(seen.get("duration", "0"))
        refreshes = frames + int(re.search(r":PAUSE:(\d+)", keys).group(1))
        check(abs(duration - refreshes * 449 / 31469) <= 0.002, "the file lasts the run's %d refreshes: %s s"
              % (refreshes, duration))
        check_no_page_errors(b)

    def without_webcodecs():
        open_program(b, "flat_demo", without=["webcodecs"])
        b.click(*b.centre("#record"))
        b.press("Enter")
        b.run_for(5 * REFRESH_MS)
        check_equal(exit_code_after(b, "Escape"), "0", "exit code")
        check(not visible(b, "#save-video"), "no Save as video")
        check_equal(b.js("return document.getElementById('video-note').textContent"),
                    "This browser cannot make videos (it has no WebCodecs). Save the keys, then on a desktop: "
                    "demos3d-capture --keys-file flat_demo.keys --video flat_demo.webm", "the desktop command instead")
        check(visible(b, "#save-keys"), "the keys offered to take there")

    return [("Save as video makes the recorded run again, every frame at its time, as the headless machine does",
             record_and_save),
            ("without WebCodecs the page names the desktop command that makes the video", without_webcodecs)]


# --- loading and its failures ---------------------------------------------------------

FAILED = "return document.getElementById('status').dataset.state === 'failed'"


def loading_cases(b, root):
    site = b.site

    def from_a_file():
        b.open(None, url="file://" + os.path.join(root, "distance_demo.html"))
        b.wait_for_real("the page's word", FAILED)
        check("from a file" in status_text(b) and "web server" in status_text(b), "what to do: %r" % status_text(b))
        check_equal(shown_actions(b), [], "no Retry: it would fail the same way")

    def wasm_never_arrives():
        site.faults["demos.wasm"] = "never"
        try:
            b.open("distance_demo.html")
            deadline = time.monotonic() + 30
            while "demos.wasm" not in site.held_requests and time.monotonic() < deadline:
                time.sleep(0.02)
            check("demos.wasm" in site.held_requests, "the page asked for demos.wasm")
            check_equal(b.js(STATE), "loading", "the state while it does not come")
            b.run_for(29000)
            check_equal(b.js(STATE), "loading", "still loading after 29 s")
            b.run_for(2000)
            check_equal(b.js(STATE), "failed", "the wait is bounded")
            check(status_text(b).startswith("The program did not arrive within 30 seconds"), status_text(b))
            check_equal(shown_actions(b), ["Retry"], "the next step")
        finally:
            del site.faults["demos.wasm"]
        b.click(*b.centre("#retry"))
        b.loaded()
        b.wait_for("the instruction screen", COUNT_IN_ROWS, *row_band(2), GREY)
        check_equal(b.js(STATE), "waiting", "loaded on Retry")

    def missing_files():
        for name, words in [("demos.wasm", "The server has no demos.wasm, the program itself (error 404)"),
                            ("demos.js", "the server did not send demos.js")]:
            site.faults[name] = "missing"
            try:
                b.open("flat_demo.html")
                b.wait_for_real("the failure", FAILED)
                check(words in status_text(b), "%s missing: %r" % (name, status_text(b)))
                check_equal(shown_actions(b), ["Retry"], "%s missing: the next step" % name)
                b.press("Enter")  # Enter takes it too
                b.wait_for_real("the page loaded again", "return performance.getEntriesByType('navigation')[0]"
                                ".type === 'reload'")
            finally:
                del site.faults[name]
        b.open("flat_demo.html")
        b.loaded()

    def without_resize_observer():
        open_program(b, "distance_demo", width=1280, height=800, without=("resize-observer",))
        check(b.js("return typeof ResizeObserver") == "undefined", "no ResizeObserver in the page")
        for width, height in [(1280, 800), (900, 700)]:
            if width != 1280:
                b.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=0,
                      mobile=False, screenWidth=width, screenHeight=height)
            b.wait_for_real("the canvas at the size of its box",
                            "const r = document.getElementById('screen').getBoundingClientRect();"
                            "const d = window.pcScreen.screen.deviceSize;"
                            "return d && d[0] === Math.round(r.width) && d[1] === Math.round(r.height);")
            crop, _ = b.canvas_shot()
            check_sharp(b.picture(), crop, "%d x %d without ResizeObserver" % (width, height))

    def without_webgl():
        open_program(b, "distance_demo", gpu=True, without=("webgl",))
        check_equal(b.js("return window.pcScreen.screen.renderer"), "2d", "drawn on a 2D canvas")
        start_animation(b)
        crop, _ = b.canvas_shot()
        check_sharp(b.picture(), crop, "without WebGL", text=False)

    def without_javascript():
        b.cdp("Emulation.setScriptExecutionDisabled", value=True)
        try:
            b.open("distance_demo.html", hold_clock=False)
            check(b.js("return [...document.querySelectorAll('.message')].some((e) => e.getClientRects().length > 0 "
                       "&& e.innerText.includes('JavaScript'))"), "the words about JavaScript are shown")
            for part in [".screen", ".side", "#full-screen", "#record"]:
                check(not visible(b, part), "%s is not shown without JavaScript" % part)
            check(visible(b, "table.keys-table"), "the keys are still described")
        finally:
            b.cdp("Emulation.setScriptExecutionDisabled", value=False)

    def in_one_round():
        # On a slow link (400 kbit/s, 100 ms each way) both halves of the program come at once.
        b.cdp("Network.enable")
        b.cdp("Network.emulateNetworkConditions", offline=False, latency=100, downloadThroughput=50000,
              uploadThroughput=50000)
        try:
            b.open("distance_demo.html", hold_clock=False)
            b.wait_for_real("the instruction screen", "return document.getElementById('status').dataset.state === "
                            "'waiting'", seconds=60)
            js, wasm = b.js("const e = (n) => performance.getEntriesByType('resource').find((r) => "
                            "r.name.endsWith(n)); return ['demos.js', 'demos.wasm'].map((n) => [e(n).startTime, "
                            "e(n).responseEnd]);")
            check(wasm[0] < js[1] and js[0] < wasm[1], "the two downloads overlap: demos.js %s, demos.wasm %s"
                  % (js, wasm))
            check_equal(b.js("return ['demos.js', 'demos.wasm'].map((n) => performance.getEntriesByType("
                             "'resource').filter((r) => r.name.endsWith(n)).length)"), [1, 1],
                        "each fetched once by the page (the preload is used)")
        finally:
            b.cdp("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
                  uploadThroughput=-1)

    return [("opened from a file, the page says to serve it", from_a_file),
            ("a wasm that never arrives: a bounded wait, then Retry", wasm_never_arrives),
            ("a missing demos.wasm or demos.js said in words, with Retry", missing_files),
            ("without ResizeObserver the canvas still follows its box", without_resize_observer),
            ("without WebGL the 2D canvas draws", without_webgl),
            ("without JavaScript, words and no dead controls", without_javascript),
            ("demos.js and demos.wasm load in one round", in_one_round)]


# --- installable and offline ---------------------------------------------------------

def project_version():
    """The version in the top-level CMakeLists.txt's project(), as its own text says it."""
    text = open(os.path.join(os.path.dirname(__file__), "..", "..", "..", "CMakeLists.txt"), encoding="utf-8").read()
    return re.search(r"project\(\w+ VERSION ([0-9.]+)", text).group(1)


# Each cache's name and the paths of what it keeps, relative to the site.
CACHES = """const done = arguments[arguments.length - 1];
  caches.keys().then((names) => Promise.all(names.map((n) => caches.open(n).then((c) => c.keys())
    .then((k) => [n, k.map((r) => new URL(r.url).pathname.slice(1) || './').sort()]))))
    .then(done, (e) => done(String(e)));"""


def offline_cases(b, root):
    def manifest():
        for page in ["index.html", "distance_demo.html", "flat_demo.html"]:
            text = open(os.path.join(root, page), encoding="utf-8").read()
            check('<link rel="manifest" href="site.webmanifest">' in text, "%s names the manifest" % page)
        data = json.load(open(os.path.join(root, "site.webmanifest"), encoding="utf-8"))
        check_equal([data.get(k) for k in ["display", "orientation"]], ["standalone", "landscape"],
                    "standalone, landscape preferred")
        check(data["name"] and os.path.isfile(os.path.join(root, data["start_url"])), "a name and a start page")
        sizes = []
        for icon in data["icons"] + [i for s in data.get("shortcuts", []) for i in s["icons"]]:
            with open(os.path.join(root, icon["src"]), "rb") as png:
                head = png.read(24)
            size = struct.unpack(">II", head[16:24])
            check(head[:8] == b"\x89PNG\r\n\x1a\n" and "%dx%d" % size == icon["sizes"],
                  "%s is a PNG of %s" % (icon["src"], icon["sizes"]))
            sizes.append(size[0])
        check(max(sizes) >= 144, "an icon large enough to install by (%s)" % sizes)
        check_equal(sorted(s["url"] for s in data["shortcuts"]), ["distance_demo.html", "flat_demo.html"],
                    "a shortcut to each program")
        # The browser's own judgement, once the page runs.
        b.open("flat_demo.html", hold_clock=False)
        b.loaded()
        check_equal(b.cdp("Page.getAppManifest")["errors"], [], "the browser reads the manifest without errors")
        check_equal(b.cdp("Page.getInstallabilityErrors")["installabilityErrors"], [], "the browser would install it")

    def offline_after_one_visit():
        own = Site(root)  # a site of its own: it goes away
        try:
            b.open(None, url=own.url + "distance_demo.html", hold_clock=False)
            b.loaded()
            b.wait_for_real("the site kept", "return navigator.serviceWorker.controller !== null || "
                            "(window.kept = window.kept || navigator.serviceWorker.ready.then(() => "
                            "caches.keys()).then((n) => window.keptNames = n)) && window.keptNames && "
                            "window.keptNames.length > 0")
            kept = b.driver.execute_async_script(CACHES)
            files = sorted(["./"] + [f for f in os.listdir(root) if not f.endswith(".gz")
                                     and f != "service-worker.js"])
            check_equal(kept, [["demos3d-" + project_version(), files]],
                        "one cache, named for the version, with every file of the site")
        finally:
            own.close()
        for page in ["distance_demo.html", "flat_demo.html", "index.html"]:
            b.driver.get(own.url + page)
            if page == "index.html":
                b.wait_for_real("the index offline", "return document.querySelectorAll('.programs section').length "
                                "=== 2")
                continue
            b.wait_for_real("%s offline" % page, "return window.pcScreen && window.pcScreen.screen.drawn > 0 && "
                            "document.getElementById('status').dataset.state === 'waiting'")

    def new_version_replaces():
        folder = tempfile.mkdtemp(prefix="demos-site-")
        try:
            shutil.copytree(root, folder, dirs_exist_ok=True)
            worker = os.path.join(folder, "service-worker.js")
            os.remove(worker + ".gz")
            own = Site(folder)
            try:
                b.open(None, url=own.url + "flat_demo.html", hold_clock=False)
                b.loaded()
                b.wait_for_real("the first version kept", "navigator.serviceWorker.ready.then(() => caches.keys())"
                                ".then((n) => window.keptNames = n); return (window.keptNames || []).length === 1")
                old = "demos3d-" + project_version()
                text = open(worker, encoding="utf-8").read()
                check(old in text, "the worker names its cache %s" % old)
                open(worker, "w", encoding="utf-8").write(text.replace(old, old + "-next"))
                b.js("navigator.serviceWorker.getRegistration().then((r) => r.update())")
                b.wait_for_real("the new version in place of the old",
                                "caches.keys().then((n) => window.keptNames = n);"
                                "return JSON.stringify(window.keptNames) === JSON.stringify([arguments[0]]);"
                                .replace("arguments[0]", json.dumps(old + "-next")))
            finally:
                own.close()
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    return [("a web app manifest: standalone, landscape, the programs' icons; installable", manifest),
            ("after one visit the pages load and run offline", offline_after_one_visit),
            ("a new version of the site replaces the kept one", new_version_replaces)]


# --- the pace, hidden and seen ---------------------------------------------------------

def pace_cases(site):
    def hidden_tab():
        b = Browser(site, throttling=True)
        try:
            b.open("distance_demo.html", hold_clock=False)
            b.loaded()
            b.press("Enter")
            b.wait_for_real("the animation", "return window.pcScreen.screen.picture.width === 320")
            b.js("window.seen = []; document.addEventListener('visibilitychange', () => window.seen.push("
                 "[document.visibilityState, performance.now(), pcScreen.screen.pictures, pcScreen.screen.drawn]));")
            page = b.driver.current_window_handle
            b.driver.switch_to.new_window("tab")
            other = b.driver.current_window_handle
            hidden = time.monotonic()
            while time.monotonic() - hidden < 4:  # the time measured hidden
                time.sleep(0.1)
            b.driver.switch_to.window(page)
            b.wait_for_real("seen again", "return window.seen.length >= 2")
            seen = b.js("return window.seen")
            check_equal([s[0] for s in seen[:2]], ["hidden", "visible"], "hidden, then seen again")
            seconds = (seen[1][1] - seen[0][1]) / 1000
            pictures, drawn = (seen[1][2] - seen[0][2]) / seconds, (seen[1][3] - seen[0][3]) / seconds
            print("      hidden %.1f s: %.2f PC pictures a second, %.2f drawn" % (seconds, pictures, drawn), flush=True)
            check(seconds >= 3.5 and pictures <= 3 and drawn <= 3, "a hidden tab draws at most a few pictures a "
                  "second: %.2f PC pictures, %.2f drawn a second over %.1f s" % (pictures, drawn, seconds))
            start = b.js("return [performance.now(), pcScreen.screen.pictures, pcScreen.screen.drawn]")
            seen_since = time.monotonic()
            while time.monotonic() - seen_since < 3:  # the time measured seen
                time.sleep(0.1)
            end = b.js("return [performance.now(), pcScreen.screen.pictures, pcScreen.screen.drawn]")
            seconds = (end[0] - start[0]) / 1000
            pictures, drawn = (end[1] - start[1]) / seconds, (end[2] - start[2]) / seconds
            print("      seen again: %.2f PC pictures a second, %.2f drawn" % (pictures, drawn), flush=True)
            check(35 <= pictures <= 72 and drawn >= 10, "seen again, the pace resumes: %.2f PC pictures, %.2f drawn "
                  "a second" % (pictures, drawn))
            b.driver.switch_to.window(other)
            b.driver.close()
            b.driver.switch_to.window(page)
        finally:
            b.close()

    def renderer_cpu():
        # The goal is 0.15 of a core at 1920 x 1080, met in the measurement script (measure.py)
        # on a quiet machine. A busy one makes every process's processor time grow for the same
        # work (0.16 became 0.29 at a load of 14 on 15 cores): the bound here is three times the
        # goal, which the page of old (0.5 quiet, more when busy) never met.
        b = Browser(site, 1, window=(1920, 1080))
        try:
            b.open("distance_demo.html", width=1920, height=1080, hold_clock=False)
            b.loaded()
            b.wait_for_real("a second on the instruction screen", "return performance.now() > 1500")  # settled
            waiting = b.cpu_use(5).get("renderer", 0.0)
            b.press("Enter")
            b.wait_for_real("the animation", "return window.pcScreen.screen.picture.width === 320")
            before = b.js("return [performance.now(), window.pcScreen.screen.pictures]")
            running = b.cpu_use(5).get("renderer", 0.0)
            after = b.js("return [performance.now(), window.pcScreen.screen.pictures]")
            rate = (after[1] - before[1]) / ((after[0] - before[0]) / 1000)
            print("      the busiest renderer: %.3f of a core on the instruction screen, %.3f in the animation at "
                  "%.1f PC pictures a second" % (waiting, running, rate), flush=True)
            check(rate >= 35, "the animation ran while measured (%.1f pictures a second)" % rate)
            check(running <= 0.45, "the renderer in the animation: %.3f of a core" % running)
        finally:
            b.close()

    return [("a hidden tab (timers throttled) draws at most a few pictures a second, then resumes", hidden_tab),
            ("the renderer's share of a core at 1920 x 1080, within a bound", renderer_cpu)]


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


def listed_groups():
    """The groups of groups.txt, in its order."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "groups.txt"), encoding="utf-8") as listing:
        return [line.split()[0] for line in listing if line.strip() and not line.startswith("#")]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    group, root = sys.argv[1], os.path.abspath(sys.argv[2])
    if group not in listed_groups():
        print("no such group: %s (groups.txt lists %s)" % (group, " ".join(listed_groups())), file=sys.stderr)
        return 2
    check(os.path.isfile(os.path.join(root, "demos.wasm")), "no site in %s (tools/web.sh bundle writes it)" % root)
    ratio = float(group[len("scaling-"):]) if group.startswith("scaling-") else 2 if group == "touch" else 1
    site = Site(root)
    if group == "pace":  # browsers of its own
        try:
            return 0 if browser.run_cases(pace_cases(site)) else 1
        finally:
            site.close()
    b = Browser(site, ratio)
    try:
        cases = {"programs": lambda: programs_cases(b), "touch": lambda: touch_cases(b),
                 "focus": lambda: focus_cases(b), "replay": lambda: replay_cases(b),
                 "loading": lambda: loading_cases(b, root), "offline": lambda: offline_cases(b, root),
                 "bundle": lambda: bundle_cases(b, root), "video": lambda: video_cases(b)}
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
