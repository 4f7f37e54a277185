// Times history pages in a fresh headless Chromium each: from the start of
// the load to the first chart on screen, then picking directories (paths
// below the root, typed into the filter and clicked) until each is redrawn.
// Prints one JSON line per page; asserts nothing.
//
//   node bench/history_page.mjs [--pick DIR,DIR...] PAGE.html [PAGE.html ...]
//
// Without --pick: drivers, drivers/gpu, fs, arch/x86 and the root again.
//
// Needs chromium and chromedriver (Debian: chromium, chromium-driver).
import { statSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { findBrowser, startBrowser } from '../tests/browser/webdriver.mjs';

const args = process.argv.slice(2);
let picks = ['drivers', 'drivers/gpu', 'fs', 'arch/x86', ''];
if (args[0] === '--pick') picks = args.splice(0, 2)[1].split(',');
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

for (const file of pages) console.log(JSON.stringify(await measure(path.resolve(file))));
