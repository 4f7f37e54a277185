// Times history pages in a fresh headless Chromium each: from the start of
// the load to the first chart on screen, then picking directories (paths
// below the root, typed into the filter and clicked) until each is redrawn.
// Prints one JSON line per page; asserts nothing.
//
//   node bench/history_page.mjs [--runs N] [--pick DIR,DIR...] PAGE.html [PAGE.html ...]
//
// Each page is opened --runs times (default 3), a fresh browser each time;
// the figures are the medians. Without --pick: drivers, drivers/gpu, fs,
// arch/x86 and the root again.
//
// Needs chromium and chromedriver (Debian: chromium, chromium-driver).
import { statSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { findBrowser, startBrowser } from '../tests/browser/webdriver.mjs';

const args = process.argv.slice(2);
let picks = ['drivers', 'drivers/gpu', 'fs', 'arch/x86', ''];
let runs = 3;
for (;;) {
  if (args[0] === '--pick') picks = args.splice(0, 2)[1].split(',');
  else if (args[0] === '--runs') runs = Number(args.splice(0, 2)[1]);
  else break;
}
const pages = args;
const programs = findBrowser();
if (!programs || pages.length === 0) {
  console.error(programs ? 'usage: node bench/history_page.mjs PAGE.html...' : 'chromium and chromedriver are needed');
  process.exit(2);
}

// Clicks the picker's option for `wanted` (a path below the root) and waits
// for the frame after next: the milliseconds until the new chart is on screen.
const pick = (browser, wanted) =>
  browser.executeAsync(`const [wanted, done] = arguments;
    const filter = document.getElementById('filter');
    filter.value = wanted || '';
    filter.dispatchEvent(new Event('input'));
    const root = document.querySelector('#dirs [role=option] .where')?.textContent;
    const item = [...document.querySelectorAll('#dirs [role=option]')]
      .find((option) => option.querySelector('.where').textContent === (wanted || root));
    if (!item) return done(null);
    const start = performance.now();
    item.click();
    requestAnimationFrame(() => requestAnimationFrame(() => done(Math.round(performance.now() - start))));`, wanted);

async function measure(file) {
  const browser = await startBrowser(programs, { width: 1280, height: 900 });
  try {
    const start = Date.now();
    await browser.open(pathToFileURL(file).href);
    const opened = Date.now() - start;
    const page = await browser.execute(`const draw = performance.getEntriesByName('dirtally:draw')[0];
      const nav = performance.getEntriesByType('navigation')[0];
      return { load_event_ms: Math.round(nav.loadEventEnd), first_chart_ms: draw ? Math.round(draw.startTime + draw.duration) : null,
               draw_ms: draw ? Math.round(draw.duration) : null, directories: document.querySelectorAll('#dirs [role=option]').length,
               heap_mb: performance.memory ? Math.round(performance.memory.usedJSHeapSize / 1048576) : null }`);
    const result = { page: path.basename(file), bytes: statSync(file).size, open_ms: opened, ...page, redraw_ms: {} };
    for (const dir of picks) result.redraw_ms[dir || '(root)'] = await pick(browser, dir);
    return result;
  } finally {
    await browser.quit();
  }
}

const median = (values) => {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : null;
};

for (const file of pages) {
  const all = [];
  for (let i = 0; i < runs; ++i) all.push(await measure(path.resolve(file)));
  const result = { ...all[0], runs };
  for (const key of ['open_ms', 'load_event_ms', 'first_chart_ms', 'draw_ms', 'heap_mb']) {
    result[key] = median(all.map((one) => one[key]));
    result[`${key.replace(/_ms$|_mb$/, '')}_all`] = all.map((one) => one[key]);
  }
  for (const dir of Object.keys(result.redraw_ms)) result.redraw_ms[dir] = median(all.map((one) => one.redraw_ms[dir]));
  console.log(JSON.stringify(result));
}
