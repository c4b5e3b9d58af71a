// The demos' web pages, driven in the system's Chromium, headless, as a
// visitor would: load a page, look at it, move and click the mouse and switch
// focus (none of which may end the run), press a key (which does), and read
// the run report the page then shows.
//
//   LUMIDRIFT_SITE  the built site folder (default: build/web/site)
//   CHROMIUM        the Chromium program (default: chromium on PATH)

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SITE = path.resolve(process.env.LUMIDRIFT_SITE || path.join(here, '..', '..', 'build', 'web', 'site'));

const DEMOS = [
  { name: 'rotate_demo', caption: 'lumidrift rotate' },
  { name: 'space_demo', caption: 'lumidrift space' },
  { name: 'transform_demo', caption: 'lumidrift space transformation' },
];

const SCREEN_W = 800;
const SCREEN_H = 600;
// Every star is one five-pixel cross, so no frame lights more than this.
const MAX_LIT_PIXELS = 800 * 5;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

// ---- the server and the browser -------------------------------------------

function startServer(root) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)));
    const type = TYPES[path.extname(file)];
    if (!file.startsWith(root + path.sep) || !type || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH; install Debian\'s chromium or set CHROMIUM');
}

let server;
let browser;
let origin;

before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'index.html')), `no site at ${SITE}: build the web version first`);
  server = await startServer(SITE);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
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

async function waitForNewFrame(page, before, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const now = await canvasDigest(page);
    if (now !== before) return now;
    if (Date.now() > deadline) return null;
    await page.waitForTimeout(50);
  }
}

const state = (page) => page.evaluate(() => document.body.dataset.state || 'loading');
const report = (page) => page.locator('#report').textContent();

// ---- the pages ------------------------------------------------------------

test('the index page links every demo page, and each one is served', async () => {
  const page = await browser.newPage();
  try {
    await page.goto(`${origin}/index.html`);
    const links = await page.locator('a').evaluateAll((anchors) => anchors.map((a) => a.href));
    for (const demo of DEMOS) {
      const url = `${origin}/${demo.name}.html`;
      assert.ok(links.includes(url), `index links ${demo.name}.html`);
      for (const ext of ['.html', '.js', '.wasm']) {
        const response = await fetch(`${origin}/${demo.name}${ext}`);
        assert.equal(response.status, 200, `${demo.name}${ext} is served`);
      }
    }
  } finally {
    await page.close();
  }
});

// Opens a demo's page in a fresh browser context and waits until the shell
// has opened the screen, which sets the caption as the page title. Page
// errors and console errors are collected in the returned list.
async function openDemo(demo, prepare = async () => {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await prepare(page);
  await page.goto(`${origin}/${demo.name}.html`);
  await page.waitForFunction((caption) => document.title === caption, demo.caption, { timeout: 20000 });
  return { context, page, errors };
}

// Presses a key and returns the report the page shows once the run has ended.
async function endRun(page) {
  await page.keyboard.press('x');
  await page.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: 10000 });
  assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '0', 'exit status');
  const text = await report(page);
  const match = /^fps    : (-?\d+)\nruntime: (-?\d+)\n$/.exec(text);
  assert.ok(match, `two report lines, got ${JSON.stringify(text)}`);
  return { fps: Number(match[1]), runtime: Number(match[2]) };
}

describe('each demo page', () => {
  for (const demo of DEMOS) {
    test(demo.name, { timeout: 60000 }, async (t) => {
      const { context, page, errors } = await openDemo(demo);
      try {
        assert.equal(await state(page), 'running');

        // The canvas is the 800 x 600 screen, shown at that size.
        const canvas = page.locator('#canvas');
        const box = await canvas.boundingBox();
        assert.deepEqual(
          await canvas.evaluate((c) => [c.width, c.height]), [SCREEN_W, SCREEN_H], 'canvas pixels');
        assert.deepEqual([box.width, box.height], [SCREEN_W, SCREEN_H], 'canvas size on the page');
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

        // Let the run pass a whole second; then a key ends it, and the page
        // shows the report's two lines.
        await page.waitForTimeout(1200);
        const { fps, runtime } = await endRun(page);
        t.diagnostic(`${demo.name}: fps ${fps}, runtime ${runtime} s`);
        assert.equal(await cursor(), 'auto', 'the cursor is shown again after the run');
        assert.ok(runtime >= 1, 'the run lasted at least a second');
        assert.ok(fps > 0, 'frames were counted');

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
  const { context, page, errors } = await openDemo(demo, (p) => p.addInitScript(() => {
    const realNow = Date.now.bind(Date);
    let readings = 0;
    Date.now = () => realNow() + 17 * ++readings;
  }));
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
