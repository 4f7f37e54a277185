// Times HTML maps in a headless Chromium: the first view after load, and
// zooms three levels down (into the largest tile each time) and back up.
// Prints one JSON line per page; asserts nothing.
//
//   node bench/map.mjs PAGE.html [PAGE.html ...]
//
// Needs chromium and chromedriver (Debian: chromium, chromium-driver).
import { statSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { findBrowser, startBrowser } from '../tests/browser/webdriver.mjs';

const pages = process.argv.slice(2);
const programs = findBrowser();
if (!programs || pages.length === 0) {
  console.error(programs ? 'usage: node bench/map.mjs PAGE.html...' : 'chromium and chromedriver are needed');
  process.exit(2);
}

// Runs `action` in the page and waits for the frame after next: the
// milliseconds until the redrawn view is on screen.
const timed = (browser, action, ...args) =>
  browser.executeAsync(`const done = arguments[arguments.length - 1];
    const start = performance.now();
    (${action})(...arguments);
    requestAnimationFrame(() => requestAnimationFrame(() => done(Math.round(performance.now() - start))));`, ...args);

const largestTile = (browser) =>
  browser.execute(`return [...document.querySelectorAll('#map [data-path]')].slice(1)
    .map((t) => [t.getAttribute('data-path'), t.getBoundingClientRect()])
    .sort((a, b) => b[1].width * b[1].height - a[1].width * a[1].height).map((t) => t[0])[0] || null`);

async function measure(browser, file) {
  const start = Date.now();
  await browser.open(pathToFileURL(file).href);
  const opened = Date.now() - start;
  const page = await browser.execute(`const draw = performance.getEntriesByName('dirtally:draw')[0];
    const nav = performance.getEntriesByType('navigation')[0];
    const read = performance.getEntriesByName('dirtally:read')[0];
    return { load_event_ms: Math.round(nav.loadEventEnd), first_view_ms: draw ? Math.round(draw.startTime + draw.duration) : null,
             read_ms: read ? Math.round(read.duration) : null, draw_ms: draw ? Math.round(draw.duration) : null,
             script_start_ms: read ? Math.round(read.startTime) : null,
             tiles: document.querySelectorAll('#map [data-path]').length, elements: document.querySelectorAll('#map *').length }`);
  const result = { page: path.basename(file), bytes: statSync(file).size, open_ms: opened, ...page, zoom_in_ms: [], zoom_out_ms: [] };
  for (let level = 0; level < 3; ++level) {
    const target = await largestTile(browser);
    if (!target) break;
    result.zoom_in_ms.push(await timed(browser, (p) => {
      const tile = [...document.querySelectorAll('[data-path]')].find((t) => t.getAttribute('data-path') === p);
      tile.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
    }, target));
  }
  for (let i = 0; i < result.zoom_in_ms.length; ++i)
    result.zoom_out_ms.push(await timed(browser, () =>
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))));
  return result;
}

const browser = await startBrowser(programs, { width: 1280, height: 900 });
try {
  for (const file of pages) console.log(JSON.stringify(await measure(browser, path.resolve(file))));
} finally {
  await browser.quit();
}
