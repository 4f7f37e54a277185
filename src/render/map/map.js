// The directory map: a zoomable treemap of the report embedded in the page.
// Tiles are sized by one measure of the run (files, lines, bytes, …), which
// a control switches between when the run counts more than files.
// A report compared with an older commit (with "base_rev") can also be seen
// as a change view: tiles sized by the larger of the two counts and coloured
// on a diverging scale from shrunk through unchanged to grown.
//
// Every name and path from the report is hostile input: it reaches the page
// only as text (textContent) or as an attribute value (setAttribute), never as
// markup. Only the levels a view can show are laid out and drawn, so a view
// stays at a few thousand elements and a zoom costs the same whatever the size
// of the tree.
'use strict';
(function () {
  const LEVELS = 3;          // levels drawn below the directory in view
  const MAX_TILES = 3000;    // tiles drawn in one view at most
  const MIN_SIDE = 6;        // px: smaller tiles are left to their parent's fill
  const HEADER = 17;         // px: the label strip of a tile whose children are drawn
  const FRAME = 2;           // px: a parent's frame around its children
  const BARE = '#eef1f4';    // a directory with no counted files of its own
  const VEIL = 'linear-gradient(rgba(255, 255, 255, 0.7), rgba(255, 255, 255, 0.7)), ';
  // The change view's scale: unchanged, and the ends for all gone and all new.
  const SAME = [206, 210, 214];
  const SHRUNK = [178, 24, 43];
  const GROWN = [33, 102, 172];

  const nodeOf = new WeakMap();  // tile element -> node of the view's layout
  const mapBox = document.getElementById('map');

  let report;        // the parsed report
  let measures;      // the run's measures in the report's order: 'files', then 'lines', 'bytes', …
  let measure;       // the one the areas are in
  let slot;          // its place in `measures`, and in the arrays of the map's counts
  let mixes;         // directory -> its subtree's languages, when counts are direct
  let shares;        // directory -> its languages, by the measure in view
  let trail;         // the directories from the root down to the one in view
  let trailPaths;    // their paths
  let hot = null;    // tile under the pointer, or tapped
  let lastPointer = 'mouse';
  let drawnSize = '';
  let view = 'languages';  // or 'change', when the report has a base
  let areaFact;              // the header's word on what the areas are

  // @HELPERS@ (src/render/pages/helpers.js, put in at build time)

  // --- Counts ----------------------------------------------------------------

  // The map's own counts ("subtree", each language's) are the file count
  // when the run counts only files, else an array of every measure of the
  // run in the report's order.
  const pick = (value) => (Array.isArray(value) ? value[slot] : slot === 0 ? value : 0) || 0;
  // A directory's count by the report's count mode, in the measure in view.
  const amount = (dir) => dir[measure] || 0;
  // Only direct counts carry a separate subtree; tree counts are their own.
  const subtreeOf = (dir) => (report.count_mode === 'direct' ? pick(dir.subtree) : amount(dir));
  // The same at the base commit.
  const baseAmount = (dir) => dir['base_' + measure] || 0;
  const baseSubtreeOf = (dir) => (report.count_mode === 'direct' ? pick(dir.base_subtree) : baseAmount(dir));
  // A directory's languages in the measure in view, as {language: amount}.
  function languagesOf(dir) {
    if (measures.length === 1) return dir.languages || {};
    let languages = shares.get(dir);
    if (!languages) {
      languages = Object.fromEntries(Object.entries(dir.languages || {}).map(([language, n]) => [language, pick(n)]));
      shares.set(dir, languages);
    }
    return languages;
  }
  const changing = () => view === 'change';
  // A tile's area: in the change view the larger of the two counts, so that
  // a directory that is gone keeps a tile.
  const sizeOf = (dir) => (changing() ? Math.max(subtreeOf(dir), baseSubtreeOf(dir)) : subtreeOf(dir));
  const childrenOf = (dir) => dir.children || [];
  // Subdirectories without files (shown with --show-empty) take no area.
  const hasArea = (dir) => childrenOf(dir).some((child) => sizeOf(child) > 0);

  // [language, amount] pairs, largest first, then the remainder without a
  // language as [null, amount].
  function breakdown(languages, total) {
    const pairs = Object.entries(languages || {}).filter(([, n]) => n > 0);
    pairs.sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1));
    const rest = total - pairs.reduce((sum, [, n]) => sum + n, 0);
    if (rest > 0) pairs.push([null, rest]);
    return pairs;
  }

  // A directory's share of its subtree that its shown children leave: its
  // own files, and those of subdirectories the report leaves out.
  function ownShare(dir, subtree = subtreeOf) {
    let own = subtree(dir);
    for (const child of childrenOf(dir)) own -= subtree(child);
    return Math.max(0, own);
  }

  // The same at the base commit, and the area it takes in the view.
  const baseOwnShare = (dir) => ownShare(dir, baseSubtreeOf);
  const ownSize = (dir) => (changing() ? Math.max(ownShare(dir), baseOwnShare(dir)) : ownShare(dir));

  // --- Layout ----------------------------------------------------------------

  // The levels below the directory in view, laid out in a width x height box.
  // Layout nodes hold {dir, level}, or {dir, own} for the block of a
  // directory's own share beside its children. A directory at the last level
  // takes its whole subtree's area.
  function layout(width, height) {
    const expand = (item) => {
      if (item.own !== undefined || item.level >= LEVELS || !hasArea(item.dir)) return null;
      const items = item.dir.children.map((dir) => ({ dir, level: item.level + 1 }));
      const own = ownSize(item.dir);
      if (own > 0) items.push({ dir: item.dir, own });
      item.inner = true;
      return items;
    };
    const local = d3.hierarchy({ dir: trail[trail.length - 1], level: 0 }, expand);
    local.sum((item) => (item.own !== undefined ? item.own : item.inner ? 0 : sizeOf(item.dir)));
    local.sort((a, b) => b.value - a.value);
    const fits = (node) => node.x1 - node.x0 >= 48 && node.y1 - node.y0 >= 2 * HEADER + MIN_SIDE;
    const side = (node) => (node.depth ? FRAME : 0);
    return d3.treemap()
      .tile(d3.treemapSquarify)
      .size([width, height])
      .paddingTop((node) => (node.depth ? (fits(node) ? HEADER : FRAME) : 0))
      .paddingLeft(side).paddingRight(side).paddingBottom(side)(local);
  }

  const big = (node) => node.value > 0 && node.x1 - node.x0 >= MIN_SIDE && node.y1 - node.y0 >= MIN_SIDE;

  // Marks the nodes to draw, level by level, largest first once the budget
  // for tiles runs short.
  function choose(local) {
    let level = big(local) ? [local] : [];
    let drawn = 0;
    while (level.length && drawn < MAX_TILES) {
      if (drawn + level.length > MAX_TILES) {
        level.sort((a, b) => b.value - a.value);
        level.length = MAX_TILES - drawn;
      }
      const next = [];
      for (const node of level) {
        node.drawn = true;
        if (node.children) for (const child of node.children) if (big(child)) next.push(child);
      }
      drawn += level.length;
      level = next;
    }
  }

  // A layout node's path: the report's, or made from the names down from the
  // directory in view.
  function pathOf(node) {
    if (typeof node.data.dir.path === 'string') return node.data.dir.path;
    return node.parent ? join(pathOf(node.parent), node.data.dir.name) : trailPaths[trailPaths.length - 1];
  }

  // --- Fills -----------------------------------------------------------------

  // The files of a directory's whole subtree, as {languages, total}.
  function subtreeMix(dir) {
    if (report.count_mode !== 'direct') return { languages: languagesOf(dir), total: subtreeOf(dir) };
    // Directories count only their own files: add up the shown subtree once.
    let mix = mixes.get(dir);
    if (!mix) {
      mix = { languages: { ...languagesOf(dir) }, total: amount(dir) };
      for (const child of childrenOf(dir)) {
        const below = subtreeMix(child);
        mix.total += below.total;
        for (const [language, n] of Object.entries(below.languages || {})) {
          mix.languages[language] = (mix.languages[language] || 0) + n;
        }
      }
      mixes.set(dir, mix);
    }
    return mix;
  }

  // The files a directory's shown children leave, as {languages, total}.
  function ownMix(dir, own) {
    if (report.count_mode === 'direct') return { languages: languagesOf(dir), total: amount(dir) };
    const languages = { ...languagesOf(dir) };
    for (const child of childrenOf(dir)) {
      for (const [language, n] of Object.entries(languagesOf(child))) {
        languages[language] = Math.max(0, (languages[language] || 0) - n);
      }
    }
    return { languages, total: own };
  }

  // A pale tint of the largest language, for the frame of a directory whose
  // children are drawn over it.
  function tint({ languages, total }) {
    return total ? VEIL + colourOf(breakdown(languages, total)[0][0]) : BARE;
  }

  // Hard-edged bands, one per language in proportion, across the longer side.
  function bands({ languages, total }, wide) {
    if (!total) return BARE;
    const pairs = breakdown(languages, total);
    if (pairs.length === 1) return colourOf(pairs[0][0]);
    const stops = [];
    let at = 0;
    for (const [language, n] of pairs) {
      const end = at + (100 * n) / total;
      stops.push(`${colourOf(language)} ${at.toFixed(3)}% ${end.toFixed(3)}%`);
      at = end;
    }
    return `linear-gradient(${wide ? 'to right' : 'to bottom'}, ${stops.join(', ')})`;
  }

  // --- Change ----------------------------------------------------------------

  const hasBase = () => typeof report.base_rev === 'string';
  const baseName = () => report.base_rev.slice(0, 12);
  const signed = (n) => (n > 0 ? '+' + count(n) : n < 0 ? '-' + count(-n) : '\u00b10');
  const rgb = (channels) => `rgb(${channels.map(Math.round).join(', ')})`;

  // A change from -1 (all gone) through 0 (unchanged) to 1 (all new) on the
  // diverging scale. The square root lets small changes show, and any change
  // takes at least a fifth of the way from the neutral grey.
  function scaleColour(change) {
    if (!change) return rgb(SAME);
    const t = 0.2 + 0.8 * Math.sqrt(Math.min(1, Math.abs(change)));
    const end = change < 0 ? SHRUNK : GROWN;
    return rgb(SAME.map((channel, i) => channel + (end[i] - channel) * t));
  }

  // Now against the base, as a share of the larger of the two.
  function changeColour(now, then) {
    const larger = Math.max(now, then);
    return larger ? scaleColour((now - then) / larger) : BARE;
  }

  // --- Drawing ---------------------------------------------------------------

  function place(element, node, width, height) {
    const style = element.style;
    style.left = (100 * node.x0) / width + '%';
    style.top = (100 * node.y0) / height + '%';
    style.width = (100 * (node.x1 - node.x0)) / width + '%';
    style.height = (100 * (node.y1 - node.y0)) / height + '%';
  }

  function label(name, amountText, nameClass) {
    const box = make('span', 'label');
    box.append(make('span', nameClass, name));
    if (amountText) box.append(make('span', 'count', amountText));
    return box;
  }

  // A directory: its languages in bands, or a tint under children drawn over it.
  function tile(node, width, height) {
    const dir = node.data.dir;
    const w = node.x1 - node.x0;
    const h = node.y1 - node.y0;
    const element = make('div', node.depth ? 'tile' : 'tile top');
    place(element, node, width, height);
    const covered = node.children && node.children.some((child) => child.drawn);
    let shown = count(amount(dir));
    if (changing()) {
      const fill = changeColour(subtreeOf(dir), baseSubtreeOf(dir));
      element.style.background = covered && fill !== BARE ? VEIL + fill : fill;
      shown = signed(subtreeOf(dir) - baseSubtreeOf(dir));
      element.setAttribute('aria-label', `${dir.name}, ${count(amount(dir))} ${measure}, ${signed(amount(dir) - baseAmount(dir))}`);
    } else {
      element.style.background = covered ? tint(subtreeMix(dir)) : bands(subtreeMix(dir), w >= h);
      element.setAttribute('aria-label', `${dir.name}, ${count(amount(dir))} ${measure}`);
    }
    element.setAttribute('data-path', pathOf(node));
    element.tabIndex = 0;
    if (node.depth && w >= 30 && h >= 14) element.append(label(dir.name, w >= 70 && shown, 'name'));
    nodeOf.set(element, node);
    return element;
  }

  // The files a directory's shown children leave. The pointer passes through
  // to the directory's tile below.
  function ownBlock(node, width, height) {
    const w = node.x1 - node.x0;
    const h = node.y1 - node.y0;
    const element = make('div', 'own');
    place(element, node, width, height);
    const dir = node.data.dir;
    let shown = count(node.value);
    if (changing()) {
      element.style.background = changeColour(ownShare(dir), baseOwnShare(dir));
      shown = signed(ownShare(dir) - baseOwnShare(dir));
    } else {
      element.style.background = bands(ownMix(dir, node.data.own), w >= h);
    }
    if (w >= 70 && h >= 14) element.append(label(`${measure} here`, shown, 'here'));
    return element;
  }

  function draw() {
    const start = performance.now();
    drawCrumbs();
    const width = mapBox.clientWidth;
    const height = mapBox.clientHeight;
    drawnSize = `${width}x${height}`;
    hideTip();
    const local = layout(width, height);
    // A compared report can lead to a directory with nothing now, and a
    // measure to one whose files hold none of it.
    if (!local.value) {
      const text = hasBase() ? `No matching ${measure} here now.` : `The matching files here hold no ${measure}.`;
      mapBox.replaceChildren(make('p', 'message', text));
      return;
    }
    choose(local);
    const tiles = document.createDocumentFragment();
    local.eachBefore((node) => {
      if (!node.drawn || (node.parent && !node.parent.drawn)) return;
      tiles.append(node.data.own !== undefined ? ownBlock(node, width, height) : tile(node, width, height));
    });
    mapBox.replaceChildren(tiles);
    mapBox.style.setProperty('--map-ratio', String(width / Math.max(1, height)));
    performance.measure('dirtally:draw', { start, detail: { tiles: mapBox.childElementCount } });
  }

  function drawCrumbs() {
    const items = [];
    trail.forEach((dir, i) => {
      if (i) items.push(make('span', 'sep', '/'));
      if (i === trail.length - 1) {
        const here = make('span', 'here', dir.name);
        here.setAttribute('aria-current', 'location');
        items.push(here);
      } else {
        const up = make('button', 'crumb', dir.name);
        up.type = 'button';
        up.addEventListener('click', () => zoomTo(trail.slice(0, i + 1), trailPaths.slice(0, i + 1), true));
        items.push(up);
      }
    });
    document.getElementById('crumbs').replaceChildren(...items);
  }

  // --- Zoom ------------------------------------------------------------------

  // Shows the last directory of `dirs` (root first), with `paths` theirs.
  function zoomTo(dirs, paths, focus) {
    const left = trail[trail.length - 1];
    trail = dirs;
    trailPaths = paths;
    draw();
    if (!focus) return;
    // Going up, the directory just left keeps the focus; going down, the new top.
    for (const element of mapBox.children) {
      if (nodeOf.has(element) && nodeOf.get(element).data.dir === left) return element.focus();
    }
    if (mapBox.firstElementChild) mapBox.firstElementChild.focus();
  }

  // Into the directory of a layout node below the one in view.
  function zoomInto(node, focus) {
    const chain = node.ancestors().reverse().slice(1);
    zoomTo(trail.concat(chain.map((n) => n.data.dir)), trailPaths.concat(chain.map(pathOf)), focus);
  }

  function zoomOut() {
    if (trail.length > 1) zoomTo(trail.slice(0, -1), trailPaths.slice(0, -1), true);
  }

  const canZoom = (node) => node.depth > 0 && hasArea(node.data.dir);

  // --- Tooltip ---------------------------------------------------------------

  const tipRows = (dir) => languageTable(breakdown(languagesOf(dir), amount(dir)), amount(dir));

  // Each count of the run, the measure in view first; in the change view
  // with its change since the base.
  function tipFacts(dir) {
    const direct = report.count_mode === 'direct';
    const here = direct ? ' in this directory' : '';
    const fact = changing()
      ? (now, then, what) => `${count(now || 0)} ${what}, ${signed((now || 0) - (then || 0))}`
      : (now, then, what) => `${count(now || 0)} ${what}`;
    const facts = [measure, ...measures.filter((other) => other !== measure)]
      .map((key) => fact(dir[key], dir['base_' + key], key + here));
    if (direct) facts.push(fact(subtreeOf(dir), baseSubtreeOf(dir), `${measure} in its subtree`));
    return facts.map((text) => make('div', 'fact', text));
  }

  function showTip(node, x, y) {
    const dir = node.data.dir;
    const parts = [make('div', 'where', pathOf(node)), ...tipFacts(dir)];
    if (amount(dir)) parts.push(tipRows(dir));
    tip.replaceChildren(...parts);
    tip.hidden = false;
    placeTip(x, y);
  }

  function hideTip() {
    tip.hidden = true;
    setHot(null);
  }

  function setHot(element) {
    if (hot === element) return;
    if (hot) hot.classList.remove('hot');
    hot = element;
    if (hot) hot.classList.add('hot');
  }

  // --- Events ----------------------------------------------------------------

  const tileAt = (target) => (target instanceof Element ? target.closest('.tile') : null);

  function onPointerMove(event) {
    lastPointer = event.pointerType || 'mouse';
    if (lastPointer === 'touch') return;
    const element = tileAt(event.target);
    if (!element) return hideTip();
    if (element !== hot) {
      setHot(element);
      showTip(nodeOf.get(element), event.clientX, event.clientY);
    } else {
      placeTip(event.clientX, event.clientY);
    }
  }

  // A tap shows the tooltip; a second tap on the same tile zooms.
  function onClick(event) {
    const element = tileAt(event.target);
    if (!element) return;
    const node = nodeOf.get(element);
    if (lastPointer === 'touch' && element !== hot) {
      setHot(element);
      showTip(node, event.clientX, event.clientY);
      return;
    }
    if (canZoom(node)) zoomInto(node, event.detail === 0);
  }

  function onKeyDown(event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    // The page's controls keep their own keys.
    if (event.target instanceof HTMLSelectElement) return;
    const element = tileAt(event.target);
    if ((event.key === 'c' || event.key === 'C') && hasBase()) {
      setView(changing() ? 'languages' : 'change');
      event.preventDefault();
    } else if (event.key === 'Enter' && element) {
      const node = nodeOf.get(element);
      if (canZoom(node)) zoomInto(node, true);
      event.preventDefault();
    } else if ((event.key === 'Escape' || event.key === 'Backspace') && trail.length > 1) {
      zoomOut();
      event.preventDefault();
    } else if (event.key === 'Escape') {
      hideTip();
    }
  }

  // Keyboard focus shows the tooltip next to the tile.
  function onFocusIn(event) {
    const element = tileAt(event.target);
    if (!element || !element.matches(':focus-visible')) return;
    const box = element.getBoundingClientRect();
    setHot(element);
    showTip(nodeOf.get(element), box.left + Math.min(box.width, 24), box.top + Math.min(box.height, 12));
  }

  function onResize() {
    if (`${mapBox.clientWidth}x${mapBox.clientHeight}` !== drawnSize) draw();
  }

  function listen() {
    mapBox.addEventListener('pointermove', onPointerMove);
    mapBox.addEventListener('pointerdown', (event) => { lastPointer = event.pointerType || 'mouse'; });
    mapBox.addEventListener('pointerleave', (event) => { if (event.pointerType !== 'touch') hideTip(); });
    mapBox.addEventListener('click', onClick);
    mapBox.addEventListener('focusin', onFocusIn);
    mapBox.addEventListener('focusout', (event) => { if (!mapBox.contains(event.relatedTarget)) hideTip(); });
    document.addEventListener('keydown', onKeyDown);
    onResized(mapBox, onResize);
  }

  // --- Header and legend -----------------------------------------------------

  // A total, with its change since the base when there is one.
  function total(key) {
    const now = report[key] || 0;
    return hasBase() ? `${count(now)} (${signed(now - (report['base_' + key] || 0))})` : count(now);
  }

  const titleOf = (key) => key.charAt(0).toUpperCase() + key.slice(1);
  // The report's members by language for the measure in view: "language_counts" for files.
  const languagesKey = () => (measure === 'files' ? 'language_counts' : 'language_' + measure);

  const areaText = () => (changing() ? `larger of ${measure} now and at ${baseName()}` : `${measure} in each subtree`);

  function drawHeader() {
    document.title = `${report.root} \u2014 dirtally`;
    document.getElementById('title').textContent = report.root;
    document.getElementById('path').textContent = report.path;
    const facts = document.getElementById('facts');
    fact(facts, 'Languages', report.lang);
    for (const key of measures) fact(facts, titleOf(key), total('total_' + key));
    fact(facts, 'Directories with files', total('dirs_with_files'));
    fact(facts, 'Counts', report.count_mode === 'direct' ? 'own files of each directory' : 'whole subtrees');
    if (report.max_depth !== null && report.max_depth !== undefined) fact(facts, 'Depth', `at most ${report.max_depth}`);
    if (hasBase()) fact(facts, 'Compared with', baseName());
    areaFact = fact(facts, 'Area', areaText());
  }

  function drawLegend() {
    const total = report['total_' + measure] || 0;
    if (hasBase()) return drawChangeLegend(total);
    const items = breakdown(report[languagesKey()], total).map(([language, n]) => {
      const item = make('li');
      const name = make('span', language === null ? 'name none' : 'name', language === null ? 'no language' : language);
      item.append(swatch(language), name, make('span', 'share', percent(n, total)));
      item.title = `${count(n)} ${measure}`;
      return item;
    });
    document.getElementById('legend-items').replaceChildren(...items);
  }

  // With a base: the languages with their change, and in the change view the
  // colour scale above them.
  function drawChangeLegend(total) {
    const baseTotal = report['base_total_' + measure] || 0;
    const pairs = new Map(breakdown(report[languagesKey()], total).map(([language, n]) => [language, [n, 0]]));
    for (const [language, n] of breakdown(report['base_' + languagesKey()], baseTotal)) {
      if (pairs.has(language)) pairs.get(language)[1] = n;
      else pairs.set(language, [0, n]);
    }
    // Languages only the base has come after those of now, largest first.
    const gone = [...pairs].filter(([, [now]]) => !now).sort((a, b) => b[1][1] - a[1][1]);
    const items = [...pairs].filter(([, [now]]) => now).concat(gone).map(([language, [now, then]]) => {
      const item = make('li');
      const name = make('span', language === null ? 'name none' : 'name', language === null ? 'no language' : language);
      const change = make('span', now > then ? 'delta up' : now < then ? 'delta down' : 'delta', signed(now - then));
      item.append(swatch(language), name, make('span', 'share', changing() ? count(now) : percent(now, total)), change);
      item.title = `${count(now)} ${measure}, ${count(then)} at ${baseName()}`;
      return item;
    });
    document.getElementById('legend-items').replaceChildren(...items);
    document.querySelector('#legend h2').textContent = changing() ? `Change since ${baseName()}` : 'Languages';
    drawScale();
  }

  // The change view's colour scale, from all gone through unchanged to all new.
  function drawScale() {
    const key = document.getElementById('change-key');
    key.hidden = !changing();
    if (key.hidden) return;
    const noteText = `Colour: the change in each subtree's ${measure}. Area: the larger of the counts now and at ${baseName()}.`;
    if (key.firstChild) {
      key.querySelector('.scale-note').textContent = noteText;
      return;
    }
    const stops = [];
    for (let i = 0; i <= 40; ++i) stops.push(`${scaleColour(i / 20 - 1)} ${(2.5 * i).toFixed(1)}%`);
    const bar = make('div', 'scale-bar');
    bar.style.background = `linear-gradient(to right, ${stops.join(', ')})`;
    const ends = make('div', 'scale-ends');
    for (const word of ['gone', 'halved', 'same', 'doubled', 'new']) ends.append(make('span', '', word));
    key.append(bar, ends, make('p', 'scale-note', noteText));
  }

  // The switch between the languages and the change view, shown when the
  // report has a base.
  function drawViews() {
    const box = document.getElementById('views');
    const button = (name, text) => {
      const element = make('button', 'view', text);
      element.type = 'button';
      element.setAttribute('data-view', name);
      element.addEventListener('click', () => setView(name));
      return element;
    };
    const hint = make('span', 'views-hint', 'or press ');
    hint.append(make('kbd', '', 'C'));
    box.append(make('span', 'views-label', 'Colour by'), button('languages', 'Languages'),
      button('change', `Change since ${baseName()}`), hint);
    box.hidden = false;
    markView();
  }

  function markView() {
    for (const element of document.querySelectorAll('#views .view')) {
      element.setAttribute('aria-pressed', String(element.getAttribute('data-view') === view));
    }
  }

  function setView(next) {
    if (next === view) return;
    const focused = tileAt(document.activeElement);
    const dir = focused && nodeOf.get(focused).data.dir;
    view = next;
    markView();
    drawLegend();
    areaFact.textContent = areaText();
    draw();
    if (!dir) return;
    for (const element of mapBox.children) {
      if (nodeOf.has(element) && nodeOf.get(element).data.dir === dir) return element.focus();
    }
  }

  // The measure the areas are in, offered when the run counts more than files.
  function drawMeasures() {
    const select = document.getElementById('measure');
    for (const key of measures) {
      const option = make('option', '', titleOf(key));
      option.value = key;
      select.append(option);
    }
    select.value = measure;
    select.addEventListener('change', () => setMeasure(select.value));
    document.getElementById('measures').hidden = false;
  }

  function useMeasure(next) {
    measure = next;
    slot = measures.indexOf(next);
    mixes = new WeakMap();
    shares = new WeakMap();
  }

  function setMeasure(next) {
    if (next === measure || !measures.includes(next)) return;
    useMeasure(next);
    drawLegend();
    areaFact.textContent = areaText();
    draw();
  }

  function showMessage(text) {
    document.body.classList.add('no-map');
    mapBox.replaceChildren(make('p', 'message', text));
  }

  // --- Start -----------------------------------------------------------------

  function start() {
    const begin = performance.now();
    try {
      report = JSON.parse(document.getElementById('dirtally-data').textContent);
    } catch (error) {
      showMessage('The report embedded in this page could not be read.');
      return;
    }
    performance.measure('dirtally:read', { start: begin });
    measures = Object.keys(report).filter((key) => key.startsWith('total_')).map((key) => key.slice(6));
    if (measures[0] !== 'files') measures = ['files'];
    // As before the control: lines when counted.
    useMeasure(measures.includes('lines') ? 'lines' : 'files');
    const empty = !report.total_files || !report.tree || !subtreeOf(report.tree);
    // A compared report whose files are all gone opens on the change.
    if (empty && hasBase() && report.tree && baseSubtreeOf(report.tree)) view = 'change';
    drawHeader();
    drawLegend();
    // Files that hold none of the measure in view may hold another.
    if (empty && !changing() && !(report.total_files && report.tree && measures.length > 1)) {
      showMessage(report.total_files ? `The matching files hold no ${measure}.` : 'No matching files.');
      return;
    }
    if (measures.length > 1) drawMeasures();
    if (hasBase()) drawViews();
    trail = [report.tree];
    trailPaths = [typeof report.tree.path === 'string' ? report.tree.path : report.path];
    draw();
    listen();
  }

  start();
})();
