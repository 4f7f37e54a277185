// The directory map: a zoomable treemap of the report embedded in the page.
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
  const TIP_ROWS = 12;       // languages listed in a tooltip at most
  const GREY = '#cfcfcf';    // languages without a colour, files without a language
  const BARE = '#eef1f4';    // a directory with no counted files of its own
  const VEIL = 'linear-gradient(rgba(255, 255, 255, 0.7), rgba(255, 255, 255, 0.7)), ';
  const COLOUR = /^#[0-9a-fA-F]{3,8}$/;

  const numbers = new Intl.NumberFormat();
  const nodeOf = new WeakMap();  // tile element -> node of the view's layout
  const mixes = new WeakMap();   // directory -> its subtree's languages, when counts are direct
  const mapBox = document.getElementById('map');
  const tip = document.getElementById('tip');

  let report;        // the parsed report
  let measure;       // 'files', or 'lines' when the report counts lines
  let trail;         // the directories from the root down to the one in view
  let trailPaths;    // their paths
  let hot = null;    // tile under the pointer, or tapped
  let lastPointer = 'mouse';
  let drawnSize = '';

  // --- Small helpers ---------------------------------------------------------

  function make(tag, className, text) {
    const element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }

  const count = (n) => numbers.format(n);

  function percent(part, whole) {
    if (!whole) return '';
    const share = (100 * part) / whole;
    return share > 0 && share < 0.1 ? '<0.1%' : share.toFixed(1) + '%';
  }

  function colourOf(language) {
    const colour = language !== null && report.colors && report.colors[language];
    return typeof colour === 'string' && COLOUR.test(colour) ? colour : GREY;
  }

  function swatch(language) {
    const box = make('span', 'swatch');
    box.style.background = colourOf(language);
    return box;
  }

  // A directory's count by the report's count mode: files, or lines.
  const amount = (dir) => (measure === 'lines' ? dir.lines : dir.files) || 0;
  // Only direct counts carry a separate subtree; tree counts are their own.
  const subtreeOf = (dir) => (report.count_mode === 'direct' ? dir.subtree : amount(dir)) || 0;
  const childrenOf = (dir) => dir.children || [];
  // Subdirectories without files (shown with --show-empty) take no area.
  const hasArea = (dir) => childrenOf(dir).some((child) => subtreeOf(child) > 0);

  // [language, amount] pairs, largest first, then the remainder without a
  // language as [null, amount].
  function breakdown(languages, total) {
    const pairs = Object.entries(languages || {}).filter(([, n]) => n > 0);
    pairs.sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1));
    const rest = total - pairs.reduce((sum, [, n]) => sum + n, 0);
    if (rest > 0) pairs.push([null, rest]);
    return pairs;
  }

  const join = (parent, name) => (parent.endsWith('/') ? parent + name : parent + '/' + name);

  // A directory's share of its subtree that its shown children leave: its
  // own files, and those of subdirectories the report leaves out.
  function ownShare(dir) {
    let own = subtreeOf(dir);
    for (const child of childrenOf(dir)) own -= subtreeOf(child);
    return Math.max(0, own);
  }

  // --- Layout ----------------------------------------------------------------

  // The levels below the directory in view, laid out in a width x height box.
  // Layout nodes hold {dir, level}, or {dir, own} for the block of a
  // directory's own share beside its children. A directory at the last level
  // takes its whole subtree's area.
  function layout(width, height) {
    const expand = (item) => {
      if (item.own !== undefined || item.level >= LEVELS || !hasArea(item.dir)) return null;
      const items = item.dir.children.map((dir) => ({ dir, level: item.level + 1 }));
      const own = ownShare(item.dir);
      if (own > 0) items.push({ dir: item.dir, own });
      item.inner = true;
      return items;
    };
    const local = d3.hierarchy({ dir: trail[trail.length - 1], level: 0 }, expand);
    local.sum((item) => (item.own !== undefined ? item.own : item.inner ? 0 : subtreeOf(item.dir)));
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
    if (report.count_mode !== 'direct') return { languages: dir.languages, total: subtreeOf(dir) };
    // Directories count only their own files: add up the shown subtree once.
    let mix = mixes.get(dir);
    if (!mix) {
      mix = { languages: { ...dir.languages }, total: amount(dir) };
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
    if (report.count_mode === 'direct') return { languages: dir.languages, total: amount(dir) };
    const languages = { ...dir.languages };
    for (const child of childrenOf(dir)) {
      for (const [language, n] of Object.entries(child.languages || {})) {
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
    element.style.background = covered ? tint(subtreeMix(dir)) : bands(subtreeMix(dir), w >= h);
    element.setAttribute('data-path', pathOf(node));
    element.setAttribute('aria-label', `${dir.name}, ${count(amount(dir))} ${measure}`);
    element.tabIndex = 0;
    if (node.depth && w >= 30 && h >= 14) element.append(label(dir.name, w >= 70 && count(amount(dir)), 'name'));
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
    element.style.background = bands(ownMix(node.data.dir, node.data.own), w >= h);
    if (w >= 70 && h >= 14) element.append(label(`${measure} here`, count(node.value), 'here'));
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

  function tipRows(dir) {
    const total = amount(dir);
    const rows = make('table', 'langs');
    const pairs = breakdown(dir.languages, total);
    for (const [language, n] of pairs.slice(0, TIP_ROWS)) {
      const row = rows.insertRow();
      const name = row.insertCell();
      name.append(swatch(language), language === null ? 'no language' : language);
      if (language === null) name.className = 'none';
      row.insertCell().textContent = count(n);
      row.insertCell().textContent = percent(n, total);
    }
    if (pairs.length > TIP_ROWS) {
      const more = rows.insertRow().insertCell();
      more.colSpan = 3;
      more.className = 'more';
      more.textContent = `and ${pairs.length - TIP_ROWS} more`;
    }
    return rows;
  }

  function tipFacts(dir) {
    const facts = [];
    const here = report.count_mode === 'direct' ? ' in this directory' : '';
    if (measure === 'lines') facts.push(`${count(dir.lines || 0)} lines${here}`);
    facts.push(`${count(dir.files || 0)} files${here}`);
    if (report.count_mode === 'direct') facts.push(`${count(subtreeOf(dir))} ${measure} in its subtree`);
    return facts.map((fact) => make('div', 'fact', fact));
  }

  function showTip(node, x, y) {
    const dir = node.data.dir;
    const parts = [make('div', 'where', pathOf(node)), ...tipFacts(dir)];
    if (amount(dir)) parts.push(tipRows(dir));
    tip.replaceChildren(...parts);
    tip.hidden = false;
    placeTip(x, y);
  }

  function placeTip(x, y) {
    const gap = 14;
    const { width, height } = tip.getBoundingClientRect();
    const left = x + gap + width > innerWidth ? Math.max(0, x - gap - width) : x + gap;
    const top = y + gap + height > innerHeight ? Math.max(0, y - gap - height) : y + gap;
    tip.style.left = left + 'px';
    tip.style.top = top + 'px';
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
    const element = tileAt(event.target);
    if (event.key === 'Enter' && element) {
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
    let pending = 0;
    new ResizeObserver(() => {
      cancelAnimationFrame(pending);
      pending = requestAnimationFrame(onResize);
    }).observe(mapBox);
  }

  // --- Header and legend -----------------------------------------------------

  function fact(list, term, value) {
    const group = make('div');
    group.append(make('dt', '', term), make('dd', '', value));
    list.append(group);
  }

  function drawHeader() {
    document.title = `${report.root} \u2014 dirtally`;
    document.getElementById('title').textContent = report.root;
    document.getElementById('path').textContent = report.path;
    const facts = document.getElementById('facts');
    fact(facts, 'Languages', report.lang);
    fact(facts, 'Files', count(report.total_files || 0));
    if (measure === 'lines') fact(facts, 'Lines', count(report.total_lines || 0));
    fact(facts, 'Directories with files', count(report.dirs_with_files || 0));
    fact(facts, 'Counts', report.count_mode === 'direct' ? 'own files of each directory' : 'whole subtrees');
    if (report.max_depth !== null && report.max_depth !== undefined) fact(facts, 'Depth', `at most ${report.max_depth}`);
    fact(facts, 'Area', `${measure} in each subtree`);
  }

  function drawLegend() {
    const lines = measure === 'lines';
    const total = (lines ? report.total_lines : report.total_files) || 0;
    const items = breakdown(lines ? report.language_lines : report.language_counts, total).map(([language, n]) => {
      const item = make('li');
      const name = make('span', language === null ? 'name none' : 'name', language === null ? 'no language' : language);
      item.append(swatch(language), name, make('span', 'share', percent(n, total)));
      item.title = `${count(n)} ${measure}`;
      return item;
    });
    document.getElementById('legend-items').replaceChildren(...items);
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
    measure = report.total_lines !== undefined ? 'lines' : 'files';
    drawHeader();
    drawLegend();
    if (!report.total_files || !report.tree || !subtreeOf(report.tree)) {
      showMessage(report.total_files ? 'The matching files hold no lines.' : 'No matching files.');
      return;
    }
    trail = [report.tree];
    trailPaths = [typeof report.tree.path === 'string' ? report.tree.path : report.path];
    draw();
    listen();
  }

  start();
})();
