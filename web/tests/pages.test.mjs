// SPDX-License-Identifier: Zlib
// The demos' web pages, driven in the system's Chromium, headless, as a
// visitor would: load a page, look at it at many window sizes, in full screen
// and on a phone, move and click the mouse and switch focus (none of which
// may end the run), press a key or the Stop button (which do), read the run
// report and seed the page then shows, replay the run from its seed, ask for
// reduced motion, let axe-core look for accessibility faults, and meet each
// way loading can fail. The program runs in a worker where the browser can
// hand it the canvas and in the page itself elsewhere; the main cases are
// tried both ways.
//
//   LUMIDRIFT_SITE            the built site folder (default: build/web/site)
//   LUMIDRIFT_DESKTOP_RENDER  the desktop lumidrift_render, which draws the
//                             frames the canvas must show
//   CHROMIUM                  the Chromium program (default: chromium on PATH)

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { devices } from 'playwright-core';
import { PNG } from 'pngjs';

import { SITE, launchChromium, siteDemos, startServer, withoutOffscreenCanvas } from './site.mjs';

const DESKTOP_RENDER = process.env.LUMIDRIFT_DESKTOP_RENDER || '';
const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const SCREEN_W = 800;
const SCREEN_H = 600;
// Every star is one five-pixel cross, so no frame lights more than this.
const MAX_LIT_PIXELS = 800 * 5;
// A preview on the index page stays small.
const MAX_PREVIEW_BYTES = 300 * 1024;
// A target a finger can hit, in CSS pixels.
const TOUCH_TARGET = 44;

const DEMOS = fs.existsSync(path.join(SITE, 'demos.json')) ? siteDemos() : [];

// Where the program runs: in a worker drawing into the canvas handed to it,
// or, where the canvas cannot be handed over, in the page itself.
const PLACES = ['worker', 'page'];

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

// Counts the lit pixels of a picture and every pixel that is not a grey (red,
// green and blue equal) or not opaque.
function examine(picture) {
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

// What the canvas shows, as the screen shows it: its device pixels, cut
// from a screenshot of the window, scrolled to show the whole canvas (a
// screenshot of the element alone rounds a box that does not lie on CSS
// pixels, and one of the whole page lays a phone's page out anew).
async function canvasPicture(page) {
  const { x, y, width, height, dpr } = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    canvas.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = canvas.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, dpr: devicePixelRatio };
  });
  const shot = PNG.sync.read(await page.screenshot({ animations: 'allow' }));
  const left = Math.round(x * dpr);
  const top = Math.round(y * dpr);
  const picture = new PNG({ width: Math.round((x + width) * dpr) - left, height: Math.round((y + height) * dpr) - top });
  PNG.bitblt(shot, picture, left, top, picture.width, picture.height, 0, 0);
  return picture;
}

const digestOf = (picture) => createHash('sha1').update(picture.data).digest('hex');

async function waitForNewFrame(page, before, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const now = digestOf(await canvasPicture(page));
    if (now !== before) return now;
    if (Date.now() > deadline) return null;
    await page.waitForTimeout(50);
  }
}
const shownDigest = async (page) => digestOf(await canvasPicture(page));

// The desktop renderer's picture of one frame, as it writes it.
function rendererFrame(demo, seedText, frame) {
  assert.ok(DESKTOP_RENDER && fs.existsSync(DESKTOP_RENDER), `the desktop renderer at '${DESKTOP_RENDER}'`);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'lumidrift-frame-'));
  try {
    execFileSync(DESKTOP_RENDER, ['--quiet', demo.short, seedText, String(frame), folder]);
    return PNG.sync.read(fs.readFileSync(path.join(folder, `${demo.name}-${String(frame).padStart(6, '0')}.png`)));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// How many pixels of a picture shown k times enlarged differ from the frame
// (every k x k square of the picture must be the frame's pixel); -1 if the
// sizes do not match.
function differencesAtScale(picture, frame, k) {
  if (picture.width !== frame.width * k || picture.height !== frame.height * k) return -1;
  let differ = 0;
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const i = (y * picture.width + x) * 4;
      const j = (Math.floor(y / k) * frame.width + Math.floor(x / k)) * 4;
      if (picture.data[i] !== frame.data[j] || picture.data[i + 1] !== frame.data[j + 1] ||
          picture.data[i + 2] !== frame.data[j + 2]) differ++;
    }
  }
  return differ;
}

// Every k x k square of the picture is one colour: shown enlarged by a whole
// factor, with no smoothing.
function squaresAreWhole(picture, k) {
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const i = (y * picture.width + x) * 4;
      const j = ((y - (y % k)) * picture.width + (x - (x % k))) * 4;
      if (picture.data[i] !== picture.data[j]) return { x, y };
    }
  }
  return null;
}

// The stars of a frame that stand alone (a cross whose five pixels have one
// grey), and those of them a smaller picture of the frame does not show as a
// visible dot: nothing at a quarter of the star's grey within a pixel and a
// half of where the star falls.
function starsLost(picture, frame) {
  const grey = (x, y) => frame.data[(y * frame.width + x) * 4];
  const scale = picture.width / frame.width;
  const stars = [];
  const lost = [];
  for (let y = 2; y < frame.height - 2; y++) {
    for (let x = 2; x < frame.width - 2; x++) {
      const g = grey(x, y);
      if (g < 32 || grey(x - 1, y) !== g || grey(x + 1, y) !== g || grey(x, y - 1) !== g ||
          grey(x, y + 1) !== g || grey(x - 1, y - 1) !== 0 || grey(x + 1, y + 1) !== 0 ||
          grey(x - 2, y) !== 0 || grey(x + 2, y) !== 0) continue;
      stars.push({ x, y, g });
      const px = (x + 0.5) * scale;
      const py = (y + 0.5) * scale;
      let brightest = 0;
      for (let v = Math.floor(py - 1.5); v <= Math.ceil(py + 1.5); v++) {
        for (let u = Math.floor(px - 1.5); u <= Math.ceil(px + 1.5); u++) {
          if (u < 0 || v < 0 || u >= picture.width || v >= picture.height) continue;
          brightest = Math.max(brightest, picture.data[(v * picture.width + u) * 4]);
        }
      }
      if (brightest < g / 4) lost.push({ x, y, g, brightest });
    }
  }
  return { stars: stars.length, lost };
}

const state = (page) => page.evaluate(() => document.body.dataset.state || 'none');
const report = (page) => page.locator('#report').textContent();
const waitForState = (page, wanted, timeout = 20000) =>
  page.waitForFunction((s) => document.body.dataset.state === s, wanted, { timeout });

// Opens a page in a fresh browser context (options as browser.newContext
// takes them), with the program in a worker or in the page, and collects the
// page's errors and every line on its console (the worker's print there).
async function open(url, { context: options = {}, prepare = async () => {}, place = 'worker' } = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, ...options });
  const page = await context.newPage();
  const errors = [];
  const consoleLines = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    consoleLines.push(`${message.type()}: ${message.text()}`);
    if (message.type() === 'error') errors.push(message.text());
  });
  if (place === 'page') await page.addInitScript(withoutOffscreenCanvas);
  await prepare(page, context);
  await page.goto(url);
  return { context, page, errors, consoleLines };
}

// Opens a demo's page and waits until the shell has opened the screen and set
// its caption.
async function openDemo(demo, { query = '', ...rest } = {}) {
  const opened = await open(`${origin}/${demo.name}.html${query}`, rest);
  await waitForState(opened.page, 'running');
  await opened.page.waitForFunction(() => document.body.dataset.caption, null, { timeout: 20000 });
  return opened;
}

// Waits for the end of the run and returns the report the page shows, with
// the page's own timing of the run.
async function endedReport(page) {
  await waitForState(page, 'ended', 10000);
  assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '0', 'exit status');
  const text = await report(page);
  const match = /^fps    : (-?\d+)\nruntime: (-?\d+)\n$/.exec(text);
  assert.ok(match, `two report lines, got ${JSON.stringify(text)}`);
  const timing = await page.locator('#timing').textContent();
  const timed = /Timed by the page: (\d+) frames in (\d+\.\d) s of real time, (\d+\.\d) frames a second\.$/.exec(timing);
  assert.ok(timed, `the page's timing, got ${JSON.stringify(timing)}`);
  return { fps: Number(match[1]), runtime: Number(match[2]), frames: Number(timed[1]),
           seconds: Number(timed[2]), rate: Number(timed[3]) };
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

// The frame the page says it ended on, from the renderer command it shows.
async function lastFrame(page, demo) {
  const info = await replayInfo(page);
  const match = new RegExp(`^lumidrift_render ${demo.short} (\\d+) (\\d+) \\.$`).exec(info.command);
  assert.ok(match, `a renderer command, got ${JSON.stringify(info.command)}`);
  return { seed: match[1], frame: Number(match[2]) };
}

// The boxes of the elements named, in CSS pixels.
function boxes(page, ids) {
  return page.evaluate((list) => Object.fromEntries(list.map((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return [id, { x: r.x, y: r.y, width: r.width, height: r.height }];
  })), ids);
}

function assertInView(box, viewport, name) {
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width + 0.5 &&
            box.y + box.height <= viewport.height + 0.5,
            `the ${name} is in the window (${viewport.width} x ${viewport.height}): ${JSON.stringify(box)}`);
}

// axe-core's violations on the page as it is now, one line each.
async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: AXE });
  const result = await page.evaluate(() => window.axe.run(document));
  return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

// The number of frames in a GIF file, from its blocks.
function gifFrames(bytes) {
  let at = 13;
  if (bytes[10] & 0x80) at += 3 << ((bytes[10] & 7) + 1);
  const skipSubBlocks = () => { while (bytes[at] !== 0) at += bytes[at] + 1; at++; };
  let frames = 0;
  for (;;) {
    const block = bytes[at++];
    if (block === 0x3b || block === undefined) return frames;
    if (block === 0x21) {
      at++;
      skipSubBlocks();
    } else if (block === 0x2c) {
      frames++;
      const packed = bytes[at + 8];
      at += 9;
      if (packed & 0x80) at += 3 << ((packed & 7) + 1);
      at++;  // the LZW code size
      skipSubBlocks();
    } else {
      throw new Error(`not a GIF block: ${block} at ${at - 1}`);
    }
  }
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
    assert.equal(await page.locator('h1').count(), 1, 'one h1');
    const links = await page.locator('a').evaluateAll((anchors) => anchors.map((a) => a.href));
    for (const demo of DEMOS) {
      assert.ok(links.includes(`${origin}/${demo.name}.html`), `index links ${demo.name}.html`);
      const preview = page.locator(`img[data-still="previews/${demo.name}-still.gif"]`);
      assert.equal(await preview.count(), 1, `a preview of ${demo.name}`);
      assert.ok(await preview.evaluate((img) => img.complete && img.naturalWidth > 0), `${demo.name}'s preview shows`);
      let weight = 0;
      for (const file of [`${demo.name}.html`, `${demo.name}.js`, `${demo.name}.wasm`, 'demo_worker.js']) {
        const response = await fetch(`${origin}/${file}`);
        assert.equal(response.status, 200, `${file} is served`);
        weight += (await response.arrayBuffer()).byteLength;
      }
      const moving = fs.readFileSync(path.join(SITE, 'previews', `${demo.name}.gif`));
      const still = fs.readFileSync(path.join(SITE, 'previews', `${demo.name}-still.gif`));
      assert.ok(moving.length <= MAX_PREVIEW_BYTES, `${demo.name}'s preview is ${moving.length} bytes`);
      assert.ok(gifFrames(moving) > 100, `${demo.name}'s preview moves: ${gifFrames(moving)} frames`);
      assert.equal(gifFrames(still), 1, `${demo.name}'s still preview is one frame`);
      t.diagnostic(`${demo.name}: page ${(weight / 1024).toFixed(0)} KB (html + js + wasm + worker), ` +
                   `preview ${(moving.length / 1024).toFixed(0)} KB, still ${still.length} bytes`);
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

// How a run ends, in one sentence whichever words the device needs.
describe('the index page says how a run ends, in a sentence that reads on a desktop and on a touch-only phone', () => {
  const CASES = [
    { name: 'a desktop', context: {}, says: 'Pick one; any key (or its Stop button) ends a run and shows its report.' },
    { name: 'a touch-only phone (Pixel 5)', context: devices['Pixel 5'], says: 'Pick one; tap Stop to end a run and see its report.' },
  ];
  for (const c of CASES) {
    test(c.name, async () => {
      const { context, page, errors } = await open(`${origin}/index.html`, { context: c.context });
      try {
        const text = (await page.locator('main p').first().innerText()).replace(/\s+/g, ' ');
        assert.equal(text.slice(text.indexOf('Pick one')), c.says);
        assert.deepEqual(errors, [], 'no errors on the page');
      } finally {
        await context.close();
      }
    });
  }
});

describe('the index page\'s previews move unless reduced motion is asked for, and can be paused', () => {
  const CASES = [
    { name: 'no preference', reducedMotion: 'no-preference', moving: true },
    { name: 'reduced motion', reducedMotion: 'reduce', moving: false },
  ];
  for (const c of CASES) {
    test(c.name, async () => {
      const { context, page, errors } = await open(`${origin}/index.html`, { context: { reducedMotion: c.reducedMotion } });
      try {
        const expect = (moving) => DEMOS.map((d) => `/previews/${d.name}${moving ? '' : '-still'}.gif`);
        // The pictures shown once they have loaded (or what is shown after
        // 5 s).
        const shown = async (wanted) => {
          await page.waitForFunction((paths) => [...document.querySelectorAll('img[data-still]')].every((img, i) =>
            img.complete && img.naturalWidth > 0 && img.currentSrc && new URL(img.currentSrc).pathname === paths[i]),
          wanted, { timeout: 5000 }).catch(() => {});
          return page.locator('img[data-still]').evaluateAll((images) => images.map((img) =>
            (img.complete && img.naturalWidth > 0 ? '' : 'not loaded: ') + (img.currentSrc && new URL(img.currentSrc).pathname)));
        };
        const button = page.locator('#previews');
        assert.deepEqual(await shown(expect(c.moving)), expect(c.moving), 'the previews at first');
        assert.equal(await button.textContent(), c.moving ? 'Pause the previews' : 'Play the previews');
        await button.click();
        assert.deepEqual(await shown(expect(!c.moving)), expect(!c.moving), 'the previews after the button');
        await button.click();
        assert.deepEqual(await shown(expect(c.moving)), expect(c.moving), 'the previews after the button again');
        assert.deepEqual(errors, [], 'no errors on the page');
      } finally {
        await context.close();
      }
    });
  }
});

// ---- a run ----------------------------------------------------------------

describe('each demo page', () => {
  const CASES = [
    ...DEMOS.map((demo) => ({ demo, place: 'worker' })),
    { demo: DEMOS[0], place: 'page' },
  ];
  for (const { demo, place } of CASES) {
    test(`${demo.name}, program in the ${place}`, { timeout: 60000 }, async (t) => {
      const { context, page, errors, consoleLines } = await openDemo(demo, { place });
      try {
        assert.equal(await state(page), 'running');
        const title = `lumidrift: ${demo.name}`;
        assert.equal(await page.title(), title, 'the tab title');
        assert.deepEqual(await page.locator('h1').allTextContents(), [demo.name], 'one h1, the demo');

        // The canvas is the 800 x 600 screen, shown at that size where there
        // is room, with a name for screen readers.
        const canvas = page.locator('#canvas');
        const box = await canvas.boundingBox();
        assert.deepEqual([box.width, box.height], [SCREEN_W, SCREEN_H], 'canvas size on the page');
        assert.match(await canvas.getAttribute('aria-label'), new RegExp(demo.name));
        const cursor = () => canvas.evaluate((c) => getComputedStyle(c).cursor);
        assert.equal(await cursor(), 'none', 'the cursor is hidden over the canvas during the run');

        // Frames come, then a picture: grey crosses on black and nothing else.
        assert.notEqual(await waitForNewFrame(page, await shownDigest(page)), null, 'frames are drawn');
        await page.waitForTimeout(500);
        const picture = examine(await canvasPicture(page));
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
        assert.notEqual(await waitForNewFrame(page, await shownDigest(page)), null, 'frames still come');
        assert.equal(await page.title(), title, 'the tab title during the run');

        // Let the run pass a whole second; then a key ends it (its default
        // action held back, as every key's is during the run), and the page
        // shows the report's two lines, its own timing and the seed.
        await page.waitForTimeout(1200);
        await watchKeys(page);
        const ended = await endRun(page);
        t.diagnostic(`${demo.name}: fps ${ended.fps}, runtime ${ended.runtime} s; ` +
                     `${ended.frames} frames in ${ended.seconds} s, ${ended.rate} a second`);
        assert.equal(await cursor(), 'auto', 'the cursor is shown again after the run');
        assert.ok(ended.runtime >= 1, 'the run lasted at least a second');
        assert.ok(ended.fps > 0, 'frames were counted');
        assert.ok(Math.abs(ended.seconds - ended.runtime) <= 1.05,
                  `${ended.seconds} s of real time, ${ended.runtime} whole seconds on the calendar clock`);
        assert.ok(Math.abs(ended.rate - ended.frames / ended.seconds) <= 0.05 * ended.rate,
                  `${ended.rate} a second from ${ended.frames} frames in ${ended.seconds} s`);
        assert.match(await page.locator('#status').textContent(), /run has ended/);
        assert.ok((await replayInfo(page)).shown, 'the seed is shown');
        assert.equal((await lastFrame(page, demo)).frame, ended.frames, 'the command draws the last frame');
        assert.equal(await page.title(), title, 'the tab title after the run');

        // The keys are the browser's again: their default actions happen.
        await page.keyboard.press('Tab');
        await page.keyboard.press('a');
        assert.deepEqual(await page.evaluate(() => window.keysSeen), [true, false, false],
                         'defaultPrevented of the key that ended the run, then of Tab and a');
        assert.equal(await state(page), 'ended');

        // Run again starts a new run.
        await page.locator('#again').click();
        await waitForState(page, 'running');
        assert.notEqual(await waitForNewFrame(page, await shownDigest(page)), null, 'the new run draws');

        assert.deepEqual(errors, [], 'no errors on the page');
        // A run, its end and a new run say nothing on the console (SDL's
        // shutdown, called twice, included).
        assert.deepEqual(consoleLines, [], 'nothing on the console');
      } finally {
        await context.close();
      }
    });
  }
});

// The program and the page, each before it runs: the worker's script is
// given a prologue (its request answered with it prepended), the page an init
// script.
function beforeProgram(place, source) {
  return async (page) => {
    if (place === 'page') {
      await page.addInitScript(source);
      return;
    }
    await page.route('**/demo_worker.js', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, body: `(${source})();\n${await response.text()}` });
    });
  };
}

// A pass that takes 16 ms or more between tick samples never waits in
// SDL_Delay, the one place the frame loop would otherwise hand the browser
// its turn. The program's clock is made to gain 17 ms at every reading, so
// that every pass looks that slow: the page must still draw, answer and end
// on a key press.
describe('a page whose every frame takes 16 ms or more still runs and ends on a key', () => {
  for (const place of PLACES) {
    test(`program in the ${place}`, { timeout: 60000 }, async (t) => {
      const demo = DEMOS[0];
      const { context, page, errors } = await openDemo(demo, {
        place,
        prepare: beforeProgram(place, function gainingClock() {
          const realNow = Date.now.bind(Date);
          let readings = 0;
          Date.now = () => realNow() + 17 * ++readings;
        }),
      });
      try {
        assert.notEqual(await waitForNewFrame(page, await shownDigest(page)), null, 'frames are drawn');
        await page.waitForTimeout(500);
        assert.notEqual(await waitForNewFrame(page, await shownDigest(page)), null, 'frames still come');
        const { fps, runtime } = await endRun(page);
        t.diagnostic(`${demo.name} with slow frames: fps ${fps}, runtime ${runtime} s on the gaining clock`);
        assert.deepEqual(errors, [], 'no errors on the page');
      } finally {
        await context.close();
      }
    });
  }
});

// The canvas is written at most once per display refresh, from the frame
// last flipped: the frames flipped in between are never copied. Counted from
// outside, in the program's thread: the pictures put on the canvas and the
// display refreshes the thread was called at.
describe('the canvas is painted at most once per display refresh', () => {
  for (const place of PLACES) {
    test(`program in the ${place}`, { timeout: 60000 }, async (t) => {
      const demo = DEMOS[0];
      const { context, page, errors } = await openDemo(demo, {
        place,
        prepare: beforeProgram(place, function countPaints() {
          const counts = { puts: 0, refreshes: 0 };
          self.lumidriftCounts = counts;
          for (const kind of ['CanvasRenderingContext2D', 'OffscreenCanvasRenderingContext2D']) {
            const proto = self[kind] && self[kind].prototype;
            if (!proto) continue;
            const put = proto.putImageData;
            proto.putImageData = function(...args) { counts.puts++; return put.apply(this, args); };
          }
          const request = self.requestAnimationFrame.bind(self);
          self.requestAnimationFrame = (callback) =>
            request((time) => { counts.refreshes++; callback(time); });
        }),
      });
      try {
        const counts = () => (place === 'page' ? page : page.workers()[0]).evaluate(() => ({ ...self.lumidriftCounts }));
        await page.waitForTimeout(1500);
        const during = await counts();
        const ended = await endRun(page);
        const all = await counts();
        t.diagnostic(`${demo.name}: ${ended.frames} frames flipped, ${all.puts} painted, ` +
                     `${all.refreshes} refreshes asked for, in ${ended.seconds} s`);
        assert.ok(during.puts > 0, 'the canvas is painted during the run');
        assert.ok(during.puts <= during.refreshes, `${during.puts} paints in ${during.refreshes} refreshes`);
        assert.ok(all.puts <= all.refreshes + 1, `${all.puts} paints in ${all.refreshes} refreshes and the last frame`);
        assert.ok(all.puts <= ended.frames, `${all.puts} paints of ${ended.frames} frames`);
        assert.deepEqual(errors, [], 'no errors on the page');
      } finally {
        await context.close();
      }
    });
  }
});

// ---- a run replayed from its seed -----------------------------------------

describe('a run shows its seed, ?seed= replays it, and the canvas shows the last frame as the desktop draws it', () => {
  for (const place of PLACES) {
    test(`program in the ${place}`, { timeout: 90000 }, async (t) => {
      const demo = DEMOS[0];
      // A run seeded from the clock shows the clock's second as its seed.
      const first = await openDemo(demo, { place });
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
      const again = await openDemo(demo, { query: `?seed=${seed}`, place });
      try {
        await again.page.waitForTimeout(400);
        await endRun(again.page);
        const shown = await lastFrame(again.page, demo);
        assert.equal(shown.seed, String(seed), 'the seed asked for is the seed used');
        const differ = differencesAtScale(await canvasPicture(again.page), rendererFrame(demo, shown.seed, shown.frame), 1);
        assert.equal(differ, 0, `the canvas shows frame ${shown.frame} of seed ${seed} as the desktop renderer draws it`);
        t.diagnostic(`${demo.name}: seed ${seed}, frame ${shown.frame} on the canvas is the desktop's`);
        assert.deepEqual(again.errors, [], 'no errors on the page');
      } finally {
        await again.context.close();
      }
    });
  }
});

// The page reads a seed as lumidrift_render does: decimal digits, leading
// zeros allowed, at most 4294967295.
describe('a seed written with leading zeros is the same seed, as the renderer reads it', () => {
  const SEEDS = [['00000000001', 1], ['0', 0], ['0004294967295', 4294967295]];
  for (const [text, value] of SEEDS) {
    test(`?seed=${text}`, { timeout: 60000 }, async () => {
      const demo = DEMOS[0];
      const { context, page, errors } = await openDemo(demo, { query: `?seed=${text}` });
      try {
        await page.waitForTimeout(200);
        await endRun(page);
        const info = await replayInfo(page);
        assert.equal(info.seed, String(value), 'the seed used');
        assert.equal(info.link, `/${demo.name}.html?seed=${value}`);
        const { frame } = await lastFrame(page, demo);
        assert.equal(differencesAtScale(await canvasPicture(page), rendererFrame(demo, text, frame), 1), 0,
                     `the canvas shows frame ${frame} as lumidrift_render draws it from seed ${text}`);
        assert.deepEqual(errors, [], 'no errors on the page');
      } finally {
        await context.close();
      }
    });
  }
});

describe('a seed that is not one is shown as an error, and nothing runs', () => {
  const BAD_SEEDS = ['abc', '-1', '4294967296', '04294967296', '99999999999', '1e3', '0x10', '', '12%20', '+5', '1.0'];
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

// ---- window sizes, full screen and phones ---------------------------------

// At each size the canvas is shown at the largest whole factor k of its
// pixels, in device pixels, that fits with the heading, the status line and
// Stop in view, crisp; where not even k = 1 fits, smaller and smooth, with
// every star a visible dot, but never below half size, where smoothing would
// pass over stars (the page then scrolls). The last frame shown is the
// desktop's, enlarged k times or shrunk.
describe('the canvas at each window size', () => {
  const CASES = [
    { name: '640 x 480', context: { viewport: { width: 640, height: 480 } }, smooth: true },
    { name: '1280 x 800', context: { viewport: { width: 1280, height: 800 } }, k: 1 },
    { name: '1920 x 1080', context: { viewport: { width: 1920, height: 1080 } }, k: 1 },
    { name: '1280 x 800 at device pixel ratio 2', context: { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2 }, k: 2 },
    { name: 'a phone (Pixel 5) upright', context: devices['Pixel 5'], k: 1, touch: true },
    { name: 'a phone (Pixel 5) on its side', context: devices['Pixel 5 landscape'], smooth: true, touch: true },
    { name: 'a window too low even for half size, 1000 x 300', context: { viewport: { width: 1000, height: 300 } }, half: true },
  ];
  for (const c of CASES) {
    test(c.name, { timeout: 60000 }, async (t) => {
      const demo = DEMOS[0];
      const { context, page, errors } = await openDemo(demo, { context: c.context });
      try {
        const viewport = page.viewportSize();
        const dpr = await page.evaluate(() => devicePixelRatio);
        const at = await boxes(page, ['canvas', 'status', 'stop']);
        const header = await page.locator('header').boundingBox();
        const device = { width: Math.round(at.canvas.width * dpr), height: Math.round(at.canvas.height * dpr) };
        const rendering = await page.locator('#canvas').evaluate((canvas) => getComputedStyle(canvas).imageRendering);
        t.diagnostic(`${c.name}: canvas ${at.canvas.width.toFixed(1)} x ${at.canvas.height.toFixed(1)} px at ` +
                     `${at.canvas.x.toFixed(1)},${at.canvas.y.toFixed(1)}, ${device.width} x ${device.height} device pixels, ${rendering}`);
        const inView = [['heading', header], ['canvas', at.canvas], ['status line', at.status], ['Stop button', at.stop]];
        for (const [name, box] of c.half ? inView.slice(0, 1) : inView) assertInView(box, viewport, name);
        assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), viewport.width, 'nothing sticks out to the right');
        assert.ok(at.status.y >= at.canvas.y + at.canvas.height && at.stop.y >= at.canvas.y + at.canvas.height,
                  'the controls are below the canvas');
        // The largest whole factor that fits: one more would not.
        const bar = await page.locator('.bar').boundingBox();
        const room = { width: viewport.width * dpr, height: (viewport.height - header.height - bar.height) * dpr };
        const fits = (k) => SCREEN_W * k <= room.width + 0.5 && SCREEN_H * k <= room.height + 0.5;
        if (c.k) {
          assert.deepEqual(device, { width: SCREEN_W * c.k, height: SCREEN_H * c.k }, `${c.k} x 800 x 600 device pixels`);
          assert.equal(rendering, 'pixelated', 'crisp');
          assert.ok(fits(c.k) && !fits(c.k + 1), `k = ${c.k} fits ${JSON.stringify(room)}, k = ${c.k + 1} does not`);
        } else {
          assert.ok(!fits(1), `not even k = 1 fits ${JSON.stringify(room)}`);
          if (c.half) {
            assert.deepEqual(device, { width: SCREEN_W / 2, height: SCREEN_H / 2 }, 'half size, no smaller');
          } else {
            assert.ok(device.width < SCREEN_W && device.height < SCREEN_H && device.width >= SCREEN_W / 2,
                      'smaller than 800 x 600 device pixels, at least half');
            assert.ok(Math.abs(device.width / device.height - 4 / 3) < 0.01, 'the canvas keeps 4:3');
          }
          assert.equal(rendering, 'auto', 'scaled down smoothly, not pixelated');
        }

        await page.waitForTimeout(300);
        if (c.touch) await page.tap('#stop');
        else await page.click('#stop');
        await endedReport(page);
        const shown = await lastFrame(page, demo);
        const frame = rendererFrame(demo, shown.seed, shown.frame);
        const picture = await canvasPicture(page);
        if (c.k) {
          assert.equal(differencesAtScale(picture, frame, c.k), 0, `frame ${shown.frame}, each pixel a ${c.k} x ${c.k} square`);
        } else {
          const { stars, lost } = starsLost(picture, frame);
          t.diagnostic(`${c.name}: ${stars} lone stars in frame ${shown.frame}, ${lost.length} not seen`);
          assert.ok(stars > 50, `lone stars to look for: ${stars}`);
          assert.deepEqual(lost.slice(0, 5), [], `every star is a visible dot (${lost.length} of ${stars} not)`);
          assert.equal(examine(picture).notGrey, 0, 'every pixel grey or black');
        }
        assert.deepEqual(errors, [], 'no errors on the page');
      } finally {
        await context.close();
      }
    });
  }
});

// In full screen the box around the canvas fills the screen in black, and
// the canvas is shown at the largest whole factor that fits the screen
// alone: 2 here, where the window's page fits only 1. The run goes on into
// full screen and back; a key pressed in full screen ends the run and leaves
// full screen to show the report.
describe('Full screen, entered and left during a run', () => {
  for (const place of PLACES) {
    test(`program in the ${place}`, { timeout: 60000 }, async () => {
      const viewport = { width: 1700, height: 1230 };
      const { context, page, errors } = await openDemo(DEMOS[0], { context: { viewport }, place });
      try {
        const size = async () => (await boxes(page, ['canvas'])).canvas;
        const full = page.locator('#full');
        assert.equal(await full.textContent(), 'Full screen');
        assert.ok(await full.isVisible(), 'the button is shown during the run');
        const windowed = await size();
        assert.deepEqual([windowed.width, windowed.height], [SCREEN_W, SCREEN_H], 'k = 1 in the window');

        await full.click();
        await page.waitForFunction(() => document.fullscreenElement === document.getElementById('screen'));
        await page.waitForFunction(() => document.getElementById('canvas').getBoundingClientRect().width === 1600);
        const inFull = await size();
        assert.deepEqual(inFull, { x: 50, y: 15, width: 2 * SCREEN_W, height: 2 * SCREEN_H }, 'k = 2, in the middle of the screen');
        const screenColour = await page.locator('#screen').evaluate((box) => getComputedStyle(box).backgroundColor);
        assert.equal(screenColour, 'rgb(0, 0, 0)', 'black around the canvas');
        let picture = await canvasPicture(page);
        assert.equal(squaresAreWhole(picture, 2), null, 'every pixel a 2 x 2 square');
        assert.equal(examine(picture).notGrey, 0, 'every pixel grey or black');
        assert.notEqual(await waitForNewFrame(page, digestOf(picture)), null, 'frames come in full screen');

        await page.evaluate(() => document.exitFullscreen());
        await page.waitForFunction(() => !document.fullscreenElement);
        await page.waitForFunction(() => document.getElementById('canvas').getBoundingClientRect().width === 800);
        assert.deepEqual(await size(), windowed, 'back to its place in the page');
        assert.equal(await state(page), 'running', 'the run goes on');
        assert.notEqual(await waitForNewFrame(page, await shownDigest(page)), null, 'frames come after full screen');

        await full.click();
        await page.waitForFunction(() => document.fullscreenElement);
        await endRun(page);
        await page.waitForFunction(() => !document.fullscreenElement);
        assert.ok(await page.locator('#report').isVisible(), 'the report is shown');
        assert.ok(!(await full.isVisible()), 'no Full screen button once the run is over');
        assert.deepEqual(errors, [], 'no errors on the page');
      } finally {
        await context.close();
      }
    });
  }
});

test('during a run the canvas follows the window\'s size and the device pixel ratio', { timeout: 60000 }, async () => {
  const { context, page, errors } = await openDemo(DEMOS[0]);
  try {
    const shown = () => page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const r = canvas.getBoundingClientRect();
      return { width: Math.round(r.width * devicePixelRatio), rendering: getComputedStyle(canvas).imageRendering };
    });
    const becomes = (width) => page.waitForFunction((w) =>
      Math.round(document.getElementById('canvas').getBoundingClientRect().width * devicePixelRatio) === w, width);
    assert.deepEqual(await shown(), { width: SCREEN_W, rendering: 'pixelated' }, 'k = 1 at 1000 x 800');
    await page.setViewportSize({ width: 640, height: 480 });
    await page.waitForFunction(() => getComputedStyle(document.getElementById('canvas')).imageRendering === 'auto');
    assert.ok((await shown()).width < SCREEN_W, 'smaller and smooth at 640 x 480');
    await page.setViewportSize({ width: 1700, height: 1300 });
    await becomes(2 * SCREEN_W);
    assert.deepEqual(await shown(), { width: 2 * SCREEN_W, rendering: 'pixelated' }, 'k = 2 at 1700 x 1300');
    await page.setViewportSize({ width: 1000, height: 800 });
    await becomes(SCREEN_W);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1000, height: 800, deviceScaleFactor: 2, mobile: false });
    await becomes(2 * SCREEN_W);
    assert.deepEqual(await shown(), { width: 2 * SCREEN_W, rendering: 'pixelated' }, 'k = 2 at device pixel ratio 2');
    assert.equal(await state(page), 'running', 'the run goes on');
    assert.deepEqual(errors, [], 'no errors on the page');
  } finally {
    await context.close();
  }
});

test('where the browser has no full screen, there is no Full screen button', async () => {
  const { context, page, errors } = await openDemo(DEMOS[0], {
    prepare: (p) => p.addInitScript(() => {
      Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
    }),
  });
  try {
    assert.ok(!(await page.locator('#full').isVisible()), 'no Full screen button');
    assert.ok(await page.locator('#stop').isVisible(), 'Stop is shown');
    assert.deepEqual(errors, [], 'no errors on the page');
  } finally {
    await context.close();
  }
});

test('on a touch-only phone, the page says to tap Stop, its buttons are finger-sized, taps leave the run going and Stop ends it', { timeout: 60000 }, async (t) => {
  const phone = devices['Pixel 5'];
  const { context, page, errors } = await openDemo(DEMOS[0], { context: phone });
  try {
    assert.match(await page.locator('#status').textContent(), /Tap Stop/);
    assert.doesNotMatch(await page.locator('body').innerText(), /[Pp]ress any key/);
    const canvas = await page.locator('#canvas').boundingBox();
    await page.tap('#canvas');
    await page.touchscreen.tap(canvas.x + 20, canvas.y + 20);
    await page.waitForTimeout(1200);
    assert.equal(await state(page), 'running', 'taps on the canvas do not end the run');
    const stop = await page.locator('#stop').boundingBox();
    assert.ok(stop.width >= TOUCH_TARGET && stop.height >= TOUCH_TARGET, `Stop is ${stop.width} x ${stop.height}`);
    await page.tap('#stop');
    const { fps, runtime } = await endedReport(page);
    const again = await page.locator('#again').boundingBox();
    t.diagnostic(`phone: canvas ${canvas.width.toFixed(0)} x ${canvas.height.toFixed(0)}, Stop ${stop.width} x ${stop.height}, ` +
                 `Run again ${again.width} x ${again.height}; fps ${fps}, runtime ${runtime} s`);
    assert.ok(again.width >= TOUCH_TARGET && again.height >= TOUCH_TARGET, `Run again is ${again.width} x ${again.height}`);
    assert.ok(await page.locator('#report').isVisible(), 'the report is shown');
    assert.ok(!(await page.locator('#stop').isVisible()), 'Stop is gone once the run is over');
    await page.tap('#again');
    await waitForState(page, 'running');
    assert.deepEqual(errors, [], 'no errors on the page');
  } finally {
    await context.close();
  }
});

// ---- reduced motion -------------------------------------------------------

test('where reduced motion is asked for, a demo waits for Start, and Run again starts at once', { timeout: 60000 }, async () => {
  const demo = DEMOS[0];
  const requested = [];
  const { context, page, errors } = await open(`${origin}/${demo.name}.html`, {
    context: { reducedMotion: 'reduce' },
    prepare: (p) => p.on('request', (request) => requested.push(new URL(request.url()).pathname)),
  });
  try {
    await waitForState(page, 'waiting');
    await page.waitForTimeout(1000);
    assert.equal(await state(page), 'waiting', 'nothing starts by itself');
    assert.match(await page.locator('#status').textContent(), /reduced motion.*press Start/);
    assert.ok(!requested.some((p) => /\.(js|wasm)$/.test(p)), `nothing of the program was loaded: ${requested}`);
    assert.ok(!(await page.locator('#stop').isVisible()), 'no Stop before the run');
    await page.locator('#start').click();
    await waitForState(page, 'running');
    assert.ok(!(await page.locator('#start').isVisible()), 'no Start during the run');
    await page.waitForTimeout(300);
    await endRun(page);
    await page.locator('#again').click();
    await waitForState(page, 'running');
    assert.ok(!(await page.locator('#start').isVisible()), 'Run again runs without Start');
    assert.deepEqual(errors, [], 'no errors on the page');
  } finally {
    await context.close();
  }
});

// While it waits for Start, the page's screen is the still frame the index
// shows, whole and pixel for pixel, not an empty black box; Start replaces
// it with the run.
describe('where reduced motion is asked for, a demo page shows its still frame until Start', () => {
  const CASES = [
    ...DEMOS.map((demo) => ({ name: demo.name, demo, context: {} })),
    { name: `${DEMOS[0] && DEMOS[0].name} on a phone (Pixel 5) upright`, demo: DEMOS[0], context: devices['Pixel 5'] },
  ];
  for (const c of CASES) {
    test(c.name, { timeout: 60000 }, async (t) => {
      const { context, page, errors } = await open(`${origin}/${c.demo.name}.html`, {
        context: { ...c.context, reducedMotion: 'reduce' },
      });
      try {
        await waitForState(page, 'waiting');
        const still = PNG.sync.read(fs.readFileSync(path.join(SITE, 'previews', `${c.demo.name}-still.png`)));
        assert.deepEqual([still.width, still.height], [SCREEN_W, SCREEN_H], 'the still is the whole screen');
        const stars = examine(still);
        assert.ok(stars.lit > 0 && stars.lit <= MAX_LIT_PIXELS && stars.notGrey === 0,
                  `the still is one frame of grey stars: ${JSON.stringify(stars)}`);
        // The still once it has loaded (or what is shown after 5 s).
        let picture = await canvasPicture(page);
        for (const deadline = Date.now() + 5000; examine(picture).lit === 0 && Date.now() < deadline;) {
          await page.waitForTimeout(50);
          picture = await canvasPicture(page);
        }
        t.diagnostic(`${c.name}: ${examine(picture).lit} lit pixels while waiting, ${stars.lit} in the still`);
        assert.equal(differencesAtScale(picture, still, 1), 0, 'the screen shows the still, pixel for pixel');
        await page.locator('#start').click();
        await waitForState(page, 'running');
        assert.equal(await page.locator('#canvas').evaluate((canvas) => getComputedStyle(canvas).backgroundImage),
                     'none', 'the still is gone once the run starts');
        assert.notEqual(await waitForNewFrame(page, digestOf(picture)), null, 'the run draws over it');
        assert.deepEqual(errors, [], 'no errors on the page');
      } finally {
        await context.close();
      }
    });
  }
});

// ---- accessibility --------------------------------------------------------

describe('axe-core finds no violation on any page, before, during and after a run', () => {
  test('the index page', async () => {
    const { context, page } = await open(`${origin}/index.html`);
    try {
      assert.deepEqual(await axeViolations(page), []);
    } finally {
      await context.close();
    }
  });
  for (const demo of DEMOS) {
    test(demo.name, { timeout: 60000 }, async () => {
      const { context, page } = await open(`${origin}/${demo.name}.html`, { context: { reducedMotion: 'reduce' } });
      try {
        await waitForState(page, 'waiting');
        assert.deepEqual(await axeViolations(page), [], 'waiting for Start');
        await page.locator('#start').click();
        await waitForState(page, 'running');
        assert.deepEqual(await axeViolations(page), [], 'during the run');
        await page.locator('#stop').click();
        await waitForState(page, 'ended');
        assert.deepEqual(await axeViolations(page), [], 'after the run');
      } finally {
        await context.close();
      }
    });
  }
});

// ---- when loading fails ---------------------------------------------------

// A route handler that serves the first half of a program's script, as a
// download broken off would leave it, with a status that says all is well.
const cutShort = (demo) => (route) => {
  const whole = fs.readFileSync(path.join(SITE, `${demo}.js`));
  return route.fulfill({ status: 200, contentType: 'text/javascript', body: whole.subarray(0, whole.length >> 1) });
};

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
    { name: 'the worker\'s script is missing', route: () => ['**/demo_worker.js', (r) => r.fulfill({ status: 404 })],
      says: /demo_worker\.js, could not be loaded/ },
    { name: 'the .wasm is missing, program in the page', place: 'page',
      route: (d) => [`**/${d}.wasm`, (r) => r.fulfill({ status: 404 })], says: /\.wasm, could not be loaded/ },
    { name: 'the .js is missing, program in the page', place: 'page',
      route: (d) => [`**/${d}.js`, (r) => r.fulfill({ status: 404 })], says: /\.js, could not be loaded/ },
    { name: 'the .js arrives cut short', route: (d) => [`**/${d}.js`, cutShort(d)],
      says: /\.js, could not be loaded/ },
    { name: 'the .js arrives cut short, program in the page', place: 'page',
      route: (d) => [`**/${d}.js`, cutShort(d)], says: /\.js, could not be loaded/ },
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
        place: c.place,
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

// A fault the worker raises once the run is over (an error thrown by what
// runs on after the exit) is no news about the run: the page stays ended,
// with its report.
test('a worker error that arrives after the run ended leaves the page ended, with its report', async () => {
  const worker = fs.readFileSync(path.join(SITE, 'demo_worker.js'), 'utf8');
  const lateFault = `
    self.postMessage = (function(post) {
      return function(message, transfer) {
        post.call(self, message, transfer);
        if (message && message.type === 'exit') setTimeout(function() { throw new Error('a late fault'); }, 0);
      };
    })(self.postMessage);`;
  const { context, page } = await openDemo(DEMOS[0], {
    prepare: async (p) => {
      await p.route('**/demo_worker.js', (r) => r.fulfill({ status: 200, contentType: 'text/javascript',
                                                            body: worker + lateFault }));
      // Counts the errors the page's worker raises, once the page's own
      // handler has had each one.
      await p.addInitScript(() => {
        const RealWorker = window.Worker;
        window.lateWorkerErrors = 0;
        window.Worker = function(url, options) {
          const w = new RealWorker(url, options);
          w.addEventListener('error', () => setTimeout(() => { window.lateWorkerErrors++; }, 0));
          return w;
        };
      });
    },
  });
  try {
    await endRun(page);
    await page.waitForFunction(() => window.lateWorkerErrors > 0, null, { timeout: 10000 });
    assert.equal(await state(page), 'ended');
    assert.match(await page.locator('#status').textContent(), /^The run has ended after \d+ frames/);
    assert.match(await report(page), /^fps    : /);
  } finally {
    await context.close();
  }
});
