// harness.mjs - what the browser tests and the measurements share: a static
// server for the built site on 127.0.0.1, headless Chromium through
// playwright-core, helpers that read the PC's screen off the page, and a
// small runner that ends with "N passed, N failed".
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Serves `root` on a free port of 127.0.0.1; resolves to { url, close }.
export function serveSite(root) {
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}/`, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

// The Chromium to drive: $CHROMIUM, else the first browser of that family on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium on PATH (Debian package chromium); set CHROMIUM to its path');
}

// Headless, and quiet on a machine without a network: no background
// connections, updates or sync. Playwright adds --no-sandbox itself.
export function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` (run in the page) until it gives a truthy value; between
// polls the page's clock moves `step` ms when the test holds the clock,
// real time passes otherwise. Resolves to the value, or throws naming `what`.
export async function waitFor(page, what, probe, { arg, step = 0, tries = 200 } = {}) {
  for (let attempt = 0; attempt < tries; ++attempt) {
    const value = await page.evaluate(probe, arg);
    if (value) return value;
    if (step > 0) {
      await page.clock.runFor(step);
    } else {
      await sleep(25);
    }
  }
  throw new Error(`timed out waiting for ${what}`);
}

// --- reading the screen (run inside the page) -----------------------------

export function screenSize() {
  const canvas = document.getElementById('screen');
  return [canvas.width, canvas.height];
}

export function pixelAt([x, y]) {
  const data = document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data;
  return [data[0], data[1], data[2]];
}

// How many pixels in rows y0..y1-1 have exactly the colour.
export function countColourInRows([y0, y1, colour]) {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, y0, canvas.width, y1 - y0).data;
  let count = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] === colour[0] && data[i + 1] === colour[1] && data[i + 2] === colour[2]) ++count;
  }
  return count;
}

// The pixels that are not black: how many, how many have only the given
// components lit ([r, g, b] of booleans), and the mean position of those of `colour`.
export function screenSummary([litComponents, colour]) {
  const canvas = document.getElementById('screen');
  const { width, height } = canvas;
  const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
  let lit = 0;
  let onlyThose = 0;
  let matches = 0;
  let sumX = 0;
  let sumY = 0;
  for (let i = 0; i < data.length; i += 4) {
    const rgb = [data[i], data[i + 1], data[i + 2]];
    if (rgb[0] + rgb[1] + rgb[2] === 0) continue;
    ++lit;
    if (rgb.every((v, c) => litComponents[c] || v === 0)) ++onlyThose;
    if (colour && rgb.every((v, c) => v === colour[c])) {
      ++matches;
      sumX += (i / 4) % width;
      sumY += Math.floor(i / 4 / width);
    }
  }
  return { lit, onlyThose, matches, meanX: matches ? sumX / matches : null, meanY: matches ? sumY / matches : null };
}

// --- the runner ----------------------------------------------------------

export async function runTests(tests) {
  let passed = 0;
  let failed = 0;
  for (const [name, body] of tests) {
    const started = Date.now();
    try {
      await body();
      ++passed;
      console.log(`ok    ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      ++failed;
      console.log(`FAIL  ${name}: ${error && error.stack ? error.stack : error}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0;
}

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

export function checkEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: got ${a}, expected ${e}`);
}
