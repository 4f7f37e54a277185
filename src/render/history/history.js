// The history chart: one measure of the run (files, lines, bytes, …) per
// language of one directory at every commit of a history, as stacked areas,
// with a picker over every directory that appears in any commit and a
// control over the run's measures.
//
// The data holds, per directory, its series (one per language and measure,
// as runs of equal values) in one string, decoded only when the directory
// is picked, and each measure only when it is charted: a page of a long
// history opens on the root at once.
//
// Every name and path from the data is hostile input: it reaches the page
// only as text (textContent) or as an attribute value (setAttribute), never as
// markup. The x axis is the commit date, in the commits' order: commits that
// share a day (or whose date goes back before the day of the one before)
// are spread evenly over that day, so every commit keeps a place of its own.
'use strict';
(function () {
  const SVG = 'http://www.w3.org/2000/svg';
  const MAX_ROWS = 500;        // directories listed in the picker at most
  const MARGIN = { top: 12, right: 28, bottom: 40, left: 64 };

  const chartBox = document.getElementById('chart');
  const filter = document.getElementById('filter');
  const list = document.getElementById('dirs');

  const DAY = 86400000;

  let report;        // the parsed data
  let commits;       // its commits, oldest first: {commit, date, standsFor}
  let measures;      // the run's measures in the data's order: 'files', then 'lines', 'bytes', …
  let measure;       // the one charted
  let measureIndex;  // its place in `measures`, and in the series' keys
  let measureFact;   // the header's fact that names it
  let times;         // each commit's place on the x axis, in ms since the epoch
  let dirs;          // every directory of any commit, depth first: {names, path, depth, latest, series}
  const decoded = new Map();  // directory -> measure's place -> its chart data, once charted
  const latests = new Map();  // directory -> measure's place -> its amount at the last commit
  let shown = [];    // the directories the picker lists
  let active = -1;   // index in `shown` of the option the arrow keys are on
  let chosen;        // the directory in the chart
  let series;        // the chart's data: {languages, rows, totals, present}
  let chart = null;  // the drawn chart's scales and elements
  let at = -1;       // the commit the tooltip shows, or -1
  let drawnSize = '';

  // @HELPERS@ (src/render/pages/helpers.js, put in at build time)

  // --- Small helpers ---------------------------------------------------------

  function makeSvg(tag, attributes) {
    const element = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes || {})) element.setAttribute(name, String(value));
    return element;
  }

  // "1 file", "2 files", "1 line", "1 code".
  const counted = (n, what) => `${count(n)} ${n === 1 && what.endsWith('s') ? what.slice(0, -1) : what}`;

  const shortId = (commit) => String(commit.commit || '').slice(0, 12);

  // "2024-03-01T12:34:56Z" as "2024-03-01 12:34:56 UTC"; other text as it is.
  function dateText(date) {
    const text = String(date ?? '');
    const match = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2}:\d{2})Z$/.exec(text);
    return match ? `${match[1]} ${match[2]} UTC` : text;
  }
  const dayOf = (date) => String(date ?? '').slice(0, 10);

  // --- The directories of every commit -----------------------------------------

  // The data's directories, in its order (tree order, the root first), with
  // their names from the root down.
  function collectDirs() {
    const list = Array.isArray(report.dirs) ? report.dirs : [];
    const flat = [];
    for (const [i, dir] of list.entries()) {
      const parent = i > 0 && Number.isInteger(dir.parent) && dir.parent < i ? flat[dir.parent] : null;
      const names = parent ? parent.names.concat(String(dir.name)) : [];
      flat.push({ names, path: String(dir.path ?? ''), depth: names.length,
        latest: typeof dir.latest === 'number' ? dir.latest : null, series: String(dir.series ?? '') });
    }
    if (!flat.length) flat.push({ names: [], path: String(report.path ?? ''), depth: 0, latest: null, series: '' });
    return flat;
  }

  // Runs "v,v*n,..." as one number per commit; commits past the runs are 0.
  function expand(runs) {
    const values = new Array(commits.length).fill(0);
    let at = 0;
    for (const run of runs ? runs.split(',') : []) {
      const star = run.indexOf('*');
      const value = Number(star < 0 ? run : run.slice(0, star));
      const repeat = star < 0 ? 1 : Number(run.slice(star + 1));
      for (let k = 0; k < repeat && at < values.length; ++k) values[at++] = value;
    }
    return values;
  }

  // --- The chart's data --------------------------------------------------------

  // For directory `dir`, in the measure charted: its languages (largest over
  // the history first, those without a language last, as null) and, per
  // commit, the amount of each.
  function seriesOf(dir) {
    if (!decoded.has(dir)) decoded.set(dir, new Map());
    const byMeasure = decoded.get(dir);
    if (byMeasure.has(measureIndex)) return byMeasure.get(measureIndex);
    const names = Array.isArray(report.languages) ? report.languages : [];
    let present = new Array(commits.length).fill(false);
    const byLanguage = new Map();
    for (const entry of dir.series ? dir.series.split(';') : []) {
      const colon = entry.indexOf(':');
      const key = entry.slice(0, colon);
      if (key === 'p') {
        present = expand(entry.slice(colon + 1)).map((n) => n > 0);
        continue;
      }
      const [language, which] = key.split('.').map(Number);
      if (which !== measureIndex) continue;
      const name = typeof names[language] === 'string' ? names[language] : null;
      byLanguage.set(name, expand(entry.slice(colon + 1)));
    }
    const sums = new Map();
    for (const [language, values] of byLanguage) {
      const sum = values.reduce((total, n) => total + n, 0);
      if (sum > 0) sums.set(language, sum);
    }
    const languages = [...sums.keys()].sort((a, b) => {
      if (a === null || b === null) return a === null ? 1 : -1;
      return sums.get(b) - sums.get(a) || (a < b ? -1 : 1);
    });
    const rows = commits.map((_, i) => languages.map((language) => byLanguage.get(language)[i]));
    const made = { languages, rows, totals: rows.map((row) => row.reduce((sum, n) => sum + n, 0)), present };
    byMeasure.set(measureIndex, made);
    return made;
  }

  // What the picker shows for `dir`: the charted measure at the last commit,
  // or null when the directory is not in it. The data gives it for the
  // measure the page opens on; another is summed from the last run of each
  // of its series, which reach the last commit.
  function latestOf(dir) {
    if (dir.latest === null || measure === opening()) return dir.latest;
    if (!latests.has(dir)) latests.set(dir, new Map());
    const byMeasure = latests.get(dir);
    if (byMeasure.has(measureIndex)) return byMeasure.get(measureIndex);
    let sum = 0;
    for (const entry of dir.series ? dir.series.split(';') : []) {
      const colon = entry.indexOf(':');
      const key = entry.slice(0, colon);
      if (key === 'p' || Number(key.slice(key.indexOf('.') + 1)) !== measureIndex) continue;
      const last = entry.slice(entry.lastIndexOf(',') + 1 || colon + 1);
      const star = last.indexOf('*');
      sum += Number(star < 0 ? last : last.slice(0, star)) || 0;
    }
    byMeasure.set(measureIndex, sum);
    return sum;
  }

  // The measure the page opens on, as before it had the control: lines when
  // counted, else files.
  const opening = () => (measures.includes('lines') ? 'lines' : 'files');

  // Where each commit stands: at its date, in the commits' order. Commits
  // that share a day, or go back before the day of the one before, are
  // spread evenly over the day they are put in.
  function placeCommits() {
    const days = [];
    let last = -Infinity;
    for (const commit of commits) {
      const time = Date.parse(commit.date);
      const day = Number.isFinite(time) ? Math.floor(time / DAY) : last;
      last = Math.max(last, Number.isFinite(day) ? day : 0);
      days.push(last);
    }
    const placed = [];
    for (let i = 0; i < commits.length;) {
      let end = i + 1;
      while (end < commits.length && days[end] === days[i]) ++end;
      const alone = end - i === 1 && Math.floor(Date.parse(commits[i].date) / DAY) === days[i];
      for (let k = i; k < end; ++k) {
        placed.push(alone ? Date.parse(commits[k].date) : days[i] * DAY + (DAY * (k - i + 0.5)) / (end - i));
      }
      i = end;
    }
    return placed;
  }

  const xValue = (i) => new Date(times[i]);

  // --- Drawing -----------------------------------------------------------------

  function xScale(width) {
    const range = [MARGIN.left, Math.max(MARGIN.left + 1, width - MARGIN.right)];
    if (commits.length === 1) return d3.scaleLinear().domain([-0.5, 0.5]).range(range);
    return d3.scaleUtc().domain([xValue(0), xValue(commits.length - 1)]).range(range);
  }

  function drawAxes(svg, x, y, width, height) {
    const bottom = height - MARGIN.bottom;
    const grid = makeSvg('g', { class: 'grid' });
    const yAxis = makeSvg('g', { class: 'axis y' });
    const wantedY = Math.max(2, Math.floor((bottom - MARGIN.top) / 50));
    const yFormat = y.tickFormat(wantedY, ',~s');
    // Counts are whole numbers.
    for (const tick of y.ticks(wantedY).filter(Number.isInteger)) {
      const at = y(tick);
      grid.append(makeSvg('line', { x1: MARGIN.left, x2: width - MARGIN.right, y1: at, y2: at }));
      const label = makeSvg('text', { x: MARGIN.left - 8, y: at, 'text-anchor': 'end', 'dominant-baseline': 'middle' });
      // The origin plainly: "0", not "0k".
      label.textContent = tick === 0 ? '0' : yFormat(tick);
      yAxis.append(label);
    }
    const xAxis = makeSvg('g', { class: 'axis x' });
    xAxis.append(makeSvg('line', { x1: MARGIN.left, x2: width - MARGIN.right, y1: bottom, y2: bottom }));
    // A short mark under the axis for every commit.
    const marks = makeSvg('path', { class: 'commits', d: commits.map((_, i) => {
      const left = commits.length === 1 ? x(0) : x(xValue(i));
      return `M${left},${bottom + 1}v3`;
    }).join('') });
    xAxis.append(marks);
    const wanted = Math.max(2, Math.floor((width - MARGIN.left - MARGIN.right) / 110));
    let ticks;
    let format;
    if (commits.length === 1) {
      ticks = [0];
      format = () => dayOf(commits[0].date) || '1';
    } else {
      ticks = x.ticks(wanted);
      format = x.tickFormat(wanted);
    }
    for (const tick of ticks) {
      const left = x(tick);
      xAxis.append(makeSvg('line', { x1: left, x2: left, y1: bottom, y2: bottom + 5 }));
      const label = makeSvg('text', { x: left, y: bottom + 18, 'text-anchor': 'middle' });
      label.textContent = format(tick);
      xAxis.append(label);
    }
    const title = makeSvg('text', { class: 'axis-title', x: width - MARGIN.right, y: height - 4, 'text-anchor': 'end' });
    title.textContent = 'commit date (UTC)';
    xAxis.append(title);
    // The measure, up the y axis.
    const middle = (MARGIN.top + bottom) / 2;
    const measureTitleText = makeSvg('text', { class: 'axis-measure', x: 12, y: middle, 'text-anchor': 'middle',
      transform: `rotate(-90 12 ${middle})` });
    measureTitleText.textContent = measure;
    yAxis.append(measureTitleText);
    svg.append(grid, yAxis, xAxis);
  }

  function drawAreas(svg, x, y) {
    const stacked = d3.stack().keys(series.languages.map((_, k) => k)).value((row, k) => row[k])(series.rows);
    // One commit alone is drawn as a band across the chart.
    const xs = commits.length === 1 ? [-0.5, 0.5] : null;
    const points = (layer) => (xs ? xs.map((where) => ({ where, span: layer[0] })) :
      layer.map((span, i) => ({ where: xValue(i), span })));
    const area = d3.area().curve(d3.curveLinear)
      .x((point) => x(point.where)).y0((point) => y(point.span[0])).y1((point) => y(point.span[1]));
    const group = makeSvg('g', { class: 'areas' });
    stacked.forEach((layer, k) => {
      const language = series.languages[k];
      const path = makeSvg('path', { class: 'area', d: area(points(layer)), fill: colourOf(language) });
      path.setAttribute('data-language', languageName(language));
      group.append(path);
    });
    svg.append(group);
  }

  function draw() {
    const start = performance.now();
    const width = chartBox.clientWidth;
    const height = chartBox.clientHeight;
    drawnSize = `${width}x${height}`;
    hideTip();
    const svg = makeSvg('svg', { width, height, viewBox: `0 0 ${width} ${height}`, tabindex: 0, role: 'group' });
    svg.setAttribute('aria-label', `${measure} per language at each commit; arrow keys step through the commits`);
    const bottom = height - MARGIN.bottom;
    const top = d3.max(series.totals) || 0;
    const y = d3.scaleLinear().domain([0, top || 1]).nice().range([bottom, MARGIN.top]);
    const x = xScale(width);
    drawAxes(svg, x, y, width, height);
    drawAreas(svg, x, y);
    if (!top) {
      const blank = makeSvg('text', { class: 'blank', x: (MARGIN.left + width - MARGIN.right) / 2, y: (MARGIN.top + bottom) / 2,
        'text-anchor': 'middle' });
      blank.textContent = `No matching ${measure} in this directory at any commit.`;
      svg.append(blank);
    }
    svg.append(makeSvg('rect', { class: 'frame', x: MARGIN.left, y: MARGIN.top,
      width: Math.max(0, width - MARGIN.left - MARGIN.right), height: Math.max(0, bottom - MARGIN.top) }));
    // The rule over the commit in the tooltip: dashes on a pale line, to show
    // on dark and light areas alike.
    const rule = makeSvg('g', { class: 'rule', visibility: 'hidden' });
    rule.append(makeSvg('line', { class: 'under', y1: MARGIN.top, y2: bottom }),
      makeSvg('line', { class: 'over', y1: MARGIN.top, y2: bottom }));
    const mark = makeSvg('circle', { class: 'mark', r: 3.5, visibility: 'hidden' });
    svg.append(rule, mark);
    const positions = commits.map((_, i) => (commits.length === 1 ? x(0) : x(xValue(i))));
    chart = { svg, x, y, rule, mark, positions };
    chartBox.replaceChildren(svg);
    listenChart(svg);
    performance.measure('dirtally:draw', { start });
  }

  function drawLegend() {
    const last = commits.length - 1;
    const items = series.languages.map((language, k) => {
      const item = make('li');
      const name = make('span', language === null ? 'name none' : 'name', languageName(language));
      item.append(swatch(language), name, make('span', 'latest', count(series.rows[last][k])));
      item.title = `${count(series.rows[last][k])} ${measure} at the last commit`;
      return item;
    });
    document.getElementById('legend-items').replaceChildren(...items);
  }

  // --- Tooltip -----------------------------------------------------------------

  // The commit nearest to x (in the chart's pixels).
  function nearest(x) {
    const positions = chart.positions;
    const i = d3.bisectLeft(positions, x);
    if (i <= 0) return 0;
    if (i >= positions.length) return positions.length - 1;
    return x - positions[i - 1] <= positions[i] - x ? i - 1 : i;
  }

  function tipRows(i) {
    const total = series.totals[i];
    const pairs = series.languages.map((language, k) => [language, series.rows[i][k]]).filter(([, n]) => n > 0);
    pairs.sort((a, b) => b[1] - a[1] || (a[0] === null ? 1 : b[0] === null ? -1 : a[0] < b[0] ? -1 : 1));
    return languageTable(pairs, total);
  }

  function tipFacts(i) {
    const facts = [`commit ${i + 1} of ${commits.length}`];
    // With --step a point stands for the commits left out after it.
    if (commits[i].standsFor > 1) facts.push(`stands for ${count(commits[i].standsFor)} commits`);
    if (!series.present[i]) {
      facts.push('the directory is not in this commit');
    } else {
      const total = series.totals[i];
      facts.push(`${counted(total, measure)}${report.count_mode === 'direct' ? ' in this directory' : ''}`);
    }
    return facts.map((fact) => make('div', 'fact', fact));
  }

  // Shows commit i's tooltip, near (px, py) in the viewport or, without
  // them, beside the commit's mark.
  function showTip(i, px, py) {
    at = i;
    const commit = commits[i];
    const parts = [make('div', 'when', dateText(commit.date)), make('div', 'commit', shortId(commit)), ...tipFacts(i)];
    if (series.totals[i]) parts.push(tipRows(i));
    tip.replaceChildren(...parts);
    tip.hidden = false;
    const left = chart.positions[i];
    const top = chart.y(series.totals[i]);
    chart.rule.setAttribute('transform', `translate(${left},0)`);
    chart.rule.setAttribute('visibility', 'visible');
    chart.mark.setAttribute('cx', left);
    chart.mark.setAttribute('cy', top);
    chart.mark.setAttribute('visibility', 'visible');
    if (px === undefined) {
      const box = chart.svg.getBoundingClientRect();
      px = box.left + left;
      py = box.top + top;
    }
    placeTip(px, py);
  }

  function hideTip() {
    tip.hidden = true;
    at = -1;
    if (chart) {
      chart.rule.setAttribute('visibility', 'hidden');
      chart.mark.setAttribute('visibility', 'hidden');
    }
  }

  // What the tooltip says, for a screen reader.
  function announce(i) {
    const total = series.present[i] ? counted(series.totals[i], measure) : 'directory not present';
    document.getElementById('status').textContent = `${dateText(commits[i].date)}, ${shortId(commits[i])}: ${total}`;
  }

  function listenChart(svg) {
    // A touch shows the tooltip too: pointerdown comes without a move.
    const follow = (event) => {
      const box = svg.getBoundingClientRect();
      const i = nearest(event.clientX - box.left);
      if (i !== at) showTip(i, event.clientX, event.clientY);
      else placeTip(event.clientX, event.clientY);
    };
    svg.addEventListener('pointermove', follow);
    svg.addEventListener('pointerdown', follow);
    // The tooltip stays for keyboard focus, and after a tap.
    svg.addEventListener('pointerleave', (event) => {
      if (event.pointerType !== 'touch' && !svg.matches(':focus-visible')) hideTip();
    });
    svg.addEventListener('focus', () => {
      if (!svg.matches(':focus-visible')) return;
      const i = at >= 0 ? at : commits.length - 1;
      showTip(i);
      announce(i);
    });
    svg.addEventListener('blur', hideTip);
    svg.addEventListener('keydown', onChartKey);
  }

  function onChartKey(event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const last = commits.length - 1;
    const from = at >= 0 ? at : last;
    const moves = { ArrowLeft: from - 1, ArrowRight: from + 1, Home: 0, End: last, PageUp: from - 10, PageDown: from + 10 };
    if (event.key in moves) {
      const i = Math.min(last, Math.max(0, moves[event.key]));
      showTip(i);
      announce(i);
      event.preventDefault();
    } else if (event.key === 'Escape') {
      hideTip();
    }
  }

  // --- The picker --------------------------------------------------------------

  function relative(dir) {
    return dir.depth ? dir.names.join('/') : String(report.root);
  }

  function option(dir, index) {
    const item = make('li');
    item.id = `dir-${index}`;
    item.setAttribute('role', 'option');
    item.setAttribute('aria-selected', dir === chosen ? 'true' : 'false');
    item.title = dir.path;
    const where = make('span', 'where');
    if (dir.depth > 1) where.append(make('span', 'parent', dir.names.slice(0, -1).join('/') + '/'));
    where.append(make('span', 'name', dir.depth ? dir.names[dir.depth - 1] : String(report.root)));
    const amount = latestOf(dir);
    const latest = amount === null ? make('span', 'count gone', 'gone') : make('span', 'count', count(amount));
    latest.title = amount === null ? 'not in the last commit' : `${counted(amount, measure)} at the last commit`;
    item.append(where, latest);
    item.addEventListener('click', () => choose(dir));
    return item;
  }

  function drawList() {
    const words = filter.value.trim().toLowerCase();
    const matches = words ? dirs.filter((dir) => relative(dir).toLowerCase().includes(words)) : dirs;
    shown = matches.slice(0, MAX_ROWS);
    const items = shown.map(option);
    if (!items.length) items.push(make('li', 'empty', 'No directory matches.'));
    list.replaceChildren(...items);
    const more = document.getElementById('dirs-more');
    more.hidden = matches.length <= MAX_ROWS;
    more.textContent = `and ${count(matches.length - MAX_ROWS)} more: type to narrow the list`;
    setActive(shown.indexOf(chosen) >= 0 ? shown.indexOf(chosen) : shown.length ? 0 : -1, false);
  }

  function setActive(index, scroll) {
    const previous = document.getElementById(`dir-${active}`);
    if (previous) previous.classList.remove('active');
    active = index;
    const item = document.getElementById(`dir-${active}`);
    if (item) {
      item.classList.add('active');
      filter.setAttribute('aria-activedescendant', item.id);
      if (scroll) item.scrollIntoView({ block: 'nearest' });
    } else {
      filter.removeAttribute('aria-activedescendant');
    }
  }

  function onFilterKey(event) {
    const steps = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
    if (event.key in steps && shown.length) {
      setActive(Math.min(shown.length - 1, Math.max(0, (active < 0 ? 0 : active) + steps[event.key])), true);
      event.preventDefault();
    } else if (event.key === 'Enter' && active >= 0) {
      choose(shown[active]);
      event.preventDefault();
    }
  }

  function choose(dir) {
    chosen = dir;
    for (const item of list.children) {
      if (item.id) item.setAttribute('aria-selected', shown[Number(item.id.slice(4))] === dir ? 'true' : 'false');
    }
    const index = shown.indexOf(dir);
    if (index >= 0) setActive(index, true);
    document.getElementById('chart-title').textContent = dir.path;
    redraw();
  }

  // The chosen directory's chart, note and legend, in the measure charted.
  function redraw() {
    series = seriesOf(chosen);
    const mode = report.count_mode === 'direct' ? 'its own files' : 'its whole subtree';
    document.getElementById('chart-note').textContent =
      `${measureTitle(measure)} per language at each commit, counting ${mode}.`;
    // The legend first: the chart takes the height it leaves.
    drawLegend();
    draw();
  }

  // --- The measure -------------------------------------------------------------

  function useMeasure(next) {
    measure = next;
    measureIndex = measures.indexOf(next);
  }

  function setMeasure(next) {
    if (next === measure || !measures.includes(next)) return;
    useMeasure(next);
    measureFact.textContent = measure;
    // The picker's counts are in the measure too.
    drawList();
    redraw();
  }

  // --- Header ------------------------------------------------------------------

  function drawHeader() {
    document.title = `${report.root} \u2014 dirtally history`;
    document.getElementById('title').textContent = String(report.root ?? '');
    document.getElementById('path').textContent = String(report.path ?? '');
    const facts = document.getElementById('facts');
    fact(facts, 'Languages', String(report.lang ?? ''));
    const all = commits.reduce((total, commit) => total + commit.standsFor, 0);
    fact(facts, 'Commits', all > commits.length ? `${count(commits.length)} of ${count(all)}` : count(commits.length));
    if (typeof report.step === 'string' && report.step) fact(facts, 'Step', report.step);
    if (commits.length) {
      const days = commits.map((commit) => dayOf(commit.date)).filter(Boolean).sort();
      const first = days[0] || '';
      const last = days[days.length - 1] || '';
      fact(facts, 'Dates', first === last ? first : `${first} \u2013 ${last}`);
      const described = (commit) => `${shortId(commit)}, ${dateText(commit.date)}`;
      fact(facts, 'First commit', described(commits[0]));
      fact(facts, 'Last commit', described(commits[commits.length - 1]));
    }
    fact(facts, 'Counts', report.count_mode === 'direct' ? 'own files of each directory' : 'whole subtrees');
    if (report.max_depth !== null && report.max_depth !== undefined) fact(facts, 'Depth', `at most ${report.max_depth}`);
    measureFact = fact(facts, 'Measure', measure);
  }

  function showMessage(text) {
    document.getElementById('main').replaceChildren(make('p', 'message', text));
  }

  // --- Start -------------------------------------------------------------------

  function start() {
    try {
      report = JSON.parse(document.getElementById('dirtally-data').textContent);
    } catch (error) {
      showMessage('The history embedded in this page could not be read.');
      return;
    }
    commits = (Array.isArray(report.commits) ? report.commits : []).map((commit) => {
      const [id, date, standsFor] = Array.isArray(commit) ? commit : [];
      return { commit: String(id ?? ''), date: String(date ?? ''), standsFor: Number.isInteger(standsFor) ? standsFor : 1 };
    });
    measures = Array.isArray(report.measures) ? report.measures.filter((key) => typeof key === 'string') : [];
    if (measures[0] !== 'files') measures = ['files'];
    useMeasure(opening());
    drawHeader();
    if (!commits.length) {
      showMessage('No commits.');
      return;
    }
    times = placeCommits();
    dirs = collectDirs();
    chosen = dirs[0];
    drawList();
    choose(chosen);
    if (measures.length > 1) measureControl(measures, measure, setMeasure);
    filter.addEventListener('input', drawList);
    filter.addEventListener('keydown', onFilterKey);
    document.addEventListener('keydown', (event) => { if (event.key === 'Escape') hideTip(); });
    onResized(chartBox, () => {
      if (`${chartBox.clientWidth}x${chartBox.clientHeight}` !== drawnSize) draw();
    });
  }

  start();
})();
