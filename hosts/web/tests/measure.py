#!/usr/bin/env python3
"""measure.py - figures of the web build in headless Chromium: the time to the
instruction screen, the bundle's sizes, and at each viewport the pictures a
second and the processor time the browser's processes take.

    measure.py SITE [SECONDS]      (tools/web.sh measure does this)

For each viewport (CSS pixels at a device pixel ratio) and for the instruction
screen and the animation, over SECONDS (5 unless given):
    PC pictures/s   pictures the adapter handed the page (70.086 at most)
    drawn/s         pictures the page put on its canvas (at most one a display frame)
    renderer, gpu   the busiest renderer process's and the GPU process's share of a
                    core (the page's own work, and the drawing where the GPU process
                    does it: in this headless browser a software one)
Figures, not checks: a busy machine gives other numbers.
"""
import os
import sys
import time

import browser

VIEWPORTS = [(800, 600, 1), (800, 600, 2), (1366, 768, 1), (1920, 1080, 1), (1920, 1080, 2), (2560, 1440, 1),
             (2560, 1440, 2)]

COUNTS = ("const s = window.pcScreen.screen; "
          "return [performance.now(), s.pictures !== undefined ? s.pictures : s.drawn, s.drawn];")


def rates(b, seconds):
    before = b.js(COUNTS)
    cpu = b.cpu_use(seconds)
    after = b.js(COUNTS)
    elapsed = (after[0] - before[0]) / 1000
    return ((after[1] - before[1]) / elapsed, (after[2] - before[2]) / elapsed, cpu.get("renderer", 0.0),
            cpu.get("gpu-process", 0.0))


def sizes(root):
    for name in ["demos.wasm", "demos.js"]:
        path = os.path.join(root, name)
        packed = path + ".gz"
        print("%s: %d bytes (%s gzipped)" % (name, os.path.getsize(path),
                                             os.path.getsize(packed) if os.path.isfile(packed) else "not"))


def load_times(site):
    b = browser.Browser(site)
    try:
        for program in ["distance_demo", "flat_demo"]:
            b.open(program + ".html", hold_clock=False)
            b.wait_for_real("the instruction screen", "return document.getElementById('status').dataset.state "
                            "=== 'waiting' && window.pcScreen.screen.drawn > 0")
            load = b.js("const w = performance.getEntriesByType('resource').find((r) => r.name.endsWith('demos.wasm'));"
                        "return [performance.now(), w ? w.responseEnd : null];")
            print("%s: instruction screen by %.0f ms after navigation (demos.wasm loaded at %.0f ms)"
                  % (program, load[0], load[1] or -1))
    finally:
        b.close()


def viewports(site, seconds):
    print("%-18s %-12s %8s %8s %9s %6s" % ("viewport", "screen", "PC pic/s", "drawn/s", "renderer", "gpu"))
    for ratio in sorted({r for _, _, r in VIEWPORTS}):
        for width, height, r in VIEWPORTS:
            if r != ratio:
                continue
            b = browser.Browser(site, ratio, window=(width, height))
            try:
                b.open("distance_demo.html", width=width, height=height, hold_clock=False)
                b.wait_for_real("the instruction screen", "return document.getElementById('status').dataset.state "
                                "=== 'waiting' && window.pcScreen.screen.drawn > 0")
                time.sleep(1)
                what = "%d x %d @%g" % (width, height, ratio)
                print("%-18s %-12s %8.2f %8.2f %9.3f %6.3f" % ((what, "instructions") + rates(b, seconds)), flush=True)
                b.press("Enter")
                b.wait_for_real("the animation", "return window.pcScreen.screen.picture.width === 320")
                time.sleep(1)
                print("%-18s %-12s %8.2f %8.2f %9.3f %6.3f" % ((what, "animation") + rates(b, seconds)), flush=True)
            finally:
                b.close()


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-web/hosts/web/bundle")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5
    sizes(root)
    site = browser.Site(root)
    try:
        load_times(site)
        viewports(site, seconds)
    finally:
        site.close()


if __name__ == "__main__":
    main()
