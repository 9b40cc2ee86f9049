// measure.mjs - figures of the web build in headless Chromium: the time to
// the instruction screen, frames a second over 10 s, and the module's sizes.
//
//   node web/tests/measure.mjs BUILD/web/site      (tools/web.sh measure does this)
//
// Figures, not checks: a busy machine gives other numbers.
import { statSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { countColourInRows, launchBrowser, serveSite, sleep, waitFor } from './harness.mjs';

const siteRoot = path.resolve(process.argv[2] ?? 'build-web/web/site');
const site = await serveSite(siteRoot);
const browser = await launchBrowser();
const kSeconds = 10;

for (const file of ['demos.wasm', 'demos.js']) {
  const bytes = statSync(path.join(siteRoot, file)).size;
  const gzipped = gzipSync(readFileSync(path.join(siteRoot, file)), { level: 9 }).length;
  console.log(`${file}: ${bytes} bytes (${gzipped} gzipped)`);
}

for (const program of ['distance_demo', 'flat_demo']) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${site.url}${program}.html`);
  // The instruction screen: the title row's text on the canvas.
  await waitFor(page, 'the instruction screen', countColourInRows, { arg: [16, 32, [170, 170, 170]], tries: 400 });
  const load = await page.evaluate(() => {
    const wasm = performance.getEntriesByType('resource').find((entry) => entry.name.endsWith('demos.wasm'));
    return { screen: window.pcScreen.lastPictureAt, wasm: wasm ? wasm.responseEnd : null };
  });
  await page.keyboard.press('Enter');
  await waitFor(page, 'the animation', () => document.getElementById('screen').width === 320);
  await sleep(500);
  // Pictures the program put on the canvas, and display frames that showed a new one.
  await page.evaluate(() => {
    window.displayed = 0;
    let seen = window.pcScreen.pictures;
    const count = () => {
      if (window.pcScreen.pictures !== seen) {
        seen = window.pcScreen.pictures;
        ++window.displayed;
      }
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const before = await page.evaluate(() => [performance.now(), window.pcScreen.pictures, window.displayed]);
  await sleep(kSeconds * 1000);
  const after = await page.evaluate(() => [performance.now(), window.pcScreen.pictures, window.displayed]);
  const seconds = (after[0] - before[0]) / 1000;
  console.log(`${program}: instruction screen ${load.screen.toFixed(0)} ms after navigation ` +
    `(demos.wasm loaded at ${load.wasm.toFixed(0)} ms); ` +
    `${((after[1] - before[1]) / seconds).toFixed(2)} frames/s drawn, ` +
    `${((after[2] - before[2]) / seconds).toFixed(2)} frames/s reaching the display, over ${seconds.toFixed(1)} s`);
  await context.close();
}

await browser.close();
await site.close();
