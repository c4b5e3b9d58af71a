// SPDX-License-Identifier: Zlib
// How busy a demo page keeps the browser's main thread: each demo runs in
// headless Chromium for a stretch, and the page's TaskDuration (Chrome
// DevTools Protocol, Performance.getMetrics) over that stretch is printed as
// a share of the wall-clock time. A figure, not a test: nothing is asserted.
//
//   node bench-main-thread.mjs [SECONDS]     default 10 s per demo
//   LUMIDRIFT_GOLDEN_SEED   the seed each page runs with (golden_seed in a build tree)

import { SITE, launchChromium, siteDemos, startServer } from './site.mjs';

const seconds = Number(process.argv[2] || 10);

async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

const server = await startServer(SITE);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launchChromium();
try {
  for (const demo of siteDemos()) {
    const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
    const page = await context.newPage();
    await page.goto(`${origin}/${demo.name}.html?seed=${process.env.LUMIDRIFT_GOLDEN_SEED}`);
    await page.waitForFunction(() => document.body.dataset.state === 'running', null,
                               { timeout: 20000 });
    await page.waitForTimeout(1000);  // past the start-up
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable', { timeDomain: 'timeTicks' });
    const before = await metrics(cdp);
    await page.waitForTimeout(seconds * 1000);
    const after = await metrics(cdp);
    const busy = (after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp);
    const script = (after.ScriptDuration - before.ScriptDuration) / (after.Timestamp - before.Timestamp);
    console.log(`${demo.name}: main thread busy ${(100 * busy).toFixed(1)} % ` +
                `(script ${(100 * script).toFixed(1)} %) over ${seconds} s`);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
