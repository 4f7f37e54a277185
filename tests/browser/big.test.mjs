// The map of a large tree: 50,000 directories of generated report data. The
// page stays under 8 MiB, a view draws no more than its share of tiles, and
// zoom works. Times are measured in the page and printed (and written to
// ARTIFACTS/big-timing.json), never asserted.
import assert from 'node:assert/strict';
import { statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { COLOURS } from './fixtures.mjs';
import { artifacts, dataPage } from './pages.mjs';
import { browserPrograms } from './session.mjs';
import { startBrowser } from './webdriver.mjs';

const programs = browserPrograms();

const DIRECTORIES = 50000;
const MAX_TILES = 3000;  // as map.js draws at most
const WORDS = ['src', 'lib', 'test', 'docs', 'util', 'core', 'net', 'io', 'api', 'app', 'ui', 'data', 'tools', 'cmd',
  'pkg', 'internal', 'vendor', 'common', 'plugins', 'include'];
const LANGUAGES = ['c', 'c', 'c', 'python', 'python', 'javascript', 'rust', 'go', 'shell', 'json', 'css', 'diff'];

// A small seeded generator, so every run draws the same tree.
function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Report data for a tree of `count` directories, made breadth first with
// up to ten subdirectories each, counted by whole subtrees. Every directory
// without subdirectories holds files, so all are shown; most files in a
// directory are of the language its parent mostly has.
export function bigReport(count) {
  const next = random(20240601);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const root = { name: 'big', path: '/home/dev/work/big', own: {}, children: [], main: 'c' };
  const queue = [root];
  let made = 1;
  for (let at = 0; made < count; ++at) {
    const dir = queue[at];
    const wanted = Math.min(count - made, Math.floor(next() * 11));
    for (let i = 0; i < wanted; ++i, ++made) {
      const name = pick(WORDS) + i;
      const main = next() < 0.75 ? dir.main : pick(LANGUAGES);
      const child = { name, path: `${dir.path}/${name}`, own: {}, children: [], main };
      dir.children.push(child);
      queue.push(child);
    }
  }
  const languageCounts = {};
  for (const dir of queue) {
    const files = dir.children.length === 0 ? 1 + Math.floor(next() * 12) : next() < 0.4 ? 0 : Math.floor(next() * 8);
    for (let i = 0; i < files; ++i) {
      const language = next() < 0.8 ? dir.main : pick(LANGUAGES);
      dir.own[language] = (dir.own[language] || 0) + 1;
      languageCounts[language] = (languageCounts[language] || 0) + 1;
    }
  }
  const node = (dir) => {
    const children = dir.children.sort((a, b) => (a.name < b.name ? -1 : 1)).map(node).filter((child) => child.files);
    const languages = { ...dir.own };
    for (const child of children) {
      for (const [language, n] of Object.entries(child.languages)) languages[language] = (languages[language] || 0) + n;
    }
    const subtree = Object.values(languages).reduce((sum, n) => sum + n, 0);
    return { name: dir.name, path: dir.path, files: subtree, languages, children };
  };
  const tree = node(root);
  const colors = Object.fromEntries(Object.keys(languageCounts).sort().filter((l) => COLOURS[l]).map((l) => [l, COLOURS[l]]));
  return {
    root: 'big', path: root.path, count_mode: 'tree', lang: 'all', language_counts: languageCounts, max_depth: null,
    total_files: tree.files, dirs_with_files: queue.filter((dir, i) => i && Object.keys(dir.own).length).length,
    colors, tree,
  };
}

// Report data for one directory holding `count` subdirectories of a few files.
function flatReport(count) {
  const children = [];
  for (let i = 0; i < count; ++i) {
    // One in ten large enough to draw, far more than a view's budget.
    const files = i % 10 ? 1 : 100;
    const name = `d${String(i).padStart(5, '0')}`;
    children.push({ name, path: `/home/dev/flat/${name}`, files, languages: { go: files }, children: [] });
  }
  const total = children.reduce((sum, child) => sum + child.files, 0);
  return {
    root: 'flat', path: '/home/dev/flat', count_mode: 'tree', lang: 'go', language_counts: { go: total },
    max_depth: null, total_files: total, dirs_with_files: count, colors: { go: COLOURS.go },
    tree: { name: 'flat', path: '/home/dev/flat', files: total, languages: { go: total }, children },
  };
}

let browser;
let file;
let flatFile;
const timing = {};

before(async () => {
  file = dataPage('big', bigReport(DIRECTORIES));
  flatFile = dataPage('flat', flatReport(DIRECTORIES));
  browser = await startBrowser(programs, { width: 1280, height: 900 });
  await browser.devtools('Performance.enable', { timeDomain: 'threadTicks' });
});

after(async () => {
  if (browser) await browser.quit();
  writeFileSync(path.join(artifacts, 'big-timing.json'), JSON.stringify(timing, null, 2) + '\n');
  console.log(`# ${DIRECTORIES} directories: ${JSON.stringify(timing)}`);
});

// The renderer's main-thread CPU time so far, in ms: on a busy machine it
// moves less than the clock.
async function cpuTime() {
  const { metrics } = await browser.devtools('Performance.getMetrics');
  return 1000 * metrics.find((metric) => metric.name === 'ThreadTime').value;
}

// Runs `action` in the page and waits for the frame after next; returns
// the milliseconds that took on the clock and in CPU time.
async function measured(action, ...args) {
  const cpu = await cpuTime();
  const wall = await browser.executeAsync(`const done = arguments[arguments.length - 1];
    const start = performance.now();
    (${action})(...arguments);
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));`, ...args);
  return { wall: Math.round(wall), cpu: Math.round((await cpuTime()) - cpu) };
}

// Clicks the tile of a directory.
const zoomInto = (dirPath) => measured((target) => {
  const tile = [...document.querySelectorAll('[data-path]')].find((t) => t.getAttribute('data-path') === target);
  tile.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
}, dirPath);

const zoomOut = () => measured(() => {
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
});

const view = () => browser.execute(`return {
  tiles: document.querySelectorAll('#map [data-path]').length,
  elements: document.querySelectorAll('#map *').length,
  top: document.querySelector('#map [data-path]').getAttribute('data-path') }`);

test('a page for 50,000 directories stays under 8 MiB', () => {
  timing.page_bytes = statSync(file).size;
  assert.ok(timing.page_bytes < 8 * 1024 * 1024, `${timing.page_bytes} bytes`);
});

test('each view draws a bounded number of tiles, and zoom goes down and back', async () => {
  const start = Date.now();
  await browser.open(pathToFileURL(file).href);
  timing.open_ms = Date.now() - start;
  const page = await browser.execute(`const draw = performance.getEntriesByName('dirtally:draw')[0];
    const read = performance.getEntriesByName('dirtally:read')[0];
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    return { read: read.duration, first_draw: draw.duration, first_draw_done: draw.startTime + draw.duration,
             first_paint: paint && paint.startTime }`);
  Object.assign(timing, {
    read_ms: Math.round(page.read), first_draw_ms: Math.round(page.first_draw),
    first_draw_done_ms: Math.round(page.first_draw_done), first_contentful_paint_ms: Math.round(page.first_paint),
    // The page has a renderer of its own: this includes the renderer's start.
    load_cpu_ms: Math.round(await cpuTime()),
  });
  const first = await view();
  timing.first_view = first;
  writeFileSync(path.join(artifacts, 'big.png'), await browser.screenshot());
  assert.ok(first.tiles > 100 && first.tiles <= MAX_TILES, `${first.tiles} tiles`);

  // Down three levels, always into the largest directory, then back up.
  timing.zoom_in_ms = [];
  timing.zoom_out_ms = [];
  for (let level = 0; level < 3; ++level) {
    const target = await browser.execute(`return [...document.querySelectorAll('#map [data-path]')]
      .slice(1).map((t) => t.getAttribute('data-path'))[0]`);
    timing.zoom_in_ms.push(await zoomInto(target));
    const zoomed = await view();
    assert.equal(zoomed.top, target);
    assert.ok(zoomed.tiles <= MAX_TILES, `${zoomed.tiles} tiles`);
  }
  for (let level = 0; level < 3; ++level) timing.zoom_out_ms.push(await zoomOut());
  assert.equal((await view()).top, '/home/dev/work/big');
  const log = (await browser.browserLog()).filter((entry) => entry.level !== 'INFO' && entry.level !== 'DEBUG');
  assert.deepEqual(log, []);
});

test('one directory with 50,000 subdirectories draws at most its budget of tiles', async () => {
  await browser.open(pathToFileURL(flatFile).href);
  const flat = await view();
  timing.flat_view = flat;
  timing.flat_first_draw_ms = Math.round(await browser.execute(`return performance.getEntriesByName('dirtally:draw')[0].duration`));
  assert.ok(flat.tiles > 1000 && flat.tiles <= MAX_TILES, `${flat.tiles} tiles`);
  assert.ok(flat.elements < 3 * MAX_TILES, `${flat.elements} elements`);
  const log = (await browser.browserLog()).filter((entry) => entry.level !== 'INFO' && entry.level !== 'DEBUG');
  assert.deepEqual(log, []);
});
