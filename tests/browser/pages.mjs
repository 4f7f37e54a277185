// Makes the pages the browser tests open, and the fixture trees behind them.
//
// Environment (set by ctest): DIRTALLY_BIN, the program; PAGE_TOOL, which
// wraps report data in the map or history data in the history page;
// ARTIFACTS, where pages and screenshots go.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { reportData, TREES } from './fixtures.mjs';

// Until the program writes HTML itself, tree pages are made from the report
// data worked out for each tree. Set to true once `--format html` exists: the
// tests then run the program on the fixture trees.
const PAGES_FROM_PROGRAM = true;

export const artifacts = path.resolve(process.env.ARTIFACTS || path.join(tmpdir(), 'dirtally-browser'));

// The fixture tree `name`, made under `parent`.
export function makeTree(name, parent) {
  const root = path.join(parent, name);
  mkdirSync(root, { recursive: true });
  for (const entry of TREES[name].files) {
    const full = path.join(root, entry);
    if (entry.endsWith('/')) {
      mkdirSync(full, { recursive: true });
    } else {
      mkdirSync(path.dirname(full), { recursive: true });
      writeFileSync(full, '');
    }
  }
  return root;
}

// A temporary directory for fixture trees, removed by the returned function.
export function scratch() {
  const dir = mkdtempSync(path.join(tmpdir(), 'dirtally-trees-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Writes page `kind` ('map' or 'history') for `data` as ARTIFACTS/<name>.html.
function toolPage(kind, name, data) {
  mkdirSync(artifacts, { recursive: true });
  const json = path.join(artifacts, `${name}.json`);
  writeFileSync(json, JSON.stringify(data));
  const file = path.join(artifacts, `${name}.html`);
  writeFileSync(file, execFileSync(path.resolve(requiredEnv('PAGE_TOOL')), [kind, json], { maxBuffer: 64 << 20 }));
  return file;
}

// The map for report data `data`, as ARTIFACTS/<name>.html.
export const dataPage = (name, data) => toolPage('map', name, data);

// The history page for history data `data`, as ARTIFACTS/<name>.html.
export const historyPage = (name, data) => toolPage('history', name, data);

// The page the program writes when run with `args` in `cwd`, as
// ARTIFACTS/<name>.html.
export function programPage(name, args, cwd) {
  const file = path.join(artifacts, `${name}.html`);
  const page = execFileSync(path.resolve(requiredEnv('DIRTALLY_BIN')), [...args, '--format', 'html'],
    { cwd, maxBuffer: 64 << 20 });
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(file, page);
  return file;
}

// The page for fixture tree `name` as ARTIFACTS/<name>.html, with the report
// data it should embed. The tree is made under `parent`.
export function treePage(name, parent) {
  const root = makeTree(name, parent);
  const data = reportData(TREES[name], name, realpathSync(root));
  if (!PAGES_FROM_PROGRAM) return { file: dataPage(name, data), data };
  return { file: programPage(name, [name, ...TREES[name].args], parent), data };
}

// The program's JSON report on fixture tree `name` under `parent`.
export function jsonReport(name, parent) {
  const out = execFileSync(path.resolve(requiredEnv('DIRTALLY_BIN')), [name, ...TREES[name].args, '--format', 'json'],
    { cwd: parent, maxBuffer: 64 << 20 });
  return JSON.parse(out);
}

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (ctest sets it)`);
  return value;
}
