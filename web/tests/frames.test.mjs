// SPDX-License-Identifier: Zlib
// The web build draws the desktop's frames: the renderer built for node with
// emscripten (the effects, the shell and the web build's srand and rand,
// compiled as the pages compile them) against the desktop renderer, digest
// for digest, over long runs of each demo for a few seeds, and both against
// the golden frames' pictures.
//
//   LUMIDRIFT_NODE_RENDER     the node build of lumidrift_render (lumidrift_render.js)
//   LUMIDRIFT_DESKTOP_RENDER  the desktop build of lumidrift_render
//   LUMIDRIFT_GOLDEN_FRAMES   the golden frames' folder (default: tests/golden/frames)
//   LUMIDRIFT_GOLDEN_SEED     the seed they were drawn from (golden_seed in a build tree)

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { PNG } from 'pngjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const NODE_RENDER = process.env.LUMIDRIFT_NODE_RENDER || '';
const DESKTOP_RENDER = process.env.LUMIDRIFT_DESKTOP_RENDER || '';
const GOLDEN = path.resolve(
  process.env.LUMIDRIFT_GOLDEN_FRAMES || path.join(here, '..', '..', 'tests', 'golden', 'frames'));

// The seed the golden frames were rendered from, as the build gives it.
const GOLDEN_SEED = Number(process.env.LUMIDRIFT_GOLDEN_SEED);
if (!Number.isInteger(GOLDEN_SEED)) throw new Error('LUMIDRIFT_GOLDEN_SEED is not set');
// Seeds of the long runs: the golden one, the smallest (0 seeds as 1 does)
// and the largest, whose seeding starts from a negative state word.
const SEEDS = [GOLDEN_SEED, 1, 4294967295];
// Every frame from the first to this one is compared (further where a golden
// frame lies beyond it).
const LONG_RUN = 3000;

const run = promisify(execFile);

// The golden frames, from their file names: DEMO-NNNNNN.png.
function goldenFrames() {
  const frames = new Map();  // demo -> [frame, ...]
  for (const name of fs.readdirSync(GOLDEN).sort()) {
    const match = /^(\w+)-(\d{6})\.png$/.exec(name);
    if (!match) continue;
    if (!frames.has(match[1])) frames.set(match[1], []);
    frames.get(match[1]).push(Number(match[2]));
  }
  return frames;
}

// FNV-1a, 64 bits, of a picture's pixel words 0x00RRGGBB, row after row, each
// word as its four bytes least significant first: the renderer's digest, as
// 16 hex digits. The 64-bit state is kept as two 32-bit halves.
function pictureDigest(file) {
  const picture = PNG.sync.read(fs.readFileSync(file));
  let lo = 0x84222325;
  let hi = 0xcbf29ce4;
  const data = picture.data;
  for (let i = 0; i < data.length; i += 4) {
    const bytes = [data[i + 2], data[i + 1], data[i], 0];  // blue, green, red, 0
    for (const byte of bytes) {
      lo = (lo ^ byte) >>> 0;
      // (hi:lo) * (2^40 + 0x1b3) modulo 2^64
      const low = lo * 0x1b3;
      const carry = Math.floor(low / 0x100000000);
      hi = (Math.imul(hi, 0x1b3) + carry + (lo << 8)) >>> 0;
      lo = low >>> 0;
    }
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

// Runs one renderer over frames 1 to last; gives frame -> digest. Its
// standard error is a pipe, not a terminal: it shows no progress there, only
// a closing line at most.
async function digests(command, demo, seed, last, folder) {
  const [program, ...first] = command;
  const { stdout, stderr } = await run(program, [
    ...first, '--digests', '--no-png', demo, String(seed), `1-${last}`, folder,
  ], { maxBuffer: 64 << 20 });
  assert.ok(!stderr.includes('\r') && stderr.split('\n').length <= 2,
            `${program}: no progress where standard error is not a terminal, got ${JSON.stringify(stderr)}`);
  const byFrame = new Map();
  for (const line of stdout.split('\n')) {
    if (line === '') continue;
    const match = /^(\w+) (\d+) ([0-9a-f]{16})$/.exec(line);
    assert.ok(match && match[1] === demo, `a digest line of ${demo}, got ${JSON.stringify(line)}`);
    byFrame.set(Number(match[2]), match[3]);
  }
  assert.equal(byFrame.size, last, `${program}: one digest per frame of ${demo}`);
  return byFrame;
}

test('both renderers are built', () => {
  assert.ok(NODE_RENDER && fs.existsSync(NODE_RENDER),
            `no node build of lumidrift_render at '${NODE_RENDER}': the web build must make it`);
  assert.ok(DESKTOP_RENDER && fs.existsSync(DESKTOP_RENDER),
            `no desktop lumidrift_render at '${DESKTOP_RENDER}'`);
});

test('both renderers tell their version, and the node one says it prints digests only', async () => {
  const [web, desktop] = await Promise.all([
    run('node', [NODE_RENDER, '--version']), run(DESKTOP_RENDER, ['--version'])]);
  assert.match(web.stdout, /^lumidrift_render \d+\.\d+\.\d+\n$/);
  assert.equal(web.stdout, desktop.stdout);
  const { stdout: help } = await run('node', [NODE_RENDER, '--help']);
  assert.match(help, /writes no pictures/);
  for (const option of ['--gif', '--y4m', 'PNG pictures']) {
    assert.ok(!help.includes(option), `the node build's help offers ${option}`);
  }
});

const golden = goldenFrames();
let framesCompared = 0;
const seedsCompared = new Set();

for (const demo of golden.keys()) {
  test(`${demo}: the node renderer draws the desktop's frames and the golden ones`,
       { timeout: 600000 }, async (t) => {
    assert.ok(NODE_RENDER && fs.existsSync(NODE_RENDER), 'the node renderer is built');
    assert.ok(DESKTOP_RENDER && fs.existsSync(DESKTOP_RENDER), 'the desktop renderer is built');
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'lumidrift-frames-'));
    try {
      for (const seed of SEEDS) {
        const wanted = seed === GOLDEN_SEED ? golden.get(demo) : [];
        const last = Math.max(LONG_RUN, ...wanted);
        const [web, desktop] = await Promise.all([
          digests(['node', NODE_RENDER], demo, seed, last, folder),
          digests([DESKTOP_RENDER], demo, seed, last, folder),
        ]);
        for (let frame = 1; frame <= last; ++frame) {
          assert.equal(web.get(frame), desktop.get(frame),
                       `${demo}, seed ${seed}, frame ${frame}: node's digest against the desktop's`);
        }
        for (const frame of wanted) {
          const file = path.join(GOLDEN, `${demo}-${String(frame).padStart(6, '0')}.png`);
          assert.equal(web.get(frame), pictureDigest(file), `${demo} frame ${frame} against ${file}`);
        }
        framesCompared += last;
        seedsCompared.add(seed);
        t.diagnostic(`${demo}, seed ${seed}: frames 1-${last} identical` +
                     (wanted.length ? `, golden frames ${wanted.join(',')} identical` : ''));
      }
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });
}

test('the comparison covered every demo', () => {
  assert.ok(golden.size > 0, `golden frames in ${GOLDEN}`);
  console.log(`frames compared: ${framesCompared} per renderer, ` +
              `${golden.size} demos x ${seedsCompared.size} seeds (${[...seedsCompared].join(', ')})`);
});
