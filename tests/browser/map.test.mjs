// The HTML report's map in a headless Chromium: what it draws, its tooltip,
// zoom, keyboard, legend, print view, and that hostile names stay text.
// Screenshots go to ARTIFACTS for a look by eye.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { REPORTS, TREES } from './fixtures.mjs';
import { dataPage, treePage } from './pages.mjs';
import { pageSession } from './session.mjs';

const session = await pageSession((dir) => {
  const pages = {};
  for (const name of Object.keys(TREES)) pages[name] = treePage(name, dir);
  for (const [name, data] of Object.entries(REPORTS)) pages[name] = { file: dataPage(name, data), data };
  return pages;
});
const { browser, pages, open, openFile, assertClean, screenshot } = session;

// --- In the page ---------------------------------------------------------------

// Every drawn directory: its path, label and box.
function tiles() {
  return browser.execute(`return [...document.querySelectorAll('[data-path]')].map((tile) => {
    const box = tile.getBoundingClientRect();
    const name = tile.querySelector('.label .name');
    return { path: tile.getAttribute('data-path'), name: name && name.textContent,
             x: box.x, y: box.y, w: box.width, h: box.height };
  })`);
}

async function tile(dirPath) {
  const found = (await tiles()).find((t) => t.path === dirPath);
  assert.ok(found, `no tile for ${dirPath}`);
  return found;
}

// The breadcrumb's names, and which of them are buttons.
function crumbs() {
  return browser.execute(`return [...document.querySelectorAll('#crumbs > :not(.sep)')]
    .map((crumb) => (crumb.tagName === 'BUTTON' ? '[' + crumb.textContent + ']' : crumb.textContent))`);
}

function tooltip() {
  return browser.execute(`const tip = document.getElementById('tip');
    return { shown: !tip.hidden && getComputedStyle(tip).display !== 'none',
             where: tip.querySelector('.where')?.textContent,
             facts: [...tip.querySelectorAll('.fact')].map((fact) => fact.textContent),
             rows: [...tip.querySelectorAll('.langs tr')].map((row) => [...row.cells].map((cell) => cell.textContent)) }`);
}

const activePath = () => browser.execute(`return document.activeElement.getAttribute('data-path')`);

// --- From the data ---------------------------------------------------------------

function findNode(node, dirPath) {
  if (node.path === dirPath) return node;
  for (const child of node.children) {
    const found = findNode(child, dirPath);
    if (found) return found;
  }
  return null;
}

// A tile's area: the subtree count, which tree counts give as the files.
const areaOf = (node) => node.subtree ?? node.files;

// The directories a view of `node` draws: those with files, three levels down.
function shownPaths(node, levels = 3) {
  if (!areaOf(node)) return [];
  const below = levels ? node.children.flatMap((child) => shownPaths(child, levels - 1)) : [];
  return [node.path, ...below];
}

const sorted = (list) => [...list].sort();

// --- Tests -------------------------------------------------------------------------

test('the first view draws every directory with files down to three levels below the root', async () => {
  const data = await open('project');
  const drawn = await tiles();
  assert.deepEqual(sorted(drawn.map((t) => t.path)), sorted(shownPaths(data.tree)));
  assert.equal(drawn[0].path, data.tree.path, 'the root is drawn first, under the others');
  assert.ok(!drawn.some((t) => t.path.endsWith('/gen')), 'the fourth level waits for a zoom');
  const names = Object.fromEntries(drawn.map((t) => [t.path, t.name]));
  assert.equal(names[`${data.path}/src`], 'src');
  assert.equal(names[`${data.path}/src/net/proto`], 'proto');
  await screenshot('map.png');
  await assertClean();
});

test('without paths below the root, tiles get theirs from the names', async () => {
  const data = pages.project.data;
  const strip = (node, depth) => {
    const { path: dirPath, ...rest } = node;
    return { ...(depth ? rest : node), children: node.children.map((child) => strip(child, depth + 1)) };
  };
  await openFile(dataPage('pathless', { ...data, tree: strip(data.tree, 0) }));
  const src = await tile(`${data.path}/src`);
  await browser.clickAt(src.x + 6, src.y + 6);
  const net = await tile(`${data.path}/src/net`);
  await browser.pointerMove(net.x + net.w / 2, net.y + 6);
  assert.equal((await tooltip()).where, `${data.path}/src/net`);
  assert.deepEqual(sorted((await tiles()).map((t) => t.path)), sorted(shownPaths(findNode(data.tree, `${data.path}/src`))));
  await assertClean();
});

test('tile areas follow the subtree counts', async () => {
  const data = await open('project');
  const drawn = Object.fromEntries((await tiles()).map((t) => [t.path, t]));
  const area = (dirPath) => drawn[dirPath].w * drawn[dirPath].h;
  const rootArea = area(data.tree.path);
  for (const child of data.tree.children) {
    const share = area(child.path) / rootArea;
    const expected = areaOf(child) / areaOf(data.tree);
    assert.ok(Math.abs(share - expected) < 0.005 + 0.01 * expected,
      `${child.name}: ${share.toFixed(4)} of the map, expected ${expected.toFixed(4)}`);
  }
  // Siblings below the first level share their parent's inner box in proportion.
  for (const parent of data.tree.children) {
    const [first, ...rest] = parent.children;
    for (const other of rest) {
      const ratio = area(other.path) / area(first.path);
      const expected = areaOf(other) / areaOf(first);
      assert.ok(Math.abs(ratio / expected - 1) < 0.03, `${other.path} against ${first.path}: ${ratio} for ${expected}`);
    }
  }
  await assertClean();
});

test('the embedded data is the report, with no "<" left in it', () => session.assertEmbedsData());

test('a click zooms into a directory and the breadcrumb leads back', async () => {
  const data = await open('project');
  const src = findNode(data.tree, `${data.path}/src`);
  const box = await tile(src.path);
  await browser.clickAt(box.x + 6, box.y + 6);
  assert.deepEqual(await crumbs(), ['[project]', 'src']);
  const zoomed = await tiles();
  assert.deepEqual(sorted(zoomed.map((t) => t.path)), sorted(shownPaths(src)));
  assert.equal(zoomed[0].path, src.path);
  await screenshot('map-zoomed.png');

  // A directory without subdirectories is as far as zoom goes.
  const leaf = await tile(`${data.path}/src/gui/widgets`);
  await browser.clickAt(leaf.x + leaf.w / 2, leaf.y + leaf.h / 2);
  assert.deepEqual(await crumbs(), ['[project]', 'src']);

  const up = await browser.execute(`return document.querySelector('#crumbs button')`);
  await browser.click(Object.values(up)[0]);
  assert.deepEqual(await crumbs(), ['project']);
  assert.deepEqual(sorted((await tiles()).map((t) => t.path)), sorted(shownPaths(data.tree)));
  await assertClean();
});

test('hovering shows the path, the counts and the languages with their shares', async () => {
  const data = await open('project');
  const docs = await tile(`${data.path}/docs`);
  await browser.pointerMove(docs.x + docs.w / 2, docs.y + docs.h / 2);
  assert.deepEqual(await tooltip(), {
    shown: true, where: `${data.path}/docs`, facts: ['3 files'],
    rows: [['restructuredtext', '2', '66.7%'], ['diff', '1', '33.3%']],
  });
  await screenshot('map-tooltip.png');

  // Over a tile's label strip, the tooltip is that directory's.
  const src = await tile(`${data.path}/src`);
  await browser.pointerMove(src.x + src.w / 2, src.y + 6);
  assert.deepEqual(await tooltip(), {
    shown: true, where: `${data.path}/src`, facts: ['17 files'],
    rows: [['c', '5', '29.4%'], ['javascript', '5', '29.4%'], ['rust', '5', '29.4%'],
      ['css', '1', '5.9%'], ['protocol buffer', '1', '5.9%']],
  });

  await browser.pointerMove(2, 2);
  assert.equal((await tooltip()).shown, false, 'the tooltip goes when the pointer leaves the map');
  await assertClean();
});

test('a tap shows the tooltip, and a second tap on the same tile zooms', async () => {
  const data = await open('project');
  const tests = await tile(`${data.path}/tests`);
  await browser.tapAt(tests.x + 6, tests.y + 6);
  assert.equal((await tooltip()).where, `${data.path}/tests`);
  assert.deepEqual(await crumbs(), ['project']);
  await browser.tapAt(tests.x + 6, tests.y + 6);
  assert.deepEqual(await crumbs(), ['[project]', 'tests']);
  await assertClean();
});

test('keyboard: Tab reaches the tiles, Enter zooms, Escape and Backspace go back up', async () => {
  const data = await open('project');
  const src = `${data.path}/src`;
  await browser.pressKey('\uE004');  // Tab: the root's tile
  assert.equal(await activePath(), data.tree.path);
  await browser.pressKey('\uE004');  // Tab: the largest directory
  assert.equal(await activePath(), src);
  assert.equal((await tooltip()).where, src, 'keyboard focus shows the tooltip');

  for (const back of ['\uE00C', '\uE003']) {  // Escape, Backspace
    await browser.pressKey('\uE007');  // Enter
    assert.deepEqual(await crumbs(), ['[project]', 'src']);
    assert.equal(await activePath(), src, 'the zoomed directory has the focus');
    await browser.pressKey(back);
    assert.deepEqual(await crumbs(), ['project']);
    assert.equal(await activePath(), src, 'going up, the directory left keeps the focus');
  }
  await assertClean();
});

test('the header and the legend give the run and its languages, largest first', async () => {
  const data = await open('project');
  const page = await browser.execute(`return {
    title: document.title,
    heading: document.getElementById('title').textContent,
    path: document.getElementById('path').textContent,
    facts: [...document.querySelectorAll('#facts dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]),
    legend: [...document.querySelectorAll('#legend li')].map((li) =>
      [li.querySelector('.name').textContent, li.querySelector('.share').textContent,
       getComputedStyle(li.querySelector('.swatch')).backgroundColor]) }`);
  assert.deepEqual(page, {
    title: 'project \u2014 dirtally',
    heading: 'project',
    path: data.path,
    facts: [['Languages', 'all'], ['Files', '32'], ['Directories with files', '13'], ['Counts', 'whole subtrees'],
      ['Area', 'files in each subtree']],
    legend: [
      ['c', '25.0%', 'rgb(85, 85, 85)'], ['javascript', '15.6%', 'rgb(241, 224, 90)'],
      ['rust', '15.6%', 'rgb(222, 165, 132)'], ['python', '12.5%', 'rgb(53, 114, 165)'],
      ['restructuredtext', '9.4%', 'rgb(20, 20, 20)'], ['json', '6.3%', 'rgb(41, 41, 41)'],
      ['shell', '6.3%', 'rgb(137, 224, 81)'], ['css', '3.1%', 'rgb(102, 51, 153)'],
      ['diff', '3.1%', 'rgb(207, 207, 207)'], ['protocol buffer', '3.1%', 'rgb(207, 207, 207)'],
    ],
  });
  await assertClean();
});

test('names that are markup show as text and inject nothing', async () => {
  const data = await open('hostile');
  const lt = `${data.path}/<`;
  const inner = `${lt}/script><img src=x onerror=alert(1)>`;
  const img = `${data.path}/<img src=x onerror=alert(1)>`;
  const quoted = `${data.path}/"quoted" & 'single' &amp; <b>`;
  const drawn = await tiles();
  assert.deepEqual(sorted(drawn.map((t) => t.path)), sorted([data.tree.path, lt, inner, img, quoted, `${data.path}/plain`]));
  const names = Object.fromEntries(drawn.map((t) => [t.path, t.name]));
  assert.equal(names[img], '<img src=x onerror=alert(1)>');
  assert.equal(names[quoted], '"quoted" & \'single\' &amp; <b>');

  const box = await tile(inner);
  await browser.pointerMove(box.x + box.w / 2, box.y + box.h / 2);
  assert.equal((await tooltip()).where, inner);
  const outer = await tile(lt);
  await browser.clickAt(outer.x + 4, outer.y + 4);
  assert.deepEqual(await crumbs(), ['[hostile]', '<']);
  await screenshot('hostile.png');

  const counts = await session.markup();
  assert.deepEqual(counts, { images: 0, bold: 0, scripts: 3, withHandlers: 0, title: 'hostile \u2014 dirtally' });
  await assertClean();
});

test('an empty result says so instead of drawing', async () => {
  await open('empty');
  const page = await browser.execute(`return { message: document.querySelector('#map .message')?.textContent,
    tiles: document.querySelectorAll('[data-path]').length,
    legend: getComputedStyle(document.getElementById('legend')).display }`);
  assert.deepEqual(page, { message: 'No matching files.', tiles: 0, legend: 'none' });
  await screenshot('empty.png');
  await assertClean();
});

test('files without a language count in grey', async () => {
  const data = await open('unlanguaged');
  const lib = await tile(`${data.path}/lib`);
  await browser.pointerMove(lib.x + lib.w / 2, lib.y + lib.h / 2);
  assert.deepEqual((await tooltip()).rows, [['c', '1', '33.3%'], ['no language', '2', '66.7%']]);
  const legend = await browser.execute(`return [...document.querySelectorAll('#legend li')].map((li) =>
    [li.querySelector('.name').textContent, li.querySelector('.share').textContent])`);
  assert.deepEqual(legend, [['c', '33.3%'], ['no language', '66.7%']]);
  await assertClean();
});

test('counted lines, own files only, and hidden subdirectories', async () => {
  const data = await open('lines');
  const drawn = Object.fromEntries((await tiles()).map((t) => [t.path, t]));
  // The empty subdirectory has no area; the others are in proportion.
  assert.deepEqual(sorted(Object.keys(drawn)), sorted([data.path, `${data.path}/core`, `${data.path}/patches`]));
  const share = (p) => (drawn[p].w * drawn[p].h) / (drawn[data.path].w * drawn[data.path].h);
  assert.ok(Math.abs(share(`${data.path}/core`) - 1000 / 1300) < 0.01);
  assert.ok(Math.abs(share(`${data.path}/patches`) - 240 / 1300) < 0.01);

  const patches = drawn[`${data.path}/patches`];
  await browser.pointerMove(patches.x + patches.w / 2, patches.y + patches.h / 2);
  assert.deepEqual(await tooltip(), {
    shown: true, where: `${data.path}/patches`,
    facts: ['90 lines in this directory', '2 files in this directory', '240 lines in its subtree'],
    rows: [['c', '50', '55.6%'], ['diff', '40', '44.4%']],
  });
  const page = await browser.execute(`return {
    facts: [...document.querySelectorAll('#facts dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]),
    legend: [...document.querySelectorAll('#legend li')].map((li) =>
      [li.querySelector('.name').textContent, li.querySelector('.share').textContent]) }`);
  assert.deepEqual(page, {
    facts: [['Languages', 'c,diff,rust'], ['Files', '9'], ['Lines', '1,300'], ['Directories with files', '3'],
      ['Counts', 'own files of each directory'], ['Depth', 'at most 2'], ['Area', 'lines in each subtree']],
    legend: [['c', '69.2%'], ['rust', '23.1%'], ['diff', '3.1%'], ['no language', '4.6%']],
  });
  await screenshot('lines.png');
  await assertClean();
});

test('a narrower window gets the map drawn anew to fit', async () => {
  const data = await open('project');
  try {
    await browser.setWindowSize(600, 800);
    await browser.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))');
    const fit = await browser.execute(`const map = document.getElementById('map');
      const box = map.getBoundingClientRect();
      const root = map.querySelector('[data-path]').getBoundingClientRect();
      return { width: map.clientWidth, sameWidth: Math.abs(root.width - map.clientWidth) < 1,
               sameHeight: Math.abs(root.height - map.clientHeight) < 1,
               draws: performance.getEntriesByName('dirtally:draw').length }`);
    assert.ok(fit.width < 600, `the map is ${fit.width} px wide`);
    assert.deepEqual({ sameWidth: fit.sameWidth, sameHeight: fit.sameHeight, draws: fit.draws },
      { sameWidth: true, sameHeight: true, draws: 2 });
    assert.deepEqual(sorted((await tiles()).map((t) => t.path)), sorted(shownPaths(data.tree)));
    await screenshot('narrow.png');
  } finally {
    await browser.setWindowSize(1280, 900);
  }
  await assertClean();
});

test('printed, the map keeps its proportions and leaves out the tooltip', async () => {
  const data = await open('project');
  const docs = await tile(`${data.path}/docs`);
  await browser.pointerMove(docs.x + docs.w / 2, docs.y + docs.h / 2);
  await browser.devtools('Emulation.setEmulatedMedia', { media: 'print' });
  try {
    const page = await browser.execute(`const map = document.getElementById('map').getBoundingClientRect();
      const ratio = Number(getComputedStyle(document.getElementById('map')).getPropertyValue('--map-ratio'));
      const outside = [...document.querySelectorAll('[data-path]')].filter((tile) => {
        const box = tile.getBoundingClientRect();
        return box.left < map.left - 1 || box.top < map.top - 1 || box.right > map.right + 1 || box.bottom > map.bottom + 1;
      }).length;
      return { ratio: map.width / map.height / ratio, outside,
               tip: getComputedStyle(document.getElementById('tip')).display }`);
    assert.ok(Math.abs(page.ratio - 1) < 0.02, `the map's proportions change by ${page.ratio}`);
    assert.deepEqual({ outside: page.outside, tip: page.tip }, { outside: 0, tip: 'none' });
    await screenshot('print.png');
  } finally {
    await browser.devtools('Emulation.setEmulatedMedia', { media: '' });
  }
  await assertClean();
});
