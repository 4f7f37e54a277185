// The history page in a headless Chromium: the stacked areas per language,
// the directory picker, the tooltip per commit (pointer and keyboard), that
// hostile names stay text, and the program's own page of a git history.
// Screenshots go to ARTIFACTS for a look by eye.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { realpathSync } from 'node:fs';
import { test } from 'node:test';

import { HOSTILE, HOSTILE_NAMES, LINED, PROJECT, decodeSeries, historyData } from './history_fixtures.mjs';
import { historyPage, programPage } from './pages.mjs';
import { makeRepository } from './repository.mjs';
import { pageSession } from './session.mjs';

const ROOT = '/home/dev/project';

const session = await pageSession(() => {
  const made = {
    project: historyData(PROJECT, 'project', ROOT),
    hostile: historyData(HOSTILE, 'hostile', '/home/dev/hostile'),
    lined: LINED,
    single: historyData(PROJECT.slice(0, 1), 'project', ROOT),
    none: { root: 'bare', path: '/home/dev/bare', count_mode: 'tree', lang: 'c', max_depth: null, colors: {}, commits: [] },
  };
  return Object.fromEntries(Object.entries(made).map(([name, data]) => [name, { file: historyPage(`history-${name}`, data), data }]));
});
const { browser, work, open, openFile, assertClean, screenshot } = session;

// --- In the page ---------------------------------------------------------------

// Each area's language, and its thickness (bottom minus top, in pixels) and
// x at each commit, read from the path: the top edge left to right, then the
// bottom edge right to left.
async function areas() {
  const drawn = await browser.execute(`return [...document.querySelectorAll('#chart path.area')]
    .map((path) => ({ language: path.getAttribute('data-language'), d: path.getAttribute('d') }))`);
  return drawn.map(({ language, d }) => {
    const numbers = d.match(/-?\d+(?:\.\d+)?(?:e-?\d+)?/g).map(Number);
    const points = [];
    for (let i = 0; i < numbers.length; i += 2) points.push([numbers[i], numbers[i + 1]]);
    const n = points.length / 2;
    const top = points.slice(0, n);
    const bottom = points.slice(n).reverse();
    return { language, xs: top.map(([x]) => x), thickness: top.map(([, y], i) => bottom[i][1] - y) };
  });
}

// The areas agree with `expected`, {language: [amount at each commit]}, in
// that order (bottom first), on one scale.
async function assertAreas(expected) {
  const drawn = await areas();
  assert.deepEqual(drawn.map((area) => area.language), Object.keys(expected));
  const largest = Math.max(...Object.values(expected).flat());
  const biggest = Math.max(...drawn.flatMap((area) => area.thickness));
  for (const area of drawn) {
    const want = expected[area.language].map((n) => (n * biggest) / largest);
    for (const [i, got] of area.thickness.entries()) {
      assert.ok(Math.abs(got - want[i]) < 0.5, `${area.language} at commit ${i + 1}: ${got} px, expected ${want[i]}`);
    }
  }
  return drawn;
}

function tooltip() {
  return browser.execute(`const tip = document.getElementById('tip');
    return { shown: !tip.hidden && getComputedStyle(tip).display !== 'none',
             when: tip.querySelector('.when')?.textContent, commit: tip.querySelector('.commit')?.textContent,
             facts: [...tip.querySelectorAll('.fact')].map((fact) => fact.textContent),
             rows: [...tip.querySelectorAll('.langs tr')].map((row) => [...row.cells].map((cell) => cell.textContent)) }`);
}

// The picker's listed directories, as shown, and the chosen one.
function picker() {
  return browser.execute(`return {
    listed: [...document.querySelectorAll('#dirs [role=option]')].map((item) => item.querySelector('.where').textContent),
    chosen: [...document.querySelectorAll('#dirs [aria-selected=true]')].map((item) => item.querySelector('.where').textContent),
    title: document.getElementById('chart-title').textContent }`);
}

async function typeText(text) {
  for (const key of text) await browser.pressKey(key);
}

// Where commit i (0-based) stands, half way up the chart.
async function commitPoint(i) {
  const { xs } = (await areas())[0];
  const box = await browser.execute(`const box = document.querySelector('#chart svg').getBoundingClientRect();
    return { left: box.left, top: box.top, height: box.height }`);
  return [box.left + xs[i], box.top + box.height / 2];
}

const pointAt = async (i) => browser.pointerMove(...(await commitPoint(i)));

const TAB = '\uE004';
const ENTER = '\uE007';

// --- Tests -------------------------------------------------------------------------

test('the chart stacks the root\'s files per language at each commit, on a time axis', async () => {
  const data = await open('project');
  const drawn = await assertAreas({
    c: [1, 4, 5, 6, 7],
    restructuredtext: [1, 2, 2, 1, 3],
    javascript: [0, 0, 1, 2, 2],
    shell: [0, 0, 1, 1, 1],
    css: [0, 0, 0, 1, 1],
    python: [0, 0, 0, 0, 1],
    rust: [0, 0, 1, 0, 0],
  });
  // Commits stand at their dates.
  const { xs } = drawn[0];
  const times = data.commits.map(([, date]) => Date.parse(date));
  for (const [i, x] of xs.entries()) {
    const expected = (times[i] - times[0]) / (times[4] - times[0]);
    assert.ok(Math.abs((x - xs[0]) / (xs[4] - xs[0]) - expected) < 0.002, `commit ${i + 1} at ${x}`);
  }
  const page = await browser.execute(`return {
    title: document.title, heading: document.getElementById('title').textContent,
    path: document.getElementById('path').textContent,
    facts: [...document.querySelectorAll('#facts dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]),
    axis: document.querySelector('.axis-title').textContent,
    draws: performance.getEntriesByName('dirtally:draw').length,
    fills: [...document.querySelectorAll('#chart path.area')].map((path) => path.getAttribute('fill')),
    legend: [...document.querySelectorAll('#legend-items li')].map((li) => [li.querySelector('.name').textContent,
      li.querySelector('.latest').textContent, getComputedStyle(li.querySelector('.swatch')).backgroundColor]) }`);
  assert.deepEqual(page, {
    title: 'project \u2014 dirtally history', heading: 'project', path: ROOT,
    facts: [['Languages', 'all'], ['Commits', '5'], ['Step', 'every commit'], ['Dates', '2024-01-10 \u2013 2024-06-20'],
      ['First commit', '1abcdef1abcd, 2024-01-10 09:00:00 UTC'], ['Last commit', '5abcdef5abcd, 2024-06-20 10:00:00 UTC'],
      ['Counts', 'whole subtrees'], ['Measure', 'files']],
    axis: 'commit date (UTC)',
    draws: 1,
    fills: ['#555555', '#141414', '#f1e05a', '#89e051', '#663399', '#3572A5', '#dea584'],
    legend: [['c', '7', 'rgb(85, 85, 85)'], ['restructuredtext', '3', 'rgb(20, 20, 20)'],
      ['javascript', '2', 'rgb(241, 224, 90)'], ['shell', '1', 'rgb(137, 224, 81)'], ['css', '1', 'rgb(102, 51, 153)'],
      ['python', '1', 'rgb(53, 114, 165)'], ['rust', '0', 'rgb(222, 165, 132)']],
  });
  const listed = (await picker()).listed;
  assert.deepEqual(listed, ['project', 'docs', 'scripts', 'src', 'src/gui', 'src/net', 'tests']);
  await screenshot('history.png');
  await assertClean();
});

test('the picker, by keyboard: filtering and Enter chart the directory chosen', async () => {
  await open('project');
  await browser.pressKey(TAB);  // the filter comes first
  assert.equal(await browser.execute('return document.activeElement.id'), 'filter');
  await typeText('net');
  assert.deepEqual((await picker()).listed, ['src/net']);
  await browser.pressKey(ENTER);
  assert.deepEqual(await picker(), { listed: ['src/net'], chosen: ['src/net'], title: `${ROOT}/src/net` });
  // Absent at the first commit: nothing there.
  await assertAreas({ c: [0, 1, 2, 3, 4], rust: [0, 0, 1, 0, 0] });

  // Arrow keys walk the list; Enter takes the one they are on.
  for (let i = 0; i < 3; ++i) await browser.pressKey('\uE003');  // Backspace
  assert.equal((await picker()).listed.length, 7);
  await browser.pressKey('\uE015');  // ArrowDown: from src/net, the chosen one, to tests
  await browser.pressKey(ENTER);
  assert.equal((await picker()).title, `${ROOT}/tests`);
  await assertAreas({ python: [0, 0, 0, 0, 1] });
  await assertClean();
});

test('a click on a directory in the list charts it; the tooltip follows the pointer', async () => {
  await open('project');
  const item = await browser.execute(`return [...document.querySelectorAll('#dirs [role=option]')]
    .find((option) => option.querySelector('.where').textContent === 'docs')`);
  await browser.click(Object.values(item)[0]);
  assert.equal((await picker()).title, `${ROOT}/docs`);
  await assertAreas({ restructuredtext: [0, 1, 1, 0, 2] });

  await open('project');
  await pointAt(2);
  assert.deepEqual(await tooltip(), {
    shown: true, when: '2024-03-15 08:15:00 UTC', commit: '3abcdef3abcd', facts: ['commit 3 of 5', '10 files'],
    rows: [['c', '5', '50.0%'], ['restructuredtext', '2', '20.0%'], ['javascript', '1', '10.0%'],
      ['rust', '1', '10.0%'], ['shell', '1', '10.0%']],
  });
  await screenshot('history-tooltip.png');
  await browser.pointerMove(2, 2);
  assert.equal((await tooltip()).shown, false, 'the tooltip goes when the pointer leaves the chart');
  await browser.tapAt(...(await commitPoint(3)));
  assert.deepEqual((await tooltip()).facts, ['commit 4 of 5', '11 files'], 'a tap shows the tooltip');
  assert.equal((await tooltip()).shown, true);
  await assertClean();
});

test('keyboard: the chart takes the focus and the arrow keys step through the commits', async () => {
  await open('project');
  await browser.pressKey(TAB);
  await typeText('docs');
  await browser.pressKey(ENTER);
  await browser.pressKey(TAB);  // the chart
  assert.equal(await browser.execute('return document.activeElement.tagName'), 'svg');
  const seen = [await tooltip()];
  for (const key of ['\uE012', '\uE011', '\uE014']) {  // ArrowLeft, Home, ArrowRight
    await browser.pressKey(key);
    seen.push(await tooltip());
  }
  assert.deepEqual(seen.map(({ shown, when, facts, rows }) => ({ shown, when, facts, rows })), [
    { shown: true, when: '2024-06-20 10:00:00 UTC', facts: ['commit 5 of 5', '2 files'],
      rows: [['restructuredtext', '2', '100.0%']] },
    { shown: true, when: '2024-05-01 17:45:00 UTC', facts: ['commit 4 of 5', 'the directory is not in this commit'],
      rows: [] },
    { shown: true, when: '2024-01-10 09:00:00 UTC', facts: ['commit 1 of 5', 'the directory is not in this commit'],
      rows: [] },
    { shown: true, when: '2024-02-01 12:30:00 UTC', facts: ['commit 2 of 5', '1 file'],
      rows: [['restructuredtext', '1', '100.0%']] },
  ]);
  const status = await browser.execute(`return document.getElementById('status').textContent`);
  assert.equal(status, '2024-02-01 12:30:00 UTC, 2abcdef2abcd: 1 file');
  await screenshot('history-keyboard.png');
  await browser.pressKey(TAB);
  assert.equal((await tooltip()).shown, false, 'the tooltip goes with the focus');
  await assertClean();
});

test('names that are markup show as text and inject nothing', async () => {
  const data = await open('hostile');
  const { img, quoted, script, accented } = HOSTILE_NAMES;
  assert.deepEqual((await picker()).listed,
    ['hostile', script[0], script.join('/'), quoted, img, accented, 'plain'].sort((a, b) =>
      (a === 'hostile' ? -1 : b === 'hostile' ? 1 : a < b ? -1 : 1)));
  await browser.pressKey(TAB);
  await typeText('onerror=alert(2');
  await browser.pressKey(ENTER);
  assert.equal((await picker()).title, `${data.path}/${script.join('/')}`);
  await assertAreas({ rust: [0, 1] });
  const names = await browser.execute(`return {
    name: document.querySelector('#dirs [aria-selected=true] .name').textContent,
    parent: document.querySelector('#dirs [aria-selected=true] .parent').textContent }`);
  assert.deepEqual(names, { name: script[1], parent: '</' });

  for (const name of [img, quoted, accented]) {
    await browser.execute(`const filter = document.getElementById('filter');
      filter.value = arguments[0]; filter.dispatchEvent(new Event('input'));`, name);
    assert.deepEqual((await picker()).listed, [name]);
    await browser.pressKey(ENTER);
    assert.equal((await picker()).title, `${data.path}/${name}`);
  }
  await screenshot('history-hostile.png');
  const counts = await session.markup();
  assert.deepEqual(counts, { images: 0, bold: 0, scripts: 3, withHandlers: 0, title: 'hostile \u2014 dirtally history' });
  await assertClean();
});

test('the embedded data is the history, with no "<" left in it', () => session.assertEmbedsData());

test('counted lines, own files only, and commits that share a day: spread over it in their order', async () => {
  await open('lined');
  const page = await browser.execute(`return {
    facts: [...document.querySelectorAll('#facts dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]),
    axis: document.querySelector('.axis-title').textContent }`);
  assert.deepEqual(page, {
    facts: [['Languages', 'c,diff,rust'], ['Commits', '3'], ['Step', 'every commit'],
      ['Dates', '2023-05-01 \u2013 2023-05-02'], ['First commit', '1abcdef1abcd, 2023-05-01 10:00:00 UTC'],
      ['Last commit', '3abcdef3abcd, 2023-05-02 10:00:00 UTC'],
      ['Counts', 'own files of each directory'], ['Depth', 'at most 2'], ['Measure', 'lines']],
    axis: 'commit date (UTC)',
  });
  // The root's own lines have no language.
  await assertAreas({ 'no language': [0, 60, 60] });
  await browser.pressKey(TAB);
  await typeText('core');
  await browser.pressKey(ENTER);
  const [c] = await assertAreas({ c: [300, 500, 500], diff: [0, 40, 0] });
  // The first at its time, 10:00; the two of 2023-05-02 at a quarter and
  // three quarters of that day: 20 h and 32 h after it.
  assert.ok(Math.abs((c.xs[1] - c.xs[0]) / (c.xs[2] - c.xs[0]) - 20 / 32) < 0.002, `commits at ${c.xs}`);
  await pointAt(1);
  assert.deepEqual(await tooltip(), {
    shown: true, when: '2023-05-02 10:00:00 UTC', commit: '2abcdef2abcd',
    facts: ['commit 2 of 3', '540 lines in this directory'], rows: [['c', '500', '92.6%'], ['diff', '40', '7.4%']],
  });
  const fills = await browser.execute(`return [...document.querySelectorAll('#chart path.area')].map((p) => p.getAttribute('fill'))`);
  assert.deepEqual(fills, ['#555555', '#cfcfcf']);
  await screenshot('history-lines.png');
  await assertClean();
});

test('one commit is drawn as a band across the chart; no commit says so', async () => {
  await open('single');
  const drawn = await assertAreas({ c: [1, 1], restructuredtext: [1, 1] });
  const frame = await browser.execute(`const frame = document.querySelector('#chart .frame');
    return [Number(frame.getAttribute('x')), Number(frame.getAttribute('x')) + Number(frame.getAttribute('width'))]`);
  assert.deepEqual(drawn[0].xs, frame);
  await pointAt(1);
  assert.deepEqual((await tooltip()).facts, ['commit 1 of 1', '2 files']);
  await assertClean();

  await open('none');
  const message = await browser.execute(`return { message: document.querySelector('.message')?.textContent,
    chart: document.querySelectorAll('svg').length }`);
  assert.deepEqual(message, { message: 'No commits.', chart: 0 });
  await assertClean();
});

test('a narrower window gets the chart drawn anew to fit', async () => {
  await open('project');
  try {
    await browser.setWindowSize(600, 800);
    await browser.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))');
    const fit = await browser.execute(`const box = document.getElementById('chart');
      const svg = box.querySelector('svg');
      return { box: box.clientWidth, svg: Number(svg.getAttribute('width')),
               draws: performance.getEntriesByName('dirtally:draw').length }`);
    assert.ok(fit.box < 600, `the chart is ${fit.box} px wide`);
    assert.deepEqual({ svg: fit.svg, draws: fit.draws }, { svg: fit.box, draws: 2 });
    await screenshot('history-narrow.png');
  } finally {
    await browser.setWindowSize(1280, 900);
  }
  await assertClean();
});

test('the program\'s history page embeds the same data and draws it', async () => {
  const { root, ids } = makeRepository(work.dir, 'project', PROJECT);
  await openFile(programPage('history-program', ['project', '--history', 'all'], work.dir));
  const embedded = await session.embedded();
  const expected = historyData(PROJECT, 'project', realpathSync(root));
  expected.commits.forEach((commit, i) => { commit[0] = ids[i]; });
  assert.deepEqual(embedded, expected);
  assert.equal((await areas()).length, 7);
  await assertClean();
});

// Runs the program in `cwd` with `args`; its standard output.
const program = (args, cwd) => execFileSync(process.env.DIRTALLY_BIN, args, { cwd, maxBuffer: 64 << 20 }).toString();

test('a sampled history: its data decodes to the JSON report\'s numbers, a point says what it stands for', async () => {
  const { root, ids } = makeRepository(work.dir, 'sampled', PROJECT);
  const args = ['sampled', '--history', 'all', '--step', '2'];
  const json = JSON.parse(program([...args, '--format', 'json'], work.dir));
  await openFile(programPage('history-sampled', args, work.dir));
  const data = await session.embedded();
  // Every 2nd from the newest: the 5th, 3rd and 1st commits.
  assert.deepEqual(data.commits, [[ids[0], PROJECT[0].date, 1], [ids[2], PROJECT[2].date, 2], [ids[4], PROJECT[4].date, 2]]);
  assert.deepEqual(json.commits.map((commit) => commit.commit), [ids[0], ids[2], ids[4]]);
  assert.equal(data.step, 'every 2nd commit');
  // Each directory's files, summed over its languages, and its presence, at
  // each commit, against the JSON report's tree of that commit.
  const nodeAt = (tree, names) => names.reduce((node, name) => node && node.children.find((c) => c.name === name), tree);
  const names = [];
  for (const [i, dir] of data.dirs.entries()) {
    names[i] = dir.parent === null ? [] : [...names[dir.parent], dir.name];
    const { present, series } = decodeSeries(dir.series, data.commits.length);
    json.commits.forEach((commit, k) => {
      const node = nodeAt(commit.tree, names[i]);
      assert.equal(present[k], Boolean(node), `${dir.path} at ${k}`);
      const files = Object.values(series).reduce((sum, values) => sum + values[k], 0);
      assert.equal(files, node ? node.files : 0, `${dir.path} at ${k}`);
    });
    if (dir.parent === null) {
      json.commits.forEach((commit, k) => {
        const counts = {};
        for (const [key, values] of Object.entries(series)) if (values[k]) counts[data.languages[Number(key.split('.')[0])]] = values[k];
        assert.deepEqual(counts, commit.language_counts);
      });
    }
    const last = nodeAt(json.commits.at(-1).tree, names[i]);
    assert.equal(dir.latest, last ? last.files : null, dir.path);
  }
  assert.deepEqual(names.map((n) => n.join('/')), ['', 'docs', 'scripts', 'src', 'src/gui', 'src/net', 'tests']);
  await assertAreas({ c: [1, 5, 7], restructuredtext: [1, 2, 3], javascript: [0, 1, 2], shell: [0, 1, 1],
    css: [0, 0, 1], python: [0, 0, 1], rust: [0, 1, 0] });
  const facts = await browser.execute(`return [...document.querySelectorAll('#facts dt')]
    .map((dt) => [dt.textContent, dt.nextElementSibling.textContent])`);
  assert.deepEqual(facts.slice(1, 6), [['Commits', '3 of 5'], ['Step', 'every 2nd commit'],
    ['Dates', '2024-01-10 \u2013 2024-06-20'], ['First commit', `${ids[0].slice(0, 12)}, 2024-01-10 09:00:00 UTC`],
    ['Last commit', `${ids[4].slice(0, 12)}, 2024-06-20 10:00:00 UTC`]]);
  await pointAt(1);
  assert.deepEqual((await tooltip()).facts, ['commit 2 of 3', 'stands for 2 commits', '10 files']);
  // Picking a directory decodes and draws its series.
  await browser.pressKey(TAB);
  await typeText('net');
  await browser.pressKey(ENTER);
  await assertAreas({ c: [0, 2, 4], rust: [0, 1, 0] });
  await screenshot('history-sampled.png');
  await assertClean();

  // Below --max-depth no directory is listed, as in the JSON report.
  await openFile(programPage('history-shallow', ['sampled', '--history', 'all', '--max-depth', '1'], work.dir));
  assert.deepEqual((await session.embedded()).dirs.map((dir) => dir.name), ['sampled', 'docs', 'scripts', 'src', 'tests']);
  assert.deepEqual((await picker()).listed, ['sampled', 'docs', 'scripts', 'src', 'tests']);
  await assertClean();
});

// --- The measure charted -----------------------------------------------------------

// `lines` lines of `width` bytes each, the line feed included.
const text = (lines, width) => ('x'.repeat(width - 1) + '\n').repeat(lines);

// Three commits whose languages rank differently by files, lines and bytes:
// c leads in files and lines, json in bytes; src/util.c goes at the third.
const MAIN = { 'src/main.c': text(100, 20), 'docs/guide.rst': text(10, 300) };
const GROWN = { ...MAIN, 'src/util.c': text(50, 20), 'data/big.json': text(2, 8000) };
const SIZED = [
  { contents: MAIN },
  { contents: GROWN },
  { contents: { ...GROWN, 'src/util.c': undefined, 'docs/guide.rst': text(20, 300), 'src/net/tls.rs': text(30, 40) } },
].map(({ contents }) => {
  const files = Object.keys(contents).filter((file) => contents[file] !== undefined);
  return { files, contents };
});

const MEASURED = ['sized', '--history', 'all', '--lines', '--bytes'];
const numbers = new Intl.NumberFormat('en-US');

// The repository of SIZED, made once.
let sized;
const sizedRepository = () => (sized ??= makeRepository(work.dir, 'sized', SIZED));

function measureControl() {
  return browser.execute(`const box = document.getElementById('measures');
    const select = document.getElementById('measure');
    return { shown: !box.hidden && getComputedStyle(box).display !== 'none',
             label: select.labels.length ? select.labels[0].textContent : null,
             options: [...select.options].map((option) => [option.value, option.textContent]),
             value: select.value }`);
}

// Picks the option for `measure` as a click on it does.
async function chooseMeasure(measure) {
  const option = await browser.execute(`return [...document.getElementById('measure').options]
    .find((option) => option.value === arguments[0])`, measure);
  await browser.click(Object.values(option)[0]);
  assert.equal((await measureControl()).value, measure);
}

// What the page says of the measure besides the areas.
function measureTexts() {
  return browser.execute(`return {
    aria: document.querySelector('#chart svg').getAttribute('aria-label'),
    axis: document.querySelector('#chart .axis-measure').textContent,
    note: document.getElementById('chart-note').textContent,
    fact: [...document.querySelectorAll('#facts dt')].find((dt) => dt.textContent === 'Measure').nextElementSibling.textContent,
    legend: [...document.querySelectorAll('#legend-items li')].map((li) =>
      [li.querySelector('.name').textContent, li.querySelector('.latest').textContent]),
    picker: [...document.querySelectorAll('#dirs [role=option]')].map((item) =>
      [item.querySelector('.where').textContent, item.querySelector('.count').textContent]) }`);
}

// The areas the JSON history's root gives for `measure`: per language, its
// amount at each commit, the largest over the history first.
function rootAreas(json, measure) {
  const key = measure === 'files' ? 'language_counts' : `language_${measure}`;
  const sums = new Map();
  for (const commit of json.commits) {
    for (const [language, n] of Object.entries(commit[key])) sums.set(language, (sums.get(language) || 0) + n);
  }
  const languages = [...sums.keys()].filter((language) => sums.get(language) > 0)
    .sort((a, b) => sums.get(b) - sums.get(a) || (a < b ? -1 : 1));
  return Object.fromEntries(languages.map((language) => [language, json.commits.map((commit) => commit[key][language] || 0)]));
}

test('the measure control lists the run\'s measures in report order, opens on lines, and hides with files alone', async () => {
  sizedRepository();
  const cases = [
    [['--lines', '--bytes'], { shown: true, label: 'Plot', value: 'lines',
      options: [['files', 'Files'], ['lines', 'Lines'], ['bytes', 'Bytes']] }],
    [['--sloc'], { shown: true, label: 'Plot', value: 'lines', options: [['files', 'Files'], ['lines', 'Lines'],
      ['code', 'Code'], ['comments', 'Comments'], ['blanks', 'Blanks']] }],
    [['--bytes'], { shown: true, label: 'Plot', value: 'files', options: [['files', 'Files'], ['bytes', 'Bytes']] }],
    [[], { shown: false, label: 'Plot', value: '', options: [] }],
  ];
  for (const [args, expected] of cases) {
    await openFile(programPage('history-measures', ['sized', '--history', 'all', ...args], work.dir));
    assert.deepEqual(await measureControl(), expected, args.join(' '));
    await assertClean();
  }
});

test('switching the measure re-plots areas, axis, tooltip, legend, facts and picker to the JSON history\'s counts', async () => {
  const { root, ids } = sizedRepository();
  const json = JSON.parse(program([...MEASURED, '--format', 'json'], work.dir));
  await openFile(programPage('history-measured', MEASURED, work.dir));
  const last = json.commits.at(-1).tree;
  const nodeAt = (names) => names.reduce((node, name) => node && node.children.find((c) => c.name === name), last);
  // The picker's count of each directory, in `measure` at the last commit.
  const picked = (measure) => ['', 'data', 'docs', 'src', 'src/net'].map((names) => {
    const node = nodeAt(names ? names.split('/') : []);
    return [names || 'sized', numbers.format(node[measure])];
  });
  const legend = (measure) => Object.keys(rootAreas(json, measure)).map((language) =>
    [language, numbers.format(json.commits.at(-1)[measure === 'files' ? 'language_counts' : `language_${measure}`][language] || 0)]);
  const texts = (measure) => ({
    aria: `${measure} per language at each commit; arrow keys step through the commits`, axis: measure,
    note: `${measure[0].toUpperCase()}${measure.slice(1)} per language at each commit, counting its whole subtree.`,
    fact: measure, legend: legend(measure), picker: picked(measure),
  });
  await assertAreas(rootAreas(json, 'lines'));
  assert.deepEqual(await measureTexts(), texts('lines'));
  await screenshot('history-by-lines.png');

  // From the keyboard: the control takes the focus, the arrow the next measure.
  await browser.execute(`document.getElementById('measure').focus()`);
  await browser.pressKey('\uE015');  // ArrowDown: bytes
  assert.equal((await measureControl()).value, 'bytes');
  assert.deepEqual(Object.keys(rootAreas(json, 'bytes')), ['json', 'restructuredtext', 'c', 'rust'],
    'bytes rank the languages otherwise');
  await assertAreas(rootAreas(json, 'bytes'));
  assert.deepEqual(await measureTexts(), texts('bytes'));
  await pointAt(1);
  const second = json.commits[1];
  assert.deepEqual(await tooltip(), {
    shown: true, when: '2024-01-02 00:00:00 UTC', commit: ids[1].slice(0, 12),
    facts: ['commit 2 of 3', `${numbers.format(second.total_bytes)} bytes`],
    rows: Object.entries(second.language_bytes).sort((a, b) => b[1] - a[1])
      .map(([language, n]) => [language, numbers.format(n), `${((100 * n) / second.total_bytes).toFixed(1)}%`]),
  });
  await screenshot('history-by-bytes.png');

  // A directory picked now is charted in bytes too; files chart it again by files.
  await browser.execute(`document.getElementById('filter').focus()`);
  await typeText('src');
  await browser.pressKey(ENTER);
  assert.equal((await picker()).title, `${realpathSync(root)}/src`);
  const src = (measure) => json.commits.map((commit) => commit.tree.children.find((c) => c.name === 'src')[measure]);
  assert.deepEqual([src('bytes'), src('files')], [[2000, 3000, 3200], [1, 2, 2]]);
  await assertAreas({ c: [2000, 3000, 2000], rust: [0, 0, 1200] });
  await chooseMeasure('files');
  await assertAreas({ c: [1, 2, 1], rust: [0, 0, 1] });
  await browser.execute(`document.querySelector('#chart svg').focus()`);
  await browser.pressKey('\uE010');  // End
  assert.equal(await browser.execute(`return document.getElementById('status').textContent`),
    `2024-01-03 00:00:00 UTC, ${ids[2].slice(0, 12)}: 2 files`);
  await assertClean();
});

test('a measure named with markup shows as text and injects nothing', async () => {
  const name = HOSTILE_NAMES.img;
  const data = historyData(PROJECT, 'project', ROOT);
  // The files again, under a second measure with a hostile name.
  data.measures = ['files', name];
  for (const dir of data.dirs) {
    dir.series += dir.series.split(';').filter((entry) => entry.includes('.0:'))
      .map((entry) => `;${entry.replace('.0:', '.1:')}`).join('');
  }
  await openFile(historyPage('history-hostile-measure', data));
  assert.deepEqual((await measureControl()).options, [['files', 'Files'], [name, name.charAt(0).toUpperCase() + name.slice(1)]]);
  await chooseMeasure(name);
  await assertAreas({ c: [1, 4, 5, 6, 7], restructuredtext: [1, 2, 2, 1, 3], javascript: [0, 0, 1, 2, 2],
    shell: [0, 0, 1, 1, 1], css: [0, 0, 0, 1, 1], python: [0, 0, 0, 0, 1], rust: [0, 0, 1, 0, 0] });
  const shown = await measureTexts();
  assert.deepEqual([shown.axis, shown.fact, shown.picker[0]], [name, name, ['project', String(data.dirs[0].latest)]]);
  assert.deepEqual(await session.markup(), { images: 0, bold: 0, scripts: 3, withHandlers: 0, title: 'project \u2014 dirtally history' });
  await assertClean();
});
