// Histories for the history page's tests: each commit's tree given by its
// files, made into the data the program embeds (oldest commit first): per
// directory of any commit, a string of run-length series.
import { reportData } from './fixtures.mjs';

const byCodeUnits = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// Values, one per commit, as runs: "v" once, "v*n" n times.
export function runs(values) {
  const out = [];
  for (let i = 0; i < values.length;) {
    let end = i + 1;
    while (end < values.length && values[end] === values[i]) ++end;
    out.push(end - i > 1 ? `${values[i]}*${end - i}` : String(values[i]));
    i = end;
  }
  return out.join(',');
}

// Runs back to values, `length` of them.
export function unruns(text, length) {
  const values = [];
  for (const run of text ? text.split(',') : []) {
    const [value, times] = run.split('*').map(Number);
    for (let k = 0; k < (times || 1); ++k) values.push(value);
  }
  while (values.length < length) values.push(0);
  return values;
}

// A directory's series string, decoded: {present: [bool], series: {"language.measure": [n]}}.
export function decodeSeries(text, length) {
  const decoded = { present: [], series: {} };
  for (const entry of text.split(';')) {
    const colon = entry.indexOf(':');
    const values = unruns(entry.slice(colon + 1), length);
    if (entry.slice(0, colon) === 'p') decoded.present = values.map((n) => n > 0);
    else decoded.series[entry.slice(0, colon)] = values;
  }
  return decoded;
}

// History data as each commit's report tree gives it ({commits: [{commit,
// date, tree, total_lines?}]}, trees with the map's "languages") in the
// form the page reads. Only the charted measure gets series.
export function encodeHistory(old, step = 'every commit') {
  const lines = old.commits.some((commit) => commit.total_lines !== undefined);
  const measures = lines ? ['files', 'lines'] : ['files'];
  const measure = measures.length - 1;
  const amount = (node) => (lines ? node.lines : node.files) || 0;
  const union = { name: old.root, path: old.path, children: new Map(), nodes: [] };
  const names = new Set();
  old.commits.forEach((commit, i) => {
    const visit = (node, entry) => {
      entry.nodes[i] = node;
      for (const name of Object.keys(node.languages || {})) names.add(name);
      for (const child of node.children || []) {
        if (!entry.children.has(child.name)) {
          entry.children.set(child.name, { name: child.name, path: child.path, children: new Map(), nodes: [] });
        }
        visit(child, entry.children.get(child.name));
      }
    };
    visit(commit.tree, union);
  });
  const languages = [...names].sort(byCodeUnits);
  const dirs = [];
  const walk = (entry, parent) => {
    const nodes = old.commits.map((_, i) => entry.nodes[i] || null);
    const parts = [`p:${runs(nodes.map((node) => (node ? 1 : 0)))}`];
    const keys = [...languages.keys(), languages.length];
    for (const k of keys) {
      const values = nodes.map((node) => {
        if (!node) return 0;
        const named = Object.entries(node.languages || {});
        if (k < languages.length) return (node.languages || {})[languages[k]] || 0;
        return amount(node) - named.reduce((sum, [, n]) => sum + n, 0);
      });
      if (values.some((n) => n > 0)) parts.push(`${k}.${measure}:${runs(values)}`);
    }
    const last = nodes[nodes.length - 1];
    const place = dirs.length;
    dirs.push({ name: entry.name, path: entry.path, parent, latest: last ? amount(last) : null, series: parts.join(';') });
    for (const name of [...entry.children.keys()].sort(byCodeUnits)) walk(entry.children.get(name), place);
  };
  walk(union, null);
  return {
    root: old.root, path: old.path, count_mode: old.count_mode, lang: old.lang, max_depth: old.max_depth, step,
    colors: old.colors, measures, languages: [...languages, null],
    commits: old.commits.map((commit) => [commit.commit, commit.date, commit.stands_for || 1]), dirs,
  };
}

// A commit id made from its position, 40 hex digits.
export const commitId = (i) => `${i + 1}abcdef`.repeat(8).slice(0, 40);

// The history data for `commits`, [{date, files}], of a tree named `root`
// at `path`.
export function historyData(commits, root, path, extra = {}) {
  const colors = {};
  const made = commits.map(({ date, files }, i) => {
    const data = reportData({ args: [], files }, root, path);
    Object.assign(colors, data.colors);
    return { commit: commitId(i), date, language_counts: data.language_counts, total_files: data.total_files,
      dirs_with_files: data.dirs_with_files, tree: data.tree };
  });
  return encodeHistory({ root, path, count_mode: 'tree', lang: 'all', max_depth: null, colors, commits: made, ...extra });
}

// A small project over five commits: docs/ is gone at the fourth and back
// at the fifth; src/net grows; a rust file comes and goes.
const FIRST = ['README.rst', 'src/main.c'];
const SECOND = [...FIRST, 'src/util.c', 'src/util.h', 'src/net/socket.c', 'docs/guide.rst'];
const THIRD = [...SECOND, 'src/net/tls.rs', 'src/net/http.c', 'scripts/build.sh', 'src/gui/app.js'];
const FOURTH = THIRD.filter((file) => !file.startsWith('docs/') && file !== 'src/net/tls.rs')
  .concat('src/gui/window.js', 'src/gui/theme.css', 'src/net/dns.c');
const FIFTH = [...FOURTH, 'docs/guide.rst', 'docs/api.rst', 'tests/test_main.py', 'src/net/quic.c'];

export const PROJECT = [
  { date: '2024-01-10T09:00:00Z', files: FIRST },
  { date: '2024-02-01T12:30:00Z', files: SECOND },
  { date: '2024-03-15T08:15:00Z', files: THIRD },
  { date: '2024-05-01T17:45:00Z', files: FOURTH },
  { date: '2024-06-20T10:00:00Z', files: FIFTH },
];

// Names that are markup, quotes and non-ASCII text.
export const HOSTILE_NAMES = {
  img: '<img src=x onerror=alert(1)>',
  quoted: '"quoted" & \'single\' &amp; <b>',
  script: ['<', 'script><img src=x onerror=alert(2)>'],
  accented: 'données-ünïcode-日本',
};

export const HOSTILE = [
  { date: '2024-01-01T00:00:00Z', files: [`${HOSTILE_NAMES.img}/a.c`, 'plain/b.c'] },
  { date: '2024-01-02T00:00:00Z', files: [`${HOSTILE_NAMES.img}/a.c`, `${HOSTILE_NAMES.img}/b.py`,
    `${HOSTILE_NAMES.quoted}/c.c`, `${HOSTILE_NAMES.script.join('/')}/d.rs`, `${HOSTILE_NAMES.accented}/e.go`] },
];

// Given as data: lines counted, each directory's own files, a language
// without a colour, files without a language, and commits whose dates are
// not in order (the second and third have the same date).
export const LINED = encodeHistory({
  root: 'lined', path: '/data/lined', count_mode: 'direct', lang: 'c,diff,rust', max_depth: 2,
  colors: { c: '#555555', rust: '#dea584' },
  commits: [
    { commit: commitId(0), date: '2023-05-01T10:00:00Z', language_counts: { c: 2 }, language_lines: { c: 300 },
      total_files: 2, total_lines: 300, dirs_with_files: 1,
      tree: { name: 'lined', path: '/data/lined', files: 0, lines: 0, subtree: 300, languages: {}, children: [
        { name: 'core', path: '/data/lined/core', files: 2, lines: 300, subtree: 300, languages: { c: 300 }, children: [] },
      ] } },
    { commit: commitId(1), date: '2023-05-02T10:00:00Z', language_counts: { c: 3, diff: 1 },
      language_lines: { c: 500, diff: 40 }, total_files: 5, total_lines: 600, dirs_with_files: 2,
      tree: { name: 'lined', path: '/data/lined', files: 1, lines: 60, subtree: 600, languages: {}, children: [
        { name: 'core', path: '/data/lined/core', files: 4, lines: 540, subtree: 540, languages: { c: 500, diff: 40 },
          children: [] },
      ] } },
    { commit: commitId(2), date: '2023-05-02T10:00:00Z', language_counts: { c: 3, rust: 2 },
      language_lines: { c: 500, rust: 250 }, total_files: 6, total_lines: 810, dirs_with_files: 3,
      tree: { name: 'lined', path: '/data/lined', files: 1, lines: 60, subtree: 810, languages: {}, children: [
        { name: 'core', path: '/data/lined/core', files: 3, lines: 500, subtree: 500, languages: { c: 500 }, children: [] },
        { name: 'rs', path: '/data/lined/rs', files: 2, lines: 250, subtree: 250, languages: { rust: 250 }, children: [] },
      ] } },
  ],
});
