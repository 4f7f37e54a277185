  // --- Shared helpers --------------------------------------------------------
  // From src/render/pages/helpers.js: cmake/embed_page.cmake puts this text
  // inside each page's function, so it sees the page's `report`, read before
  // any of these run.

  const GREY = '#cfcfcf';    // languages without a colour, files without a language
  const COLOUR = /^#[0-9a-fA-F]{3,8}$/;
  const TIP_ROWS = 12;       // languages listed in a tooltip at most

  const numbers = new Intl.NumberFormat();
  const tip = document.getElementById('tip');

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

  const languageName = (language) => (language === null ? 'no language' : language);
  const join = (parent, name) => (parent.endsWith('/') ? parent + name : parent + '/' + name);

  // The tooltip's table of [language, amount] pairs (null for no language),
  // in their order, each with its share of total.
  function languageTable(pairs, total) {
    const rows = make('table', 'langs');
    for (const [language, n] of pairs.slice(0, TIP_ROWS)) {
      const row = rows.insertRow();
      const name = row.insertCell();
      name.append(swatch(language), languageName(language));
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

  // Puts the tooltip beside (x, y) in the viewport, on whichever side keeps
  // it in view.
  function placeTip(x, y) {
    const gap = 14;
    const { width, height } = tip.getBoundingClientRect();
    const left = x + gap + width > innerWidth ? Math.max(0, x - gap - width) : x + gap;
    const top = y + gap + height > innerHeight ? Math.max(0, y - gap - height) : y + gap;
    tip.style.left = left + 'px';
    tip.style.top = top + 'px';
  }

  // A term and its value in the header's list; returns the value's element.
  function fact(list, term, value) {
    const group = make('div');
    const detail = make('dd', '', value);
    group.append(make('dt', '', term), detail);
    list.append(group);
    return detail;
  }

  // Calls redraw once a frame at most while box changes size.
  function onResized(box, redraw) {
    let pending = 0;
    new ResizeObserver(() => {
      cancelAnimationFrame(pending);
      pending = requestAnimationFrame(redraw);
    }).observe(box);
  }

  // A measure's name as a control or a heading shows it: "files" as "Files".
  const measureTitle = (key) => key.charAt(0).toUpperCase() + key.slice(1);

  // Fills the page's measure control (a <select id="measure"> in a
  // #measures box, hidden until now) with `measures` in their order, shows
  // `current` in it, and calls pick(measure) when another is chosen.
  function measureControl(measures, current, pick) {
    const select = document.getElementById('measure');
    for (const key of measures) {
      const option = make('option', '', measureTitle(key));
      option.value = key;
      select.append(option);
    }
    select.value = current;
    select.addEventListener('change', () => pick(select.value));
    document.getElementById('measures').hidden = false;
  }
