// browser_tests.mjs - both programs on their pages in headless Chromium.
//
//   node web/tests/browser_tests.mjs BUILD/web/site      (tools/web.sh test does this)
//
// Most tests hold the page's clock (Playwright's clock, paused): the PC's refreshes
// then follow only when the test moves the clock, so a test can stop on the
// first frame of the animation or a few refreshes after a key, the same way
// on every machine. Exit status 0 when every test passed.
import path from 'node:path';
import {
  check, checkEqual, countColourInRows, launchBrowser, pixelAt, runTests, screenSize, screenSummary, serveSite,
  waitFor,
} from './harness.mjs';

const siteRoot = path.resolve(process.argv[2] ?? 'build-web/web/site');
const site = await serveSite(siteRoot);
const browser = await launchBrowser();

const kGrey = [170, 170, 170];  // attribute 07h
const kRefreshMs = 449 / 31469 * 1000;
const kRowHeight = 16;

// Rows counted from 1, as a person reads the screen: the pixel band of row n.
const rowBand = (row) => [(row - 1) * kRowHeight, row * kRowHeight];

// A fresh page of the program with its clock held, at the instruction screen.
async function openProgram(program, { holdClock = true } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  page.clockHeld = holdClock;
  if (holdClock) {
    // Installed, Playwright's clock still runs on its own; paused, it moves only when told.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  await page.goto(`${site.url}${program}.html`);
  // Loading the module takes real time; the first refresh is shown at once.
  await waitFor(page, 'the first picture', () => window.pcScreen && window.pcScreen.pictures > 0);
  const step = holdClock ? 5 : 0;
  await waitFor(page, 'the instruction screen', countColourInRows, { arg: [...rowBand(2), kGrey], step });
  return page;
}

const close = (page) => page.context().close();

// Moves the held clock millisecond by millisecond until `probe` holds, for
// at most `refreshes` refreshes; on the real clock, waits as long.
const afterRefreshes = (page, what, probe, arg, refreshes = 40) =>
  page.clockHeld ? waitFor(page, what, probe, { arg, step: 1, tries: Math.ceil(refreshes * kRefreshMs) })
    : waitFor(page, what, probe, { arg, tries: Math.ceil(refreshes * kRefreshMs / 25) + 40 });

// The first picture of mode 13h that is not all black: the first frame.
async function startAnimation(page, key = 'x') {
  await page.keyboard.press(key);
  return afterRefreshes(page, 'the first frame', () => {
    const canvas = document.getElementById('screen');
    if (canvas.width !== 320) return null;
    const data = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    for (let i = 0; i < data.length; i += 4) if (data[i] || data[i + 1] || data[i + 2]) return true;
    return null;
  });
}

async function exitCodeAfter(page, key) {
  await page.keyboard.press(key);
  return afterRefreshes(page, 'the exit code', () => document.getElementById('exit-code').textContent || null);
}

const typedKeys = (page) => page.evaluate(() => window.pcScreen.typed.map(([c, s, kept]) => [c, s, kept]));

const ok = await runTests([
  ['distance_demo: the instruction screen is on the canvas', async () => {
    const page = await openProgram('distance_demo');
    checkEqual(await page.evaluate(screenSize), [720, 400], 'text mode canvas');
    // Row 1 is empty, row 2 the title, row 14 "Presiona una tecla para empezar...".
    checkEqual(await page.evaluate(countColourInRows, [...rowBand(1), kGrey]), 0, 'grey pixels in row 1');
    check(await page.evaluate(countColourInRows, [...rowBand(2), kGrey]) > 300, 'row 2 has its text');
    check(await page.evaluate(countColourInRows, [...rowBand(14), kGrey]) > 300, 'row 14 has its text');
    // Nothing but grey on black in text mode.
    const summary = await page.evaluate(screenSummary, [[true, true, true], kGrey]);
    checkEqual(summary.matches, summary.lit, 'lit pixels that are grey');
    checkEqual(await page.locator('#status').getAttribute('data-state'), 'running', 'status');
    await close(page);
  }],

  ['distance_demo: a key starts the animation; the first frame has its colours', async () => {
    const page = await openProgram('distance_demo');
    await startAnimation(page);
    checkEqual(await page.evaluate(screenSize), [320, 200], 'graphics canvas');
    // Face 1 in colour 35 of the red ramp (DAC 35, 0, 0), the star in 63.
    checkEqual(await page.evaluate(pixelAt, [140, 80]), [142, 0, 0], 'face 1 at (140, 80)');
    checkEqual(await page.evaluate(pixelAt, [168, 100]), [255, 0, 0], 'the star at (168, 100)');
    // Frame 0 has face 1 alone under the star: black, colour 35 and colour 63, nothing else.
    const colours = await page.evaluate(() => {
      const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
      const seen = new Set();
      for (let i = 0; i < data.length; i += 4) seen.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
      return [...seen].sort();
    });
    checkEqual(colours, ['0,0,0', '142,0,0', '255,0,0'], 'the colours of frame 0');
    checkEqual(page.errors, [], 'page errors');
    await close(page);
  }],

  ['distance_demo: SPACE turns the light, R brings it back, ENTER turns the star green', async () => {
    const page = await openProgram('distance_demo');
    await startAnimation(page);
    const star = async (colour) => page.evaluate(screenSummary, [[true, true, true], colour]);
    const before = await star([255, 0, 0]);
    check(before.matches > 0, 'the star is drawn');
    // The frame loop takes one key a frame: ten SPACEs turn the light 20 degrees toward +x.
    for (let i = 0; i < 10; ++i) await page.keyboard.press('Space');
    await page.clock.runFor(15 * kRefreshMs);
    const turned = await star([255, 0, 0]);
    check(turned.meanX > before.meanX + 10, `the star moved right (${before.meanX} -> ${turned.meanX})`);
    await page.keyboard.press('r');
    await afterRefreshes(page, 'the star back at its start', pixelAt, [168, 100], 4);
    await page.clock.runFor(3 * kRefreshMs);
    checkEqual(await page.evaluate(pixelAt, [168, 100]), [255, 0, 0], 'the star at (168, 100) after R');
    await page.keyboard.press('Enter');
    await afterRefreshes(page, 'a green star', ([x, y]) => {
      const data = document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data;
      return data[0] === 0 && data[1] === 255 && data[2] === 0;
    }, [168, 100], 4);
    await page.clock.runFor(5 * kRefreshMs);
    checkEqual(await page.evaluate(pixelAt, [168, 100]), [0, 255, 0], 'the star at (168, 100), frames later');
    const summary = await page.evaluate(screenSummary, [[false, true, false]]);
    checkEqual(summary.onlyThose, summary.lit, 'lit pixels in the green ramp');
    await close(page);
  }],

  ['distance_demo: keys reach the keyboard buffer as the BIOS gives them', async () => {
    const page = await openProgram('distance_demo');
    await startAnimation(page);
    const pairs = [
      ['PageDown', [0, 81]], ['PageUp', [0, 73]], ['Home', [0, 71]], ['End', [0, 79]], ['ArrowUp', [0, 72]],
      ['ArrowDown', [0, 80]], ['ArrowLeft', [0, 75]], ['ArrowRight', [0, 77]], ['Insert', [0, 82]],
      ['Delete', [0, 83]], ['F1', [0, 59]], ['F10', [0, 68]], ['F11', [0, 133]], ['F12', [0, 134]],
      ['Enter', [13, 28]], ['Space', [32, 57]], ['Backspace', [8, 14]], ['Tab', [9, 15]], ['Shift+KeyQ', [81, 16]], ['KeyZ', [122, 44]], ['Digit1', [49, 2]],
    ];
    for (const [key, expected] of pairs) {
      await page.keyboard.press(key);
      await page.clock.runFor(2 * kRefreshMs);
      const typed = await typedKeys(page);
      checkEqual(typed[typed.length - 1], [...expected, true], `${key} in the buffer`);
    }
    // A layout's own characters arrive as event.key and become code page 437:
    // n with tilde A4h; a character the PC lacks types nothing.
    await page.evaluate(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ñ' }));
      window.dispatchEvent(new KeyboardEvent('keydown', { key: '€' }));
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'á' }));
    });
    await page.clock.runFor(2 * kRefreshMs);
    const typed = await typedKeys(page);
    checkEqual(typed.slice(-2), [[0xA4, 0, true], [0xA0, 0, true]], 'ñ and á in the buffer, no €');
    // The program read them all and runs on.
    checkEqual(await page.evaluate(screenSize), [320, 200], 'still in graphics mode');
    checkEqual(await page.locator('#exit-code').textContent(), '', 'no exit code yet');
    await close(page);
  }],

  ['distance_demo: ESC ends the program with exit code 0', async () => {
    const page = await openProgram('distance_demo');
    await startAnimation(page);
    await page.clock.runFor(30 * kRefreshMs);
    checkEqual(await exitCodeAfter(page, 'Escape'), '0', 'exit code');
    checkEqual(await page.locator('#status').getAttribute('data-state'), 'ended', 'status');
    // The screen as the program left it: text mode, cleared.
    checkEqual(await page.evaluate(screenSize), [720, 400], 'text mode canvas');
    checkEqual(await page.evaluate(countColourInRows, [0, 400, kGrey]) < 50, true, 'an empty text screen');
    checkEqual(page.errors, [], 'page errors');
    await close(page);
  }],

  ['flat_demo: instruction screen, the red then green pyramid, ESC gives 0', async () => {
    const page = await openProgram('flat_demo');
    checkEqual(await page.evaluate(countColourInRows, [...rowBand(1), kGrey]), 0, 'grey pixels in row 1');
    check(await page.evaluate(countColourInRows, [...rowBand(11), kGrey]) > 300, 'row 11 has its text');
    // An extended key starts it too; its scan code waits for the frame loop.
    await startAnimation(page, 'PageDown');
    const red = await page.evaluate(screenSummary, [[true, false, false]]);
    check(red.lit > 1000, 'the pyramid is drawn');
    checkEqual(red.onlyThose, red.lit, 'lit pixels in the red ramp');
    await page.keyboard.press('Enter');
    await page.clock.runFor(4 * kRefreshMs);
    const green = await page.evaluate(screenSummary, [[false, true, false]]);
    check(green.lit > 1000, 'the pyramid is drawn');
    checkEqual(green.onlyThose, green.lit, 'lit pixels in the green ramp');
    checkEqual(await exitCodeAfter(page, 'Escape'), '0', 'exit code');
    await close(page);
  }],

  ['flat_demo: Ctrl+Break ends the program with exit code 255; it runs again', async () => {
    const page = await openProgram('flat_demo');
    await startAnimation(page);
    checkEqual(await exitCodeAfter(page, 'Control+Pause'), '255', 'exit code after a break');
    await page.click('#again');
    await waitFor(page, 'a new run', () => document.getElementById('exit-code').textContent === '');
    await waitFor(page, 'its instruction screen', () => document.getElementById('screen').width === 720, { step: 5 });
    await startAnimation(page);
    checkEqual(await exitCodeAfter(page, 'Escape'), '0', 'exit code of the second run');
    await close(page);
  }],

  ['the programs run at the adapter\'s pace on the real clock', async () => {
    const page = await openProgram('distance_demo', { holdClock: false });
    await page.keyboard.press('Enter');
    await waitFor(page, 'the animation', () => document.getElementById('screen').width === 320);
    const start = await page.evaluate(() => [performance.now(), window.pcScreen.pictures]);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const end = await page.evaluate(() => [performance.now(), window.pcScreen.pictures]);
    const rate = (end[1] - start[1]) / ((end[0] - start[0]) / 1000);
    // The real clock drives it, and one frame a refresh is the most it can
    // show: 70.086 a second. (How fast it really goes is measured by measure.mjs.)
    check(rate > 5 && rate < 72, `frames a second: ${rate.toFixed(1)}`);
    checkEqual(await exitCodeAfter(page, 'Escape'), '0', 'exit code');
    await close(page);
  }],

  ['a browser without WebAssembly gets a clear message', async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => { delete window.WebAssembly; });
    const page = await context.newPage();
    for (const name of ['distance_demo.html', 'flat_demo.html', 'index.html']) {
      await page.goto(site.url + name);
      const status = page.locator('#status');
      checkEqual(await status.getAttribute('data-state'), 'unsupported', `${name} status`);
      check((await status.textContent()).includes('needs WebAssembly'), `${name} says why`);
      check(await status.isVisible(), `${name} shows it`);
    }
    await context.close();
  }],

  ['the index page links both programs and lists their keys', async () => {
    const page = await browser.newPage();
    await page.goto(site.url);
    checkEqual(await page.locator('a[href="distance_demo.html"]').count(), 1, 'link to distance_demo');
    checkEqual(await page.locator('a[href="flat_demo.html"]').count(), 1, 'link to flat_demo');
    const text = await page.locator('main').textContent();
    for (const key of ['Enter', 'Space', 'Esc', 'Q', 'R']) check(text.includes(key), `mentions ${key}`);
    checkEqual(await page.locator('#status').isVisible(), false, 'no warning with WebAssembly');
    await page.click('a[href="flat_demo.html"]');
    await waitFor(page, 'flat_demo running', () => window.pcScreen && window.pcScreen.pictures > 0);
    await page.close();
  }],
]);

await browser.close();
await site.close();
process.exit(ok ? 0 : 1);
