// What the page tests share: a browser session that keeps every error,
// refused load and alert a page causes, the pages it opens, and screenshots
// for a look by eye.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after } from 'node:test';
import { pathToFileURL } from 'node:url';

import { artifacts, scratch } from './pages.mjs';
import { findBrowser, startBrowser } from './webdriver.mjs';

// Runs before the page's own scripts.
const WATCH = `
  window.__watch = { errors: [], alerts: [] };
  addEventListener('error', (e) => __watch.errors.push('error: ' + e.message));
  addEventListener('unhandledrejection', (e) => __watch.errors.push('rejection: ' + e.reason));
  document.addEventListener('securitypolicyviolation',
    (e) => __watch.errors.push('refused: ' + e.violatedDirective + ' ' + e.blockedURI));
  const consoleError = console.error;
  console.error = (...args) => { __watch.errors.push('console: ' + args.join(' ')); consoleError(...args); };
  window.alert = (message) => { __watch.alerts.push(String(message)); };
`;

// Chromium and chromedriver, or an exit with the skip status without them.
export function browserPrograms() {
  const programs = findBrowser();
  if (!programs) {
    console.log('skipped: the browser tests need chromium and chromedriver (Debian: chromium, chromium-driver)');
    process.exit(77);
  }
  return programs;
}

// A test file's session: the pages that `makePages(dir)` makes in a scratch
// folder, as {name: {file, data}}, and a headless Chromium that watches every
// page it opens. After the last test the browser quits and the folder goes.
export async function pageSession(makePages) {
  const programs = browserPrograms();
  const work = scratch();
  let browser;
  after(async () => {
    if (browser) await browser.quit();
    work.remove();
  });
  const pages = makePages(work.dir);
  browser = await startBrowser(programs, { width: 1280, height: 900 });
  await browser.addInitScript(WATCH);

  async function openFile(file) {
    await browser.browserLog();  // what an earlier page left
    await browser.open(pathToFileURL(file).href);
  }

  // Opens page `name`; returns the data it embeds.
  async function open(name) {
    await openFile(pages[name].file);
    return pages[name].data;
  }

  // Nothing went wrong since the page opened: no error, refused load, alert
  // or console message above info.
  async function assertClean() {
    assert.deepEqual(await browser.execute('return window.__watch'), { errors: [], alerts: [] });
    const log = (await browser.browserLog()).filter((entry) => entry.level !== 'INFO' && entry.level !== 'DEBUG');
    assert.deepEqual(log, []);
  }

  const embeddedText = () => browser.execute(`return document.getElementById('dirtally-data').textContent`);

  return {
    browser,
    work,
    pages,
    openFile,
    open,
    assertClean,
    async screenshot(name) {
      writeFileSync(path.join(artifacts, name), await browser.screenshot());
    },
    // What names made markup would show in the open page: images, bold
    // text, scripts, elements with event handlers, and its title.
    markup: () => browser.execute(`return { images: document.querySelectorAll('img').length,
      bold: document.querySelectorAll('b').length, scripts: document.scripts.length,
      withHandlers: [...document.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => a.name.startsWith('on'))).length,
      title: document.title }`),
    // The data the open page embeds, parsed.
    embedded: async () => JSON.parse(await embeddedText()),
    // Each page embeds its data whole, with no "<" left in the text.
    async assertEmbedsData() {
      for (const name of Object.keys(pages)) {
        const data = await open(name);
        const text = await embeddedText();
        assert.ok(!text.includes('<'), `${name}: a "<" in the embedded data`);
        assert.deepEqual(JSON.parse(text), data, name);
        await assertClean();
      }
    },
  };
}
