// SPDX-License-Identifier: Zlib
// What the browser tests and the main-thread benchmark share: the built site
// served over HTTP on a free local port, the system's Chromium, headless, and
// the list of demos the build wrote into the site (demos.json).
//
//   LUMIDRIFT_SITE  the built site folder (default: build/web/site)
//   CHROMIUM        the Chromium program (default: chromium on PATH)

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SITE = path.resolve(
  process.env.LUMIDRIFT_SITE || path.join(here, '..', '..', 'build', 'web', 'site'));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.gif': 'image/gif',
  '.png': 'image/png',
  '.gz': 'application/gzip',
};

// The demos of the build, as demos.json lists them: [{ name, short, blurb }].
export function siteDemos() {
  return JSON.parse(fs.readFileSync(path.join(SITE, 'demos.json'), 'utf8'));
}

// Serves the site folder; anything outside it or of another type is a 404.
export function startServer(root = SITE) {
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

export function launchChromium() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
}

// An init script (page.addInitScript) for a browser whose canvas cannot be
// handed to a worker: the page then runs the demo's program itself.
export function withoutOffscreenCanvas() {
  delete HTMLCanvasElement.prototype.transferControlToOffscreen;
}
