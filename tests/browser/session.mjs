// What the page tests share: a browser session that keeps every error,
// refused load and alert a page causes, and screenshots for a look by eye.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { artifacts } from './pages.mjs';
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

// A headless Chromium that watches every page it opens.
export async function watchedBrowser(programs) {
  const browser = await startBrowser(programs, { width: 1280, height: 900 });
  await browser.addInitScript(WATCH);
  return browser;
}

export async function openFile(browser, file) {
  await browser.browserLog();  // what an earlier page left
  await browser.open(pathToFileURL(file).href);
}

// Nothing went wrong since the page opened: no error, refused load, alert or
// console message above info.
export async function assertClean(browser) {
  assert.deepEqual(await browser.execute('return window.__watch'), { errors: [], alerts: [] });
  const log = (await browser.browserLog()).filter((entry) => entry.level !== 'INFO' && entry.level !== 'DEBUG');
  assert.deepEqual(log, []);
}

export async function screenshot(browser, name) {
  writeFileSync(path.join(artifacts, name), await browser.screenshot());
}
