// SPDX-License-Identifier: Zlib
// The demos' web pages, driven in the system's Chromium, headless, as a
// visitor would: load a page, look at it, move and click the mouse and switch
// focus (none of which may end the run), press a key or the Stop button
// (which do), read the run report and seed the page then shows, replay the
// run from its seed, and meet each way loading can fail.
//
//   LUMIDRIFT_SITE            the built site folder (default: build/web/site)
//   LUMIDRIFT_DESKTOP_RENDER  the desktop lumidrift_render, to check that the
//                             command a page shows draws the frame it showed
//   CHROMIUM                  the Chromium program (default: chromium on PATH)

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { devices } from 'playwright-core';
import { PNG } from 'pngjs';

import { SITE, launchChromium, siteDemos, startServer } from './site.mjs';

const DESKTOP_RENDER = process.env.LUMIDRIFT_DESKTOP_RENDER || '';

const SCREEN_W = 800;
const SCREEN_H = 600;
// Every star is one five-pixel cross, so no frame lights more than this.
const MAX_LIT_PIXELS = 800 * 5;
// A preview on the index page stays small.
const MAX_PREVIEW_BYTES = 300 * 1024;

const DEMOS = fs.existsSync(path.join(SITE, 'demos.json')) ? siteDemos() : [];

let server;
let browser;
let origin;

before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'index.html')), `no site at ${SITE}: build the web version first`);
  assert.ok(DEMOS.length > 0, 'the site lists its demos in demos.json');
  server = await startServer(SITE);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await new Promise((resolve) => server.close(resolve));
});

// ---- looking at a page ----------------------------------------------------

// Counts the lit pixels of a PNG picture of the canvas and every pixel that
// is not a grey (red, green and blue equal) or not opaque.
function examine(png) {
  const picture = PNG.sync.read(png);
  let lit = 0;
  let notGrey = 0;
  let notOpaque = 0;
  let firstBad = null;
  for (let i = 0; i < picture.data.length; i += 4) {
    const [r, g, b, a] = picture.data.subarray(i, i + 4);
    if (a !== 255) notOpaque++;
    if (r !== g || g !== b) {
      notGrey++;
      if (!firstBad) firstBad = { at: i / 4, rgba: [r, g, b, a] };
    } else if (r !== 0) {
      lit++;
    }
  }
  return { width: picture.width, height: picture.height, lit, notGrey, notOpaque, firstBad };
}

// A digest of the canvas's current pixels, to tell whether frames still come.
function canvasDigest(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 0;
    for (let i = 0; i < data.length; i += 4) hash = (hash * 31 + data[i] + i) | 0;
    return hash;
  });
}

// The renderer's digest of the picture on the canvas: FNV-1a 64 of its pixel
// words 0x00RRGGBB, each as four bytes least significant first.
function rendererDigestOfCanvas(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let lo = 0x84222325;
    let hi = 0xcbf29ce4;
    for (let i = 0; i < data.length; i += 4) {
      for (const byte of [data[i + 2], data[i + 1], data[i], 0]) {
        lo = (lo ^ byte) >>> 0;
        const low = lo * 0x1b3;
        hi = (Math.imul(hi, 0x1b3) + Math.floor(low / 0x100000000) + (lo << 8)) >>> 0;
        lo = low >>> 0;
      }
    }
    return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
  });
}

async function waitForNewFrame(page, before, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const now = await canvasDigest(page);
    if (now !== before) return now;
    if (Date.now() > deadline) return null;
    await page.waitForTimeout(50);
  }
}

const state = (page) => page.evaluate(() => document.body.dataset.state || 'none');
const report = (page) => page.locator('#report').textContent();
const waitForState = (page, wanted, timeout = 20000) =>
  page.waitForFunction((s) => document.body.dataset.state === s, wanted, { timeout });

// Opens a page in a fresh browser context (options as browser.newContext
// takes them) and collects its page and console errors.
async function open(url, { context: options = {}, prepare = async () => {} } = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await prepare(page, context);
  await page.goto(url);
  return { context, page, errors };
}

// Opens a demo's page and waits until the shell has opened the screen, which
// sets the demo's caption as the page title.
async function openDemo(demo, { query = '', ...rest } = {}) {
  const opened = await open(`${origin}/${demo.name}.html${query}`, rest);
  await waitForState(opened.page, 'running');
  await opened.page.waitForFunction(() => document.title.startsWith('lumidrift '), null, { timeout: 20000 });
  return opened;
}

// Waits for the end of the run and returns the report the page shows.
async function endedReport(page) {
  await waitForState(page, 'ended', 10000);
  assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '0', 'exit status');
  const text = await report(page);
  const match = /^fps    : (-?\d+)\nruntime: (-?\d+)\n$/.exec(text);
  assert.ok(match, `two report lines, got ${JSON.stringify(text)}`);
  return { fps: Number(match[1]), runtime: Number(match[2]) };
}

// Presses a key and returns the report the page shows once the run has ended.
async function endRun(page) {
  await page.keyboard.press('x');
  return endedReport(page);
}

// Records, at the window (after the page's own listeners), whether each key
// press's default action was prevented.
function watchKeys(page) {
  return page.evaluate(() => {
    window.keysSeen = [];
    window.addEventListener('keydown', (event) => window.keysSeen.push(event.defaultPrevented));
  });
}

// What the page shows about the run once it is over.
function replayInfo(page) {
  return page.evaluate(() => ({
    seed: document.getElementById('seed').textContent,
    link: document.getElementById('seed-link').getAttribute('href'),
    command: document.getElementById('command').textContent,
    shown: !document.getElementById('replay').hidden,
  }));
}

// ---- the index page -------------------------------------------------------

test('the index page lists every demo with its preview, and each one is served', async (t) => {
  const { context, page, errors } = await open(`${origin}/index.html`);
  try {
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.match(await page.title(), /^lumidrift/);
    for (const name of ['viewport', 'description']) {
      assert.ok(await page.locator(`meta[name="${name}"]`).getAttribute('content'), `a ${name} tag`);
    }
    const links = await page.locator('a').evaluateAll((anchors) => anchors.map((a) => a.href));
    for (const demo of DEMOS) {
      assert.ok(links.includes(`${origin}/${demo.name}.html`), `index links ${demo.name}.html`);
      const preview = page.locator(`img[src="previews/${demo.name}.gif"]`);
      assert.equal(await preview.count(), 1, `a preview of ${demo.name}`);
      assert.ok(await preview.evaluate((img) => img.complete && img.naturalWidth > 0), `${demo.name}'s preview shows`);
      let weight = 0;
      for (const file of [`${demo.name}.html`, `${demo.name}.js`, `${demo.name}.wasm`]) {
        const response = await fetch(`${origin}/${file}`);
        assert.equal(response.status, 200, `${file} is served`);
        weight += (await response.arrayBuffer()).byteLength;
      }
      const gif = fs.statSync(path.join(SITE, 'previews', `${demo.name}.gif`)).size;
      assert.ok(gif <= MAX_PREVIEW_BYTES, `${demo.name}'s preview is ${gif} bytes`);
      t.diagnostic(`${demo.name}: page ${(weight / 1024).toFixed(0)} KB (html + js + wasm), preview ${(gif / 1024).toFixed(0)} KB`);
    }
    const source = await page.getByRole('link', { name: /source/i }).getAttribute('href');
    if (!/^[a-z]+:/.test(source)) {
      assert.equal((await fetch(new URL(source, `${origin}/`))).status, 200, 'the source link is served');
    }
    assert.deepEqual(errors, [], 'no errors on the page');
  } finally {
    await context.close();
  }
});

// ---- a run ----------------------------------------------------------------

describe('each demo page', () => {
  for (const demo of DEMOS) {
    test(demo.name, { timeout: 60000 }, async (t) => {
      const { context, page, errors } = await openDemo(demo);
      try {
        assert.equal(await state(page), 'running');

        // The canvas is the 800 x 600 screen, shown at that size where there
        // is room, with a name for screen readers.
        const canvas = page.locator('#canvas');
        const box = await canvas.boundingBox();
        assert.deepEqual(
          await canvas.evaluate((c) => [c.width, c.height]), [SCREEN_W, SCREEN_H], 'canvas pixels');
        assert.deepEqual([box.width, box.height], [SCREEN_W, SCREEN_H], 'canvas size on the page');
        assert.match(await canvas.getAttribute('aria-label'), new RegExp(demo.name));
        const cursor = () => canvas.evaluate((c) => getComputedStyle(c).cursor);
        assert.equal(await cursor(), 'none', 'the cursor is hidden over the canvas during the run');

        // Frames come, then a picture: grey crosses on black and nothing else.
        assert.notEqual(await waitForNewFrame(page, await canvasDigest(page)), null, 'frames are drawn');
        await page.waitForTimeout(500);
        const picture = examine(await canvas.screenshot());
        t.diagnostic(`${demo.name}: ${picture.lit} lit pixels`);
        assert.deepEqual([picture.width, picture.height], [SCREEN_W, SCREEN_H], 'screenshot size');
        assert.equal(picture.notGrey, 0, `every pixel is grey or black; first other: ${JSON.stringify(picture.firstBad)}`);
        assert.equal(picture.notOpaque, 0, 'every pixel is opaque');
        assert.ok(picture.lit > 0, 'stars are shown');
        assert.ok(picture.lit <= MAX_LIT_PIXELS, `${picture.lit} lit pixels: no more than one frame's stars`);

        // Mouse moves, clicks, the wheel and focus changes do not end the run.
        await page.mouse.move(box.x + 10, box.y + 10);
        await page.mouse.move(box.x + 700, box.y + 500, { steps: 25 });
        await page.mouse.click(box.x + 400, box.y + 300);
        await page.mouse.click(box.x + 200, box.y + 100, { button: 'right' });
        await page.mouse.down();
        await page.mouse.move(box.x + 300, box.y + 400, { steps: 10 });
        await page.mouse.up();
        await page.mouse.wheel(0, 200);
        const other = await context.newPage();
        await other.bringToFront();
        await page.bringToFront();
        await other.close();
        await page.evaluate(() => {
          window.dispatchEvent(new FocusEvent('blur'));
          window.dispatchEvent(new FocusEvent('focus'));
          document.dispatchEvent(new Event('visibilitychange'));
        });
        await page.mouse.move(box.x + 50, box.y + 550, { steps: 10 });
        await page.waitForTimeout(300);
        assert.equal(await state(page), 'running', 'the run goes on after mouse and focus events');
        assert.equal(await report(page), '', 'no report yet');
        assert.notEqual(await waitForNewFrame(page, await canvasDigest(page)), null, 'frames still come');

        // Let the run pass a whole second; then a key ends it (its default
        // action held back, as every key's is during the run), and the page
        // shows the report's two lines and the seed.
        await page.waitForTimeout(1200);
        await watchKeys(page);
        const { fps, runtime } = await endRun(page);
        t.diagnostic(`${demo.name}: fps ${fps}, runtime ${runtime} s`);
        assert.equal(await cursor(), 'auto', 'the cursor is shown again after the run');
        assert.ok(runtime >= 1, 'the run lasted at least a second');
        assert.ok(fps > 0, 'frames were counted');
        assert.match(await page.locator('#status').textContent(), /run has ended/);
        assert.ok((await replayInfo(page)).shown, 'the seed is shown');

        // The keys are the browser's again: their default actions happen.
        await page.keyboard.press('Tab');
        await page.keyboard.press('a');
        assert.deepEqual(await page.evaluate(() => window.keysSeen), [true, false, false],
                         'defaultPrevented of the key that ended the run, then of Tab and a');
        assert.equal(await state(page), 'ended');

        // Run again starts a new run.
        await page.locator('#again').click();
        await waitForState(page, 'running');
        assert.notEqual(await waitForNewFrame(page, await canvasDigest(page)), null, 'the new run draws');

        assert.deepEqual(errors, [], 'no errors on the page');
      } finally {
        await context.close();
      }
    });
  }
});

// A pass that takes 16 ms or more between tick samples never waits in
// SDL_Delay, the one place the frame loop would otherwise hand the page back
// to the browser. The page's clock is made to gain 17 ms at every reading, so
// that every pass looks that slow: the page must still draw, answer and end
// on a key press.
test('a page whose every frame takes 16 ms or more still runs and ends on a key', { timeout: 60000 }, async (t) => {
  const demo = DEMOS[0];
  const { context, page, errors } = await openDemo(demo, {
    prepare: (p) => p.addInitScript(() => {
      const realNow = Date.now.bind(Date);
      let readings = 0;
      Date.now = () => realNow() + 17 * ++readings;
    }),
  });
  try {
    assert.notEqual(await waitForNewFrame(page, await canvasDigest(page)), null, 'frames are drawn');
    await page.waitForTimeout(500);
    assert.notEqual(await waitForNewFrame(page, await canvasDigest(page)), null, 'frames still come');
    const { fps, runtime } = await endRun(page);
    t.diagnostic(`${demo.name} with slow frames: fps ${fps}, runtime ${runtime} s on the gaining clock`);
    assert.deepEqual(errors, [], 'no errors on the page');
  } finally {
    await context.close();
  }
});

// ---- a run replayed from its seed -----------------------------------------

test('a run shows its seed, ?seed= replays it, and the command shown draws its last frame', { timeout: 90000 }, async (t) => {
  const demo = DEMOS[0];
  // A run seeded from the clock shows the clock's second as its seed.
  const first = await openDemo(demo);
  let seed;
  try {
    const before = Math.floor(Date.now() / 1000);
    await first.page.waitForTimeout(300);
    await endRun(first.page);
    const info = await replayInfo(first.page);
    seed = Number(info.seed);
    assert.ok(Math.abs(seed - before) <= 5, `the clock's seed ${info.seed}, near ${before}`);
    assert.equal(info.link, `/${demo.name}.html?seed=${seed}`);
  } finally {
    await first.context.close();
  }

  // The link runs with that seed; the last frame shown is the one the
  // command shown draws.
  const again = await openDemo(demo, { query: `?seed=${seed}` });
  try {
    await again.page.waitForTimeout(400);
    await endRun(again.page);
    const info = await replayInfo(again.page);
    assert.equal(info.seed, String(seed), 'the seed asked for is the seed used');
    const match = new RegExp(`^lumidrift_render ${demo.short} ${seed} (\\d+) \\.$`).exec(info.command);
    assert.ok(match, `a renderer command, got ${JSON.stringify(info.command)}`);
    assert.ok(DESKTOP_RENDER && fs.existsSync(DESKTOP_RENDER), `the desktop renderer at '${DESKTOP_RENDER}'`);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'lumidrift-replay-'));
    try {
      const line = execFileSync(DESKTOP_RENDER,
        ['--digests', '--no-png', '--quiet', demo.short, String(seed), match[1], folder], { encoding: 'utf8' });
      assert.equal(await rendererDigestOfCanvas(again.page), line.trim().split(' ')[2],
                   `the canvas shows frame ${match[1]} of seed ${seed} as the desktop renderer draws it`);
      t.diagnostic(`${demo.name}: seed ${seed}, frame ${match[1]} on the canvas is the desktop's`);
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
    assert.deepEqual(again.errors, [], 'no errors on the page');
  } finally {
    await again.context.close();
  }
});

describe('a seed that is not one is shown as an error, and nothing runs', () => {
  const BAD_SEEDS = ['abc', '-1', '4294967296', '99999999999', '1e3', '0x10', '', '12%20', '+5'];
  for (const bad of BAD_SEEDS) {
    test(`?seed=${bad}`, async () => {
      const requested = [];
      const { context, page } = await open(`${origin}/${DEMOS[0].name}.html?seed=${bad}`, {
        prepare: (p) => p.on('request', (request) => requested.push(new URL(request.url()).pathname)),
      });
      try {
        await waitForState(page, 'failed', 5000);
        assert.match(await page.locator('#status').textContent(), /seed .*not a whole number from 0 to 4294967295/);
        assert.ok(!requested.some((p) => /\.(js|wasm)$/.test(p)), `the program was not loaded: ${requested}`);
      } finally {
        await context.close();
      }
    });
  }
});

// ---- small windows and phones ---------------------------------------------

test('in a 640 x 480 window the canvas fits, crisp and 4:3, with the status line and Stop in view', async (t) => {
  const { context, page, errors } = await openDemo(DEMOS[0], { context: { viewport: { width: 640, height: 480 } } });
  try {
    const canvas = await page.locator('#canvas').boundingBox();
    const status = await page.locator('#status').boundingBox();
    const stop = await page.locator('#stop').boundingBox();
    t.diagnostic(`canvas ${canvas.width.toFixed(0)} x ${canvas.height.toFixed(0)} at ${canvas.x.toFixed(0)},${canvas.y.toFixed(0)}`);
    for (const [name, box] of [['canvas', canvas], ['status line', status], ['Stop button', stop]]) {
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 640 && box.y + box.height <= 480,
                `the ${name} is in the window: ${JSON.stringify(box)}`);
    }
    assert.ok(Math.abs(canvas.width / canvas.height - 4 / 3) < 0.01, 'the canvas keeps 4:3');
    assert.equal(await page.locator('#canvas').evaluate((c) => getComputedStyle(c).imageRendering), 'pixelated');
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 640, 'nothing sticks out to the right');
    assert.deepEqual(errors, [], 'no errors on the page');
  } finally {
    await context.close();
  }
});

test('on a touch-only phone, taps on the canvas leave the run going and Stop ends it with its report', { timeout: 60000 }, async (t) => {
  const phone = devices['Pixel 5'];
  const { context, page, errors } = await openDemo(DEMOS[0], { context: phone });
  try {
    const canvas = await page.locator('#canvas').boundingBox();
    assert.ok(canvas.x >= 0 && canvas.x + canvas.width <= phone.viewport.width, 'the canvas fits the screen width');
    await page.tap('#canvas');
    await page.touchscreen.tap(canvas.x + 20, canvas.y + 20);
    await page.waitForTimeout(1200);
    assert.equal(await state(page), 'running', 'taps on the canvas do not end the run');
    assert.ok(await page.locator('#stop').isVisible(), 'the Stop button is shown');
    await page.tap('#stop');
    const { fps, runtime } = await endedReport(page);
    t.diagnostic(`phone: canvas ${canvas.width.toFixed(0)} x ${canvas.height.toFixed(0)}, fps ${fps}, runtime ${runtime} s`);
    assert.ok(await page.locator('#report').isVisible(), 'the report is shown');
    assert.ok(!(await page.locator('#stop').isVisible()), 'Stop is gone once the run is over');
    assert.deepEqual(errors, [], 'no errors on the page');
  } finally {
    await context.close();
  }
});

// ---- when loading fails ---------------------------------------------------

describe('each loading failure ends in one plain sentence', () => {
  const demo = () => DEMOS[0].name;
  const CASES = [
    { name: 'the .wasm is missing', route: (d) => [`**/${d}.wasm`, (r) => r.fulfill({ status: 404 })],
      says: /\.wasm, could not be loaded/ },
    { name: 'the .wasm is blocked', route: (d) => [`**/${d}.wasm`, (r) => r.abort('blockedbyclient')],
      says: /\.wasm, could not be loaded/ },
    { name: 'the .js is missing', route: (d) => [`**/${d}.js`, (r) => r.fulfill({ status: 404 })],
      says: /\.js, could not be loaded/ },
    { name: 'the .js is blocked', route: (d) => [`**/${d}.js`, (r) => r.abort('blockedbyclient')],
      says: /\.js, could not be loaded/ },
    { name: 'WebAssembly is missing', init: () => { delete window.WebAssembly; },
      says: /cannot run WebAssembly/ },
    { name: 'the page is opened from the disk', file: true, says: /opened from a file on the disk/ },
    { name: 'JavaScript is off', context: { javaScriptEnabled: false }, says: /JavaScript is switched off/ },
  ];
  for (const c of CASES) {
    test(c.name, async () => {
      const url = c.file ? pathToFileURL(path.join(SITE, `${demo()}.html`)).href : `${origin}/${demo()}.html`;
      const { context, page } = await open(url, {
        context: c.context || {},
        prepare: async (p) => {
          if (c.route) await p.route(...c.route(demo()));
          if (c.init) await p.addInitScript(c.init);
        },
      });
      try {
        if (c.context && c.context.javaScriptEnabled === false) {
          assert.match(await page.locator('main').innerText(), c.says);
          assert.doesNotMatch(await page.locator('main').innerText(), /Loading/);
        } else {
          await waitForState(page, 'failed', 15000);
          assert.match(await page.locator('#status').textContent(), c.says);
        }
        const text = await page.locator('body').innerText();
        assert.doesNotMatch(text, /Aborted|ASSERTIONS|Loading…/, 'no machine message and no lasting "Loading…"');
      } finally {
        await context.close();
      }
    });
  }
});
