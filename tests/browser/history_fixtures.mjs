// Histories for the history page's tests: each commit's tree given by its
// files, made into the data the program embeds (oldest commit first).
import { reportData } from './fixtures.mjs';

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
  return { root, path, count_mode: 'tree', lang: 'all', max_depth: null, colors, commits: made, ...extra };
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
export const LINED = {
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
};
