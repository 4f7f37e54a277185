// The map's measures in a headless Chromium: the control that lists the
// run's measures, tiles, labels, facts, legend and tooltip re-sized to the
// JSON report's counts of the measure chosen, in both count modes, and the
// change view following the measure. The pages are the program's own, on
// trees whose files hold text, so lines and bytes order the directories
// differently from files. Screenshots go to ARTIFACTS.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { programPage } from './pages.mjs';
import { makeRepository } from './repository.mjs';
import { pageSession } from './session.mjs';

const SAME = 'rgb(206, 210, 214)';

// `lines` lines of `width` bytes each, the line feed included.
const text = (lines, width) => ('x'.repeat(width - 1) + '\n').repeat(lines);

// Files, lines and bytes by directory: src 4, 600, 13,000; data 2, 6,
// 40,100; docs 4, 240, 12,000; scripts 1, 30, 900.
const SIZED = {
  'src/main.c': text(200, 20), 'src/util.c': text(200, 20),
  'src/net/tls.rs': text(150, 20), 'src/net/http.c': text(50, 40),
  'data/big.json': text(5, 8000), 'data/small.json': text(1, 100),
  'docs/a.rst': text(60, 50), 'docs/b.rst': text(60, 50), 'docs/c.rst': text(60, 50), 'docs/d.rst': text(60, 50),
  'scripts/build.sh': text(30, 30),
};

// From the base to now no file comes or goes, but src/a.c grows (in lines
// and bytes) and data/big.json shrinks in bytes, keeping its lines.
const BASE = {
  'src/a.c': text(10, 10), 'src/b.c': text(10, 10), 'data/big.json': text(4, 10000), 'docs/guide.rst': text(100, 40),
};
const NOW = { ...BASE, 'src/a.c': text(100, 50), 'data/big.json': text(4, 250) };

const RUNS = {
  lines: ['sized', '--lines', '--bytes'],
  direct: ['sized', '--lines', '--bytes', '--count-mode', 'direct'],
  bytes: ['sized', '--bytes'],
  files: ['sized'],
};

function writeTree(root, files) {
  for (const [file, content] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    writeFileSync(path.join(root, file), content);
  }
}

const session = await pageSession((dir) => {
  writeTree(path.join(dir, 'sized'), SIZED);
  return Object.fromEntries(Object.entries(RUNS).map(([name, args]) =>
    [name, { file: programPage(`measures-${name}`, args, dir), data: null }]));
});
const { browser, work, pages, openFile, assertClean, screenshot } = session;

// The program's JSON report with `args`, run in the scratch folder.
function jsonReport(args) {
  const out = execFileSync(path.resolve(process.env.DIRTALLY_BIN), [...args, '--format', 'json'],
    { cwd: work.dir, maxBuffer: 64 << 20 });
  return JSON.parse(out);
}

const open = (name) => openFile(pages[name].file);
const numbers = new Intl.NumberFormat('en-US');
const languagesKey = (measure) => (measure === 'files' ? 'language_counts' : `language_${measure}`);

// --- In the page ---------------------------------------------------------------

function control() {
  return browser.execute(`const box = document.getElementById('measures');
    const select = document.getElementById('measure');
    return { shown: !box.hidden && getComputedStyle(box).display !== 'none',
             label: select.labels.length ? select.labels[0].textContent : null,
             options: [...select.options].map((option) => [option.value, option.textContent]),
             value: select.value }`);
}

// Picks the option for `measure` as a click on it does.
async function choose(measure) {
  const option = await browser.execute(`return [...document.getElementById('measure').options]
    .find((option) => option.value === arguments[0])`, measure);
  await browser.click(Object.values(option)[0]);
  assert.equal((await control()).value, measure);
}

// Every drawn directory: its label's count, fill and box, by path.
async function tiles() {
  const drawn = await browser.execute(`return [...document.querySelectorAll('[data-path]')].map((tile) => {
    const box = tile.getBoundingClientRect();
    return { path: tile.getAttribute('data-path'), label: tile.querySelector('.label .count')?.textContent,
             colour: getComputedStyle(tile).backgroundColor, w: box.width, h: box.height, x: box.x, y: box.y };
  })`);
  return Object.fromEntries(drawn.map((tile) => [tile.path, tile]));
}

function page() {
  return browser.execute(`return {
    area: [...document.querySelectorAll('#facts dt')].find((dt) => dt.textContent === 'Area').nextElementSibling.textContent,
    legend: [...document.querySelectorAll('#legend li')].map((li) =>
      [li.querySelector('.name').textContent, li.querySelector('.share').textContent,
       li.querySelector('.delta')?.textContent ?? null]),
    note: document.querySelector('.scale-note')?.textContent ?? null }`);
}

// The tooltip's facts, pointing at the tile's label strip, above any children.
async function tipFacts(tile) {
  await browser.pointerMove(tile.x + tile.w / 2, tile.y + 6);
  return browser.execute(`return [...document.querySelectorAll('#tip .fact')].map((fact) => fact.textContent)`);
}

const area = (tile) => tile.w * tile.h;
const channels = (colour) => colour.match(/\d+/g).map(Number);

// A directory's whole subtree's count of `measure` from a report whose nodes
// hold their own counts.
const subtreeOf = (node, measure) => node.children.reduce((sum, child) => sum + subtreeOf(child, measure), node[measure]);

function* nodes(node) {
  yield node;
  for (const child of node.children) yield* nodes(child);
}

// The root's children's shares of the map against `size` of their nodes.
// The roots have no files of their own, so the children fill the map; in
// the change view each takes its larger count.
async function assertShares(report, size) {
  const drawn = await tiles();
  const whole = report.tree.children.reduce((sum, child) => sum + size(child), 0);
  for (const child of report.tree.children) {
    const share = area(drawn[child.path]) / area(drawn[report.tree.path]);
    const expected = size(child) / whole;
    assert.ok(Math.abs(share - expected) < 0.005 + 0.01 * expected,
      `${child.name}: ${share.toFixed(4)} of the map, expected ${expected.toFixed(4)}`);
  }
  return drawn;
}

// --- Tests -------------------------------------------------------------------------

test('the control lists the run\'s measures in report order, opens on lines, and hides with files alone', async () => {
  const cases = [
    ['lines', { shown: true, label: 'Size by', value: 'lines',
      options: [['files', 'Files'], ['lines', 'Lines'], ['bytes', 'Bytes']] }],
    ['bytes', { shown: true, label: 'Size by', value: 'files', options: [['files', 'Files'], ['bytes', 'Bytes']] }],
    ['files', { shown: false, label: 'Size by', value: '', options: [] }],
  ];
  for (const [name, expected] of cases) {
    await open(name);
    assert.deepEqual(await control(), expected, name);
    await assertClean();
  }
});

test('the page\'s counts per language and subtree are the JSON report\'s, in every measure', async () => {
  for (const name of ['lines', 'direct']) {
    await open(name);
    const embedded = await session.embedded();
    const report = jsonReport([...RUNS[name], '--by-language']);
    const measures = ['files', 'lines', 'bytes'];
    const want = [...nodes(report.tree)];
    const got = [...nodes(embedded.tree)];
    assert.equal(got.length, want.length);
    got.forEach((node, i) => {
      const languages = Object.keys(want[i].language_counts);
      const expected = Object.fromEntries(languages.map((language) =>
        [language, measures.map((measure) => want[i][languagesKey(measure)][language])]));
      assert.deepEqual(node.languages, expected, node.path);
      if (name === 'direct') {
        assert.deepEqual(node.subtree, measures.map((measure) => subtreeOf(want[i], measure)), node.path);
      }
    });
  }
  await assertClean();
});

test('switching the measure re-sizes tiles, labels, facts, legend and tooltip to the JSON report\'s counts', async () => {
  await open('lines');
  const report = jsonReport(RUNS.lines);
  const src = `${report.path}/src`;
  await assertShares(report, (node) => node.lines);
  await screenshot('measures-by-lines.png');

  // From the keyboard: the control takes the focus, the arrow the next measure.
  await browser.execute(`document.getElementById('measure').focus()`);
  await browser.pressKey('\uE015');  // ArrowDown: bytes
  assert.equal((await control()).value, 'bytes');
  for (const measure of ['bytes', 'files', 'lines']) {
    if (measure !== 'bytes') await choose(measure);
    const drawn = await assertShares(report, (node) => node[measure]);
    // Tiles too small for a count leave it out.
    const labelled = report.tree.children.filter((child) => drawn[child.path].label != null);
    assert.ok(labelled.length >= 2, `${labelled.length} labels by ${measure}`);
    for (const child of labelled) {
      assert.equal(drawn[child.path].label, numbers.format(child[measure]), `${child.name} by ${measure}`);
    }
    const total = report[`total_${measure}`];
    const legend = Object.entries(report[languagesKey(measure)]).sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1))
      .map(([language, n]) => [language, `${((100 * n) / total).toFixed(1)}%`, null]);
    assert.deepEqual(await page(), { area: `${measure} in each subtree`, legend, note: null }, measure);
    const node = report.tree.children.find((child) => child.path === src);
    const others = ['files', 'lines', 'bytes'].filter((other) => other !== measure);
    assert.deepEqual(await tipFacts(drawn[src]),
      [measure, ...others].map((key) => `${numbers.format(node[key])} ${key}`), measure);
    if (measure === 'bytes') await screenshot('measures-by-bytes.png');
  }
  await assertClean();
});

test('with direct counts, tiles take the subtree\'s count of the measure chosen', async () => {
  await open('direct');
  const report = jsonReport(RUNS.direct);
  await assertShares(report, (node) => subtreeOf(node, 'lines'));
  await choose('bytes');
  const drawn = await assertShares(report, (node) => subtreeOf(node, 'bytes'));
  assert.deepEqual(await tipFacts(drawn[`${report.path}/src`]), ['8,000 bytes in this directory',
    '2 files in this directory', '400 lines in this directory', '13,000 bytes in its subtree']);
  await assertClean();
});

test('the change view follows the measure: areas by the larger count, colours by its change', async () => {
  const { root } = makeRepository(work.dir, 'changed', [{ files: Object.keys(BASE), contents: BASE },
    { files: Object.keys(NOW), contents: NOW }]);
  const args = ['changed', '--lines', '--bytes', '--compare', 'HEAD~1'];
  await openFile(programPage('measures-changed', args, work.dir));
  const report = jsonReport(args);
  const at = (name) => `${realpathSync(root)}/${name}`;
  const base = report.base_rev.slice(0, 12);
  const button = await browser.execute(`return [...document.querySelectorAll('#views button')]
    .find((b) => b.textContent === arguments[0])`, `Change since ${base}`);
  await browser.click(Object.values(button)[0]);

  // Lines: src grew tenfold in a.c, data kept its lines.
  let drawn = await assertShares(report, (node) => Math.max(node.lines, node.base_lines));
  assert.equal(drawn[at('data')].colour, SAME);
  assert.ok(channels(drawn[at('src')].colour)[2] > channels(drawn[at('src')].colour)[0], 'src grew in lines');

  await choose('bytes');
  drawn = await assertShares(report, (node) => Math.max(node.bytes, node.base_bytes));
  const [dr, , db] = channels(drawn[at('data')].colour);
  const [sr, , sb] = channels(drawn[at('src')].colour);
  assert.ok(dr > db && sb > sr, `data ${drawn[at('data')].colour} shrank, src ${drawn[at('src')].colour} grew`);
  assert.equal(drawn[at('docs')].colour, SAME);
  assert.deepEqual(['src', 'data', 'docs'].map((name) => drawn[at(name)].label), ['+4,900', '-39,000', '\u00b10']);
  assert.deepEqual(await tipFacts(drawn[at('data')]), ['1,000 bytes, -39,000', '1 files, \u00b10', '4 lines, \u00b10']);
  const shown = await page();
  assert.deepEqual(shown.legend, [['c', '5,100', '+4,900'], ['restructuredtext', '4,000', '\u00b10'],
    ['json', '1,000', '-39,000']]);
  assert.equal(shown.area, `larger of bytes now and at ${base}`);
  assert.ok(shown.note.startsWith('Colour: the change in each subtree\'s bytes.'), shown.note);
  await screenshot('measures-change-by-bytes.png');

  // The key C is the control's own while it has the focus.
  await browser.execute(`document.getElementById('measure').focus()`);
  await browser.pressKey('c');
  assert.equal((await page()).area, `larger of bytes now and at ${base}`);

  // Files: none came or went.
  await choose('files');
  drawn = await assertShares(report, (node) => Math.max(node.files, node.base_files));
  for (const name of ['src', 'data', 'docs']) assert.equal(drawn[at(name)].colour, SAME, name);
  await assertClean();
});
