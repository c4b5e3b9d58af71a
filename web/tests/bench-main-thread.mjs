// SPDX-License-Identifier: Zlib
// How busy a demo page keeps the browser's main thread, and whether the demo
// keeps its pace when that thread is slow. Each demo runs in headless
// Chromium once at full speed and once with the CPU slowed 6x (Chrome
// DevTools Protocol, Emulation.setCPUThrottlingRate, from before the page
// loads, as on a low-end phone). Printed per run: the page's TaskDuration
// (Performance.getMetrics) over a stretch of the run as a share of the
// wall-clock time, and the demo's frames per second over the whole run, from
// the frames and the real time the page states when the run ends. A figure,
// not a test: nothing is asserted.
//
//   node bench-main-thread.mjs [SECONDS] [--fallback]
//     SECONDS     the stretch measured, default 10
//     --fallback  also measure the page that runs the program itself, as it
//                 does where its canvas cannot be handed to a worker
//   LUMIDRIFT_GOLDEN_SEED   the seed each page runs with (golden_seed in a build tree)
//
// CDP's throttling slows the page's main thread only; the worker the
// program runs in keeps the machine's speed.

import os from 'node:os';

import { SITE, launchChromium, siteDemos, startServer, withoutOffscreenCanvas } from './site.mjs';

const args = process.argv.slice(2);
const seconds = Number(args.find((a) => /^[0-9.]+$/.test(a)) || 10);
const where = args.includes('--fallback') ? ['worker', 'page'] : ['worker'];
const RATES = [1, 6];

async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// One run of DEMO at RATE: { busy, fps }.
async function measure(browser, origin, demo, rate, path) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  try {
    const page = await context.newPage();
    if (path === 'page') await page.addInitScript(withoutOffscreenCanvas);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable', { timeDomain: 'timeTicks' });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await page.goto(`${origin}/${demo.name}.html?seed=${process.env.LUMIDRIFT_GOLDEN_SEED}`);
    await page.waitForFunction(() => document.body.dataset.state === 'running', null,
                               { timeout: 60000 });
    await page.waitForTimeout(1000);  // past the start-up
    const before = await metrics(cdp);
    await page.waitForTimeout(seconds * 1000);
    const after = await metrics(cdp);
    await page.keyboard.press('x');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', null,
                               { timeout: 60000 });
    const timing = await page.locator('#timing').textContent();
    const told = / (\d+) frames in ([0-9.]+) s of real time/.exec(timing);
    if (!told) throw new Error(`${demo.name}: no timing on the page: ${JSON.stringify(timing)}`);
    return {
      busy: (after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp),
      fps: Number(told[1]) / Number(told[2]),
    };
  } finally {
    await context.close();
  }
}

const server = await startServer(SITE);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launchChromium();
try {
  const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  console.log(`Chromium ${browser.version()}, headless, on ${cores} cores (${os.cpus()[0].model.trim()}); ` +
              `main thread busy over ${seconds} s, and the demo's frames per second, ` +
              'at full speed (1×) and with the CPU slowed 6×:');
  console.log('');
  console.log('| demo | program runs in | busy 1× | busy 6× | fps 1× | fps 6× | fps 6× ÷ 1× |');
  console.log('|---|---|---:|---:|---:|---:|---:|');
  const percent = (share) => `${(100 * share).toFixed(1)} %`;
  for (const path of where) {
    for (const demo of siteDemos()) {
      const at = {};
      for (const rate of RATES) at[rate] = await measure(browser, origin, demo, rate, path);
      console.log(`| ${demo.name} | ${path === 'worker' ? 'a worker' : 'the page'} | ` +
                  `${percent(at[1].busy)} | ${percent(at[6].busy)} | ` +
                  `${at[1].fps.toFixed(1)} | ${at[6].fps.toFixed(1)} | ${(at[6].fps / at[1].fps).toFixed(3)} |`);
    }
  }
} finally {
  await browser.close();
  server.close();
}
