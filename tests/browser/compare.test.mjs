// The map of a report compared with an older commit, in a headless Chromium:
// the switch to the change view (button and key), tiles sized by the larger
// count, colours by change, the change in the tooltip and the legend; and
// the program's own compared page. Screenshots go to ARTIFACTS.
import assert from 'node:assert/strict';
import { realpathSync } from 'node:fs';
import { test } from 'node:test';

import { BASE_REV, LINES, SIDES, compareData } from './compare_fixtures.mjs';
import { reportData } from './fixtures.mjs';
import { dataPage, programPage } from './pages.mjs';
import { makeRepository } from './repository.mjs';
import { pageSession } from './session.mjs';

const ROOT = '/home/dev/project';
const SAME = 'rgb(206, 210, 214)';
const ALL_NEW = 'rgb(33, 102, 172)';
const ALL_GONE = 'rgb(178, 24, 43)';

const session = await pageSession(() => {
  const made = {
    compared: compareData(SIDES.now, SIDES.base, 'project', ROOT),
    'compared-lines': LINES,
    uncompared: reportData(SIDES.now, 'project', ROOT),
  };
  return Object.fromEntries(Object.entries(made).map(([name, data]) => [name, { file: dataPage(name, data), data }]));
});
const { browser, work, open, openFile, assertClean, screenshot } = session;

// --- In the page ---------------------------------------------------------------

// Every drawn directory: its label, fill and box, by path.
async function tiles() {
  const drawn = await browser.execute(`return [...document.querySelectorAll('[data-path]')].map((tile) => {
    const box = tile.getBoundingClientRect();
    const style = getComputedStyle(tile);
    return { path: tile.getAttribute('data-path'), label: tile.querySelector('.label .count')?.textContent,
             colour: style.backgroundColor, image: style.backgroundImage,
             x: box.x, y: box.y, w: box.width, h: box.height };
  })`);
  return Object.fromEntries(drawn.map((tile) => [tile.path, tile]));
}

function tooltip() {
  return browser.execute(`const tip = document.getElementById('tip');
    return { where: tip.querySelector('.where')?.textContent,
             facts: [...tip.querySelectorAll('.fact')].map((fact) => fact.textContent),
             rows: [...tip.querySelectorAll('.langs tr')].map((row) => [...row.cells].map((cell) => cell.textContent)) }`);
}

async function hover(tile) {
  await browser.pointerMove(tile.x + tile.w / 2, tile.y + tile.h / 2);
  return tooltip();
}

function switchState() {
  return browser.execute(`const box = document.getElementById('views');
    return { shown: !box.hidden && getComputedStyle(box).display !== 'none',
             buttons: [...box.querySelectorAll('button')].map((b) => [b.textContent, b.getAttribute('aria-pressed')]),
             legend: document.querySelector('#legend h2').textContent }`);
}

async function pressButton(text) {
  const button = await browser.execute(`return [...document.querySelectorAll('#views button')]
    .find((b) => b.textContent === arguments[0])`, text);
  await browser.click(Object.values(button)[0]);
}

const changeView = () => pressButton(`Change since ${BASE_REV.slice(0, 12)}`);

function legend() {
  return browser.execute(`return [...document.querySelectorAll('#legend li')].map((li) =>
    [li.querySelector('.name').textContent, li.querySelector('.share').textContent, li.querySelector('.delta').textContent])`);
}

const area = (tile) => tile.w * tile.h;
const channels = (colour) => colour.match(/\d+/g).map(Number);

// --- Tests -------------------------------------------------------------------------

test('a compared report opens on the languages, with a switch to the change', async () => {
  await open('compared');
  assert.deepEqual(await switchState(), {
    shown: true, legend: 'Languages',
    buttons: [['Languages', 'true'], ['Change since 0123456789ab', 'false']],
  });
  const drawn = await tiles();
  assert.ok(!drawn[`${ROOT}/legacy`], 'a directory that is gone takes no area in the languages view');
  assert.ok(drawn[`${ROOT}/tools`]);
  const facts = await browser.execute(`return [...document.querySelectorAll('#facts dt')]
    .map((dt) => [dt.textContent, dt.nextElementSibling.textContent])`);
  assert.deepEqual(facts, [['Languages', 'all'], ['Files', '13 (-2)'], ['Directories with files', '5 (-1)'],
    ['Counts', 'whole subtrees'], ['Compared with', '0123456789ab'], ['Area', 'files in each subtree']]);
  assert.deepEqual(await legend(), [
    ['c', '46.2%', '-3'], ['python', '23.1%', '+2'], ['rust', '15.4%', '+2'], ['restructuredtext', '7.7%', '-3'],
    ['shell', '7.7%', '\u00b10'],
  ]);
  await screenshot('compare-languages.png');
  await assertClean();
});

test('the change view sizes tiles by the larger count, so a directory that is gone keeps one', async () => {
  await open('compared');
  await changeView();
  assert.deepEqual((await switchState()).buttons, [['Languages', 'false'], ['Change since 0123456789ab', 'true']]);
  const drawn = await tiles();
  for (const gone of ['legacy', 'legacy/compat']) assert.ok(drawn[`${ROOT}/${gone}`], `${gone} has a tile`);
  // Siblings share their parent's box by the larger of their counts:
  // src 8 (now), docs 4 (base), legacy 5 (base), scripts 2, tools 2 (now).
  const larger = { src: 8, docs: 4, legacy: 5, scripts: 2, tools: 2 };
  for (const [name, n] of Object.entries(larger)) {
    const ratio = area(drawn[`${ROOT}/${name}`]) / area(drawn[`${ROOT}/src`]);
    assert.ok(Math.abs(ratio / (n / 8) - 1) < 0.03, `${name}: ${ratio} of src, expected ${n / 8}`);
  }
  const header = await browser.execute(`return [...document.querySelectorAll('#facts dt')]
    .find((dt) => dt.textContent === 'Area').nextElementSibling.textContent`);
  assert.equal(header, 'larger of files now and at 0123456789ab');
  await assertClean();
});

test('tiles are coloured by change: grown and shrunk apart, unchanged in grey', async () => {
  await open('compared');
  await changeView();
  const drawn = await tiles();
  const colour = (name) => drawn[`${ROOT}/${name}`].colour;
  assert.equal(colour('tools'), ALL_NEW);
  assert.equal(colour('legacy/compat'), ALL_GONE);
  assert.equal(colour('scripts'), SAME);
  const [nr, , nb] = channels(colour('src/net'));  // 6 from 2
  const [dr, , db] = channels(colour('docs'));     // 1 from 4
  assert.ok(nb > nr && dr > db, `grown ${colour('src/net')}, shrunk ${colour('docs')}`);
  // Less change, paler: src/net grew by two thirds, src as a whole by half.
  const distance = (a) => Math.hypot(...channels(a).map((c, i) => c - channels(SAME)[i]));
  assert.ok(distance(colour('src/net')) < distance(ALL_NEW));
  assert.ok(drawn[`${ROOT}/src`].image.includes('gradient'), 'a tile with children drawn over it has a veil');
  assert.deepEqual(['docs', 'tools', 'scripts'].map((name) => drawn[`${ROOT}/${name}`].label), ['-3', '+2', '\u00b10']);
  await screenshot('compare-change.png');
  await assertClean();
});

test('the tooltip gives each count with its change', async () => {
  await open('compared');
  await changeView();
  const drawn = await tiles();
  assert.deepEqual(await hover(drawn[`${ROOT}/docs`]), {
    where: `${ROOT}/docs`, facts: ['1 files, -3'], rows: [['restructuredtext', '1', '100.0%']],
  });
  assert.deepEqual(await hover(drawn[`${ROOT}/legacy/compat`]), {
    where: `${ROOT}/legacy/compat`, facts: ['0 files, -2'], rows: [],
  });
  assert.deepEqual(await hover(drawn[`${ROOT}/tools`]), {
    where: `${ROOT}/tools`, facts: ['2 files, +2'], rows: [['python', '2', '100.0%']],
  });
  await screenshot('compare-tooltip.png');
  // Back in the languages view, the tooltip is the plain one.
  await pressButton('Languages');
  assert.deepEqual((await hover((await tiles())[`${ROOT}/docs`])).facts, ['1 files']);
  await assertClean();
});

test('the key C switches the views, keeping the focus on its directory; the legend names the base', async () => {
  await open('compared');
  await browser.pressKey('\uE004');  // Tab: the first button
  await browser.pressKey('\uE004');  // the second
  await browser.pressKey('\uE004');  // the root's tile
  await browser.pressKey('\uE004');  // the largest directory: src
  const focused = () => browser.execute(`return document.activeElement.getAttribute('data-path')`);
  assert.equal(await focused(), `${ROOT}/src`);
  await browser.pressKey('c');
  assert.equal((await switchState()).legend, 'Change since 0123456789ab');
  assert.equal(await focused(), `${ROOT}/src`);
  assert.deepEqual((await tooltip()).facts, ['8 files, +4'], 'keyboard focus shows the tooltip');
  const key = await browser.execute(`return { shown: !document.getElementById('change-key').hidden,
    words: [...document.querySelectorAll('.scale-ends span')].map((s) => s.textContent),
    bar: getComputedStyle(document.querySelector('.scale-bar')).backgroundImage.includes('gradient') }`);
  assert.deepEqual(key, { shown: true, words: ['gone', 'halved', 'same', 'doubled', 'new'], bar: true });
  assert.deepEqual(await legend(), [
    ['c', '6', '-3'], ['python', '3', '+2'], ['rust', '2', '+2'], ['restructuredtext', '1', '-3'], ['shell', '1', '\u00b10'],
  ]);
  await browser.pressKey('C');
  assert.deepEqual(await switchState(), {
    shown: true, legend: 'Languages', buttons: [['Languages', 'true'], ['Change since 0123456789ab', 'false']],
  });
  assert.equal(await browser.execute(`return document.getElementById('change-key').hidden`), true);
  await assertClean();
});

test('zoomed into a directory that is gone, the languages view says there is nothing now', async () => {
  await open('compared');
  await changeView();
  const legacy = (await tiles())[`${ROOT}/legacy`];
  await browser.clickAt(legacy.x + 6, legacy.y + 6);
  const inside = await tiles();
  assert.deepEqual(Object.keys(inside).sort(), [`${ROOT}/legacy`, `${ROOT}/legacy/compat`]);
  await pressButton('Languages');
  const page = await browser.execute(`return { message: document.querySelector('#map .message')?.textContent,
    tiles: document.querySelectorAll('[data-path]').length,
    crumbs: [...document.querySelectorAll('#crumbs > :not(.sep)')].map((c) => c.textContent) }`);
  assert.deepEqual(page, { message: 'No matching files here now.', tiles: 0, crumbs: ['project', 'legacy'] });
  await assertClean();
});

test('counted lines and own files: the change of each count, and areas by the larger subtree', async () => {
  const data = await open('compared-lines');
  await changeView();
  const drawn = await tiles();
  const share = (name) => area(drawn[`${data.path}/${name}`]) / area(drawn[`${data.path}/core`]);
  assert.ok(Math.abs(share('new') - 300 / 700) < 0.02, `new: ${share('new')}`);
  assert.ok(Math.abs(share('old') - 400 / 700) < 0.02, `old: ${share('old')}`);
  assert.deepEqual(await hover(drawn[`${data.path}/core`]), {
    where: `${data.path}/core`,
    facts: ['700 lines in this directory, +200', '3 files in this directory, +1', '700 lines in its subtree, +200'],
    rows: [['c', '700', '100.0%']],
  });
  assert.deepEqual((await hover(drawn[`${data.path}/old`])).facts,
    ['0 lines in this directory, -400', '0 files in this directory, -2', '0 lines in its subtree, -400']);
  const facts = await browser.execute(`return [...document.querySelectorAll('#facts dt')]
    .map((dt) => [dt.textContent, dt.nextElementSibling.textContent])`);
  assert.deepEqual(facts.slice(1, 4), [['Files', '5 (+1)'], ['Lines', '1,000 (+100)'], ['Directories with files', '2 (\u00b10)']]);
  await screenshot('compare-lines.png');
  await assertClean();
});

test('without a base the page has no switch, and the key does nothing', async () => {
  await open('uncompared');
  const before = await tiles();
  await browser.pressKey('c');
  assert.deepEqual(await tiles(), before);
  assert.deepEqual(await switchState(), { shown: false, buttons: [], legend: 'Languages' });
  assert.equal(await browser.execute(`return document.querySelectorAll('#legend .delta').length`), 0);
  await assertClean();
});

test('the program\'s compared page embeds the same data and draws the directory that is gone', async () => {
  const { root, ids } = makeRepository(work.dir, 'project', [SIDES.base, SIDES.now]);
  const base = ids[0];
  await openFile(programPage('compared-program', ['project', '--compare', 'HEAD~1'], work.dir));
  assert.deepEqual(await session.embedded(), { ...compareData(SIDES.now, SIDES.base, 'project', realpathSync(root)), base_rev: base });
  await pressButton(`Change since ${base.slice(0, 12)}`);
  assert.ok((await tiles())[`${realpathSync(root)}/legacy`], 'legacy has a tile');
  await assertClean();
});
