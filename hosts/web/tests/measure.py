#!/usr/bin/env python3
"""measure.py - figures of the web build in headless Chromium: the time to the
instruction screen, pictures a second over 10 s, and the bundle's sizes.

    measure.py SITE      (tools/web.sh measure does this)

Figures, not checks: a busy machine gives other numbers.
"""
import os
import sys
import time

import browser

SECONDS = 10


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-web/hosts/web/bundle")
    for name in ["demos.wasm", "demos.js"]:
        path = os.path.join(root, name)
        packed = path + ".gz"
        print("%s: %d bytes (%s gzipped)" % (name, os.path.getsize(path),
                                             os.path.getsize(packed) if os.path.isfile(packed) else "not"))
    site = browser.Site(root)
    b = browser.Browser(site)
    try:
        for program in ["distance_demo", "flat_demo"]:
            b.open(program + ".html", hold_clock=False)
            b.wait_for_real("the instruction screen", "return document.getElementById('status').dataset.state "
                            "=== 'waiting' && window.pcScreen.screen.drawn > 0")
            load = b.js("const w = performance.getEntriesByType('resource').find((r) => r.name.endsWith('demos.wasm'));"
                        "return [performance.now(), w ? w.responseEnd : null];")
            b.press("Enter")
            b.wait_for_real("the animation", "return window.pcScreen.screen.picture.width === 320")
            before = b.js("return [performance.now(), window.pcScreen.screen.drawn]")
            deadline = time.monotonic() + SECONDS
            while time.monotonic() < deadline:
                time.sleep(0.1)
            after = b.js("return [performance.now(), window.pcScreen.screen.drawn]")
            seconds = (after[0] - before[0]) / 1000
            print("%s: instruction screen by %.0f ms after navigation (demos.wasm loaded at %.0f ms); "
                  "%.2f pictures a second over %.1f s" % (program, load[0], load[1] or -1,
                                                          (after[1] - before[1]) / seconds, seconds))
    finally:
        b.close()
        site.close()


if __name__ == "__main__":
    main()
