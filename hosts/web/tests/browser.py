"""browser.py - what the browser tests and the measurements share.

A static server for the site on 127.0.0.1 (a free port; it sends a file's
.gz neighbour, gzip-encoded, to a browser that accepts that), headless
Chromium driven through Debian's chromium-driver and python3-selenium, the
Chrome DevTools Protocol for what a person does (keys, touches, clicks, the
window's size and pixel ratio, screenshots), a clock the test holds, and a
small runner that ends with "N passed, N failed".
"""
import base64
import functools
import http.server
import io
import math
import os
import shutil
import sys
import threading
import time

MISSING = []
try:
    import numpy
except ImportError:
    MISSING.append("python3-numpy")
try:
    from PIL import Image
except ImportError:
    MISSING.append("python3-pil")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    MISSING.append("python3-selenium")


def require_tools():
    """The browser and its driver, or an exit that says what is missing and how to get it."""
    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    driver = os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver")
    missing = list(MISSING)
    if not chromium:
        missing.append("chromium")
    if not driver:
        missing.append("chromium-driver")
    if missing:
        print("browser tests cannot run: missing Debian packages %s (./dev test installs them; or "
              "apt-get install %s; the Python modules must be those of Debian's python3, %s is running)"
              % (", ".join(missing), " ".join(missing), sys.executable), file=sys.stderr)
        sys.exit(1)
    return chromium, driver


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure("%s: got %r, expected %r" % (what, actual, expected))


# --- the site -------------------------------------------------------------

CONTENT_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
                 ".css": "text/css; charset=utf-8", ".wasm": "application/wasm", ".png": "image/png",
                 ".ico": "image/x-icon",
                 ".webmanifest": "application/manifest+json"}


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    """Files of one folder; a .gz beside a file is sent instead where the browser takes gzip.
    The site's `faults` map a file's name to what goes wrong with it: "missing" (404) or
    "never" (the request is held unanswered until the site closes or the fault is lifted)."""

    compress = True

    def send_head(self):
        name = self.path.split("?")[0].lstrip("/")
        self.server.site.requests.append(name)
        fault = self.server.site.faults.get(name)
        if fault == "missing":
            self.send_error(404)
            return None
        if fault == "never":
            self.server.site.held_requests.append(name)
            self.server.site.release.wait(120)
            try:
                self.send_error(503)
            except OSError:  # the page gave up on it long ago
                pass
            return None
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            self.send_error(404)
            return None
        encoded = path + ".gz"
        gzip = self.compress and "gzip" in self.headers.get("Accept-Encoding", "") and os.path.isfile(encoded)
        body = open(encoded if gzip else path, "rb")
        self.send_response(200)
        self.send_header("Content-Type", CONTENT_TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
        if gzip:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(os.fstat(body.fileno()).st_size))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        return body

    def log_message(self, *arguments):
        pass


class Site:
    def __init__(self, root, compress=True):
        """Serves root; with compress False, as a plain static server does (no .gz sent)."""
        self.root = os.path.abspath(root)
        handler = functools.partial(type("Handler", (SiteHandler,), {"compress": compress}), directory=self.root)
        self.faults = {}
        self.requests = []  # the names asked for, in order
        self.held_requests = []
        self.release = threading.Event()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.server.site = self
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def close(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


# --- the clock the test holds -----------------------------------------------

# Replaces the page's timers and performance.now before any of its scripts
# run: time then moves only when the test says, the PC's refreshes (the
# program's sleeps are timers) follow it, and a test can stop on the first
# frame of the animation or a few refreshes after a key, alike on every machine.
HELD_CLOCK = r"""
(() => {
  let now = 1000;
  let nextId = 1;
  const timers = new Map();
  window.setTimeout = (callback, delay, ...args) => {
    const id = nextId++;
    timers.set(id, { at: now + Math.max(0, Number(delay) || 0), callback, args });
    return id;
  };
  window.clearTimeout = (id) => { timers.delete(id); };
  performance.now = () => now;
  window.heldClock = {
    get now() { return now; },
    // Runs every timer due by now + ms, in time order, then stops there.
    advance(ms) {
      const end = now + ms;
      for (let fired = 0; fired < 100000; ++fired) {
        let due = null;
        for (const [id, timer] of timers) {
          if (timer.at <= end && (due === null || timer.at < due[1].at)) due = [id, timer];
        }
        if (due === null) break;
        timers.delete(due[0]);
        now = Math.max(now, due[1].at);
        due[1].callback(...due[1].args);
      }
      now = end;
    },
  };
})();
"""

# A browser with a GPU, as far as the page can tell: WebGL's renderer is not
# named as a software one (the drawing is still this machine's software one).
AS_IF_GPU = r"""
(() => {
  const get = WebGLRenderingContext.prototype.getParameter;
  WebGLRenderingContext.prototype.getParameter = function (name) {
    return name === 0x9246 ? 'A GPU of the test' : get.call(this, name);
  };
})();
"""

# Features a browser may lack, taken away before the page's scripts run.
WITHOUT = {
    "webassembly": "delete window.WebAssembly;",
    "resize-observer": "delete window.ResizeObserver;",
    "webgl": "(() => { const get = HTMLCanvasElement.prototype.getContext; HTMLCanvasElement.prototype.getContext ="
             " function (kind, ...rest) { return /webgl/.test(kind) ? null : get.call(this, kind, ...rest); }; })();",
    "full-screen": "Object.defineProperty(Document.prototype, 'fullscreenEnabled', {get: () => false});"
                   "delete Element.prototype.requestFullscreen;",
    "webcodecs": "delete window.VideoEncoder; delete window.VideoFrame;",
}

# The page's uncaught errors, for the tests to read as window.pageErrors.
PAGE_ERRORS = "window.pageErrors = []; addEventListener('error', (e) => window.pageErrors.push(String(e.message)));"

REFRESH_MS = 449 / 31469 * 1000

# Key names as CDP takes them: key, code, Windows key code, text typed.
_NAMED_KEYS = {
    "Enter": ("Enter", "Enter", 13, "\r"), "Space": (" ", "Space", 32, " "), "Escape": ("Escape", "Escape", 27, ""),
    "Tab": ("Tab", "Tab", 9, ""), "Backspace": ("Backspace", "Backspace", 8, ""),
    "PageUp": ("PageUp", "PageUp", 33, ""), "PageDown": ("PageDown", "PageDown", 34, ""),
    "End": ("End", "End", 35, ""), "Home": ("Home", "Home", 36, ""), "ArrowLeft": ("ArrowLeft", "ArrowLeft", 37, ""),
    "ArrowUp": ("ArrowUp", "ArrowUp", 38, ""), "ArrowRight": ("ArrowRight", "ArrowRight", 39, ""),
    "ArrowDown": ("ArrowDown", "ArrowDown", 40, ""), "Insert": ("Insert", "Insert", 45, ""),
    "Delete": ("Delete", "Delete", 46, ""), "Pause": ("Pause", "Pause", 19, ""),
}
for _n in range(1, 13):
    _NAMED_KEYS["F%d" % _n] = ("F%d" % _n, "F%d" % _n, 111 + _n, "")
MODIFIERS = {"Alt": 1, "Ctrl": 2, "Meta": 4, "Shift": 8}


def _key_fields(name):
    """CDP fields of a key name such as "Enter", "q", "Shift+Q", "Ctrl+Pause", "ñ"."""
    *modifiers, base = name.split("+") if len(name) > 1 else [name]
    mask = sum(MODIFIERS[m] for m in modifiers)
    if base in _NAMED_KEYS:
        key, code, virtual, text = _NAMED_KEYS[base]
    elif len(base) == 1 and base.isascii() and base.isalnum():
        key, text = base, base
        code = ("Key" + base.upper()) if base.isalpha() else "Digit" + base
        virtual = ord(base.upper())
    elif len(base) == 1:
        key, code, virtual, text = base, "", 0, base
    else:
        raise ValueError("no such key: %r" % name)
    return {"key": key, "code": code, "windowsVirtualKeyCode": virtual, "text": text, "modifiers": mask}


# --- the browser's processes ------------------------------------------------

def _descendants(root):
    """Process ids under `root`, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def _cpu_seconds(pid):
    """User plus system time of one process so far, in seconds."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def _kind(pid):
    with open("/proc/%d/cmdline" % pid, "rb") as line:
        # Chromium rewrites its processes' titles: the arguments joined by spaces.
        arguments = line.read().replace(b"\0", b" ").split()
    for argument in arguments:
        if argument.startswith(b"--type="):
            return argument[7:].decode()
    return "browser" if arguments and b"chrom" in arguments[0] else None


class Browser:
    """One headless Chromium; a page at a time, with the window's metrics, touch and clock set per page."""

    def __init__(self, site, ratio=1, window=(1280, 900), throttling=False):
        """With `throttling` True, a hidden page's timers are slowed as in an
        everyday browser (the driver's default switches turn that off)."""
        chromium, driver = require_tools()
        self.ratio = ratio
        self.site = site
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        # No sandbox: CI runs as root, and a chroot has no user namespaces.
        # Quiet on a machine without a network: no background connections.
        for argument in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=%d,%d" % window, "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--disable-extensions",
                         "--force-device-scale-factor=%s" % ratio]:
            options.add_argument(argument)
        if throttling:
            options.add_experimental_option("excludeSwitches", ["disable-background-timer-throttling"])
        self.driver = webdriver.Chrome(service=Service(driver), options=options)
        self.driver.set_script_timeout(30)
        self.driver.set_page_load_timeout(60)
        self.init_script = None
        self.held = False

    def close(self):
        self.driver.quit()

    def processes(self):
        """{pid: kind} of the browser's processes: browser, renderer, gpu-process, utility, ..."""
        found = {}
        for pid in _descendants(self.driver.service.process.pid):
            try:
                kind = _kind(pid)
            except OSError:
                continue
            if kind is not None:
                found[pid] = kind
        return found

    def cpu_use(self, seconds, during=None):
        """The share of one core each kind of process took over `seconds` of real
        time: {kind: the busiest process of that kind}. `during`, when given, is
        called once a tenth of a second meanwhile."""
        kinds = self.processes()
        before = {}
        for pid in kinds:
            try:
                before[pid] = _cpu_seconds(pid)
            except OSError:
                pass
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            time.sleep(0.1)
            if during is not None:
                during()
        elapsed = time.monotonic() - start
        busiest = {}
        for pid, used in before.items():
            try:
                share = (_cpu_seconds(pid) - used) / elapsed
            except OSError:
                continue
            busiest[kinds[pid]] = max(busiest.get(kinds[pid], 0.0), share)
        return busiest

    def cdp(self, command, **parameters):
        return self.driver.execute_cdp_cmd(command, parameters)

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def open(self, page, width=1280, height=900, touch=False, hold_clock=True, wasm=True, gpu=False, without=(),
             url=None, keep_offline=False):
        """Opens `page` of the site (or `url`) at a viewport of width x height CSS pixels; `without`
        names features of WITHOUT the page finds missing, `gpu` has it draw as with a GPU."""
        self.driver.get("about:blank")
        if not keep_offline:
            # Each page as on a first visit: no service worker nor cache kept from the last.
            self.cdp("Storage.clearDataForOrigin", origin=self.site.url.rstrip("/"),
                     storageTypes="service_workers,cache_storage")
        if self.init_script is not None:
            self.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=self.init_script)
            self.init_script = None
        scripts = [PAGE_ERRORS] + ([HELD_CLOCK] if hold_clock else []) + ([AS_IF_GPU] if gpu else [])
        scripts += [WITHOUT[feature] for feature in without]
        if not wasm:
            scripts.append(WITHOUT["webassembly"])
        self.init_script = self.cdp("Page.addScriptToEvaluateOnNewDocument",
                                         source="\n".join(scripts))["identifier"]
        self.held = hold_clock
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=0,
                 mobile=touch, screenWidth=width, screenHeight=height)
        self.cdp("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5 if touch else 1)
        self.driver.get(url or self.site.url + page)

    # --- waiting ---------------------------------------------------------

    def wait_for(self, what, probe, *arguments, refreshes=40, seconds=30.0):
        """Polls `probe` (a function body run in the page, `arguments` its arguments)
        until it gives a truthy value, and returns that value. With the clock held the
        page's time moves a quarter refresh between polls, for at most `refreshes`;
        on the real clock real time passes. Either way at most `seconds` of real time."""
        step = REFRESH_MS / 4 if self.held else 0
        script = ("const probe = (function () { %s }); const value = probe.apply(null, arguments); "
                  "if (!value && %r > 0) window.heldClock.advance(%r); return value;" % (probe, step, step))
        deadline = time.monotonic() + seconds
        moved = 0.0
        while True:
            value = self.js(script, *arguments)
            if value:
                return value
            moved += step
            if (self.held and moved > refreshes * REFRESH_MS) or time.monotonic() > deadline:
                raise Failure("timed out waiting for %s" % what)
            if not self.held:
                time.sleep(0.02)

    def run_for(self, milliseconds):
        """Moves the held clock on."""
        self.js("window.heldClock.advance(arguments[0])", milliseconds)

    def loaded(self):
        """Waits for the program's first picture: the module loads in real time."""
        self.wait_for_real("the program's first picture",
                           "return window.pcScreen && window.pcScreen.screen.picture !== null && "
                           "window.pcScreen.screen.drawn > 0")

    def wait_for_real(self, what, probe, seconds=30.0):
        deadline = time.monotonic() + seconds
        while True:
            value = self.js(probe)
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for %s" % what)
            time.sleep(0.02)

    # --- what a person does -----------------------------------------------

    def press(self, name):
        fields = _key_fields(name)
        down = dict(fields, type="keyDown" if fields["text"] else "rawKeyDown")
        if not fields["text"]:
            down.pop("text")
        self.cdp("Input.dispatchKeyEvent", **down)
        up = {k: v for k, v in fields.items() if k != "text"}
        self.cdp("Input.dispatchKeyEvent", type="keyUp", **up)

    def touch_start(self, x, y):
        self.cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])

    def touch_end(self):
        self.cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def tap(self, x, y):
        self.touch_start(x, y)
        self.touch_end()

    def click(self, x, y, count=1):
        for clicks in range(1, count + 1):
            for kind in ("mousePressed", "mouseReleased"):
                self.cdp("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=clicks)

    def centre(self, selector):
        """The centre of an element in CSS pixels of the viewport, scrolled into view first."""
        return self.js("const e = document.querySelector(arguments[0]); e.scrollIntoView({block: 'nearest'}); "
                       "const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
                       selector)

    # --- what the page shows ------------------------------------------------

    def screenshot(self):
        """The viewport as the display shows it: height x width x 3 bytes, in device pixels."""
        shot = self.cdp("Page.captureScreenshot", format="png")
        image = Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")
        return numpy.asarray(image)

    def drawn(self):
        """Waits until the canvas shows the newest picture at its own size."""
        self.wait_for_real("the canvas drawn with the newest picture",
                           "const s = window.pcScreen.screen, c = document.getElementById('screen');"
                           "return s.deviceSize !== null && s.drawnPicture === s.pictures && "
                           "c.width === s.deviceSize[0] && c.height === s.deviceSize[1];")

    def canvas_shot(self):
        """The canvas's device pixels off a screenshot of the viewport, and the shot itself."""
        self.js("document.getElementById('screen').scrollIntoView({block: 'nearest', inline: 'nearest'})")
        self.drawn()
        left, top, width, height, ratio = self.js(
            "const r = document.getElementById('screen').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height, devicePixelRatio];")
        shot = self.screenshot()
        # Layout snaps a box's edges to the nearest device pixel, halves up.
        x0, y0 = math.floor(left * ratio + 0.5), math.floor(top * ratio + 0.5)
        x1, y1 = math.floor((left + width) * ratio + 0.5), math.floor((top + height) * ratio + 0.5)
        return shot[y0:y1, x0:x1], shot

    def picture(self):
        """The adapter's newest picture as the page got it: height x width x 3 bytes."""
        width, height, data = self.js(
            "const p = window.pcScreen.screen.picture; const rgb = new Uint8Array(p.width * p.height * 3);"
            "for (let i = 0, j = 0; i < p.data.length; i += 4) {"
            "  rgb[j++] = p.data[i]; rgb[j++] = p.data[i + 1]; rgb[j++] = p.data[i + 2]; }"
            "let text = ''; for (let i = 0; i < rgb.length; i += 32768) "
            "  text += String.fromCharCode.apply(null, rgb.subarray(i, i + 32768));"
            "return [p.width, p.height, btoa(text)];")
        return numpy.frombuffer(base64.b64decode(data), dtype=numpy.uint8).reshape(height, width, 3)


# --- the runner ---------------------------------------------------------------

def run_cases(cases):
    """Runs (name, function) pairs; prints one line each and "N passed, N failed"; True if all passed."""
    passed = failed = 0
    for name, body in cases:
        started = time.monotonic()
        try:
            body()
            passed += 1
            print("ok    %s (%.1f s)" % (name, time.monotonic() - started), flush=True)
        except Exception as error:  # a failure of any kind fails the case and names it
            failed += 1
            message = str(error).split("\n  (Session info")[0].strip()  # not the driver's stack
            print("FAIL  %s: %s: %s" % (name, type(error).__name__, message), flush=True)
    print("%d passed, %d failed" % (passed, failed), flush=True)
    return failed == 0
