// A small WebDriver client: starts chromedriver and a headless Chromium, and
// speaks the W3C WebDriver HTTP interface with node's own fetch.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

// The first of `names` that is an executable file on PATH, or null.
export function findProgram(...names) {
  for (const name of names) {
    if (name.includes('/')) {
      if (isExecutable(name)) return name;
      continue;
    }
    for (const dir of (process.env.PATH || '').split(':')) {
      const candidate = path.join(dir || '.', name);
      if (isExecutable(candidate)) return candidate;
    }
  }
  return null;
}

function isExecutable(file) {
  try {
    accessSync(file, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// Chromium and chromedriver, from CHROMIUM / CHROMEDRIVER or PATH.
export function findBrowser() {
  const chromium = findProgram(...[process.env.CHROMIUM, 'chromium', 'chromium-browser'].filter(Boolean));
  const chromedriver = findProgram(...[process.env.CHROMEDRIVER, 'chromedriver'].filter(Boolean));
  return chromium && chromedriver ? { chromium, chromedriver } : null;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class WebDriverError extends Error {}

export class Browser {
  constructor(driver, base, session, profile) {
    this.driver = driver;
    this.base = base;
    this.session = session;
    this.profile = profile;
  }

  async command(method, route, body) {
    const response = await fetch(`${this.base}/session/${this.session}${route}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (!response.ok) throw new WebDriverError(`${method} ${route}: ${value.error}: ${value.message}`);
    return value;
  }

  open(url) {
    return this.command('POST', '/url', { url });
  }

  // Runs `script` (a function body) in the page with `args`; returns its result.
  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  // Like execute, but the script ends by calling its last argument.
  executeAsync(script, ...args) {
    return this.command('POST', '/execute/async', { script, args });
  }

  async find(selector) {
    const value = await this.command('POST', '/element', { using: 'css selector', value: selector });
    return Object.values(value)[0];
  }

  click(element) {
    return this.command('POST', `/element/${element}/click`, {});
  }

  // Moves the mouse to (x, y) in the viewport.
  async pointerMove(x, y) {
    await this.command('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) }] }],
    });
  }

  // Presses and releases a pointer of the given type at (x, y) in the viewport.
  async pressAt(id, pointerType, x, y) {
    await this.command('POST', '/actions', {
      actions: [{ type: 'pointer', id, parameters: { pointerType },
        actions: [
          { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) },
          { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
        ] }],
    });
  }

  // Clicks with the mouse at (x, y) in the viewport.
  async clickAt(x, y) {
    await this.pressAt('mouse', 'mouse', x, y);
  }

  // Taps with a finger at (x, y) in the viewport.
  async tapAt(x, y) {
    await this.pressAt('finger', 'touch', x, y);
  }

  // Sets the size of the browser window, in CSS pixels.
  setWindowSize(width, height) {
    return this.command('POST', '/window/rect', { width, height });
  }

  async pressKey(key) {
    await this.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
    });
  }

  // The page as a PNG image.
  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  // Console messages and uncaught errors the browser logged since the last call.
  browserLog() {
    return this.command('POST', '/se/log', { type: 'browser' });
  }

  // Sends a Chrome DevTools Protocol command.
  devtools(cmd, params = {}) {
    return this.command('POST', '/goog/cdp/execute', { cmd, params });
  }

  // Runs `source` in every document before the document's own scripts.
  addInitScript(source) {
    return this.devtools('Page.addScriptToEvaluateOnNewDocument', { source });
  }

  async quit() {
    try {
      await this.command('DELETE', '');
    } finally {
      this.driver.kill();
      rmSync(this.profile, { recursive: true, force: true });
    }
  }
}

// Starts chromedriver on a free port and opens a headless Chromium session
// with a fresh profile, `width` x `height` CSS pixels large.
export async function startBrowser({ chromium, chromedriver }, { width = 1280, height = 900 } = {}) {
  const port = await freePort();
  const driver = spawn(chromedriver, [`--port=${port}`], { stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  await waitForDriver(base, driver);
  const profile = mkdtempSync(path.join(tmpdir(), 'dirtally-chromium-'));
  const args = ['--headless=new', `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
    '--lang=en-US', '--disable-gpu', '--no-first-run', '--no-default-browser-check', '--disable-extensions',
    '--disable-dev-shm-usage', '--hide-scrollbars'];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid() === 0) args.push('--no-sandbox');
  const response = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ capabilities: { alwaysMatch: {
      browserName: 'chrome',
      'goog:chromeOptions': { binary: chromium, args },
      'goog:loggingPrefs': { browser: 'ALL' },
    } } }),
  });
  const { value } = await response.json();
  if (!response.ok) {
    driver.kill();
    rmSync(profile, { recursive: true, force: true });
    throw new WebDriverError(`new session: ${value.error}: ${value.message}`);
  }
  return new Browser(driver, base, value.sessionId, profile);
}

async function waitForDriver(base, driver) {
  let exited = false;
  driver.once('exit', () => { exited = true; });
  for (let i = 0; i < 200 && !exited; ++i) {
    try {
      const response = await fetch(`${base}/status`);
      if (response.ok && (await response.json()).value.ready) return;
    } catch {
      // Not listening yet.
    }
    await sleep(50);
  }
  driver.kill();
  throw new WebDriverError(exited ? 'chromedriver exited at start' : 'chromedriver did not start within 10 s');
}
