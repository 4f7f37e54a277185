// Compared reports for the map's change view: a tree now against the same
// tree at an older commit, as the program embeds them (the union of both
// sides' directories, each with its counts now and at the base).
import { reportData } from './fixtures.mjs';

export const BASE_REV = '0123456789abcdef0123456789abcdef01234567';

// The two sides of a small project. From the base to now: src/net grew,
// docs shrank, legacy/ went away (with its subdirectory), tools/ is new,
// scripts/ stayed as it was.
export const SIDES = {
  now: {
    args: [],
    files: [
      'src/main.c', 'src/util.c',
      'src/net/a.c', 'src/net/b.c', 'src/net/c.c', 'src/net/d.c', 'src/net/e.rs', 'src/net/f.rs',
      'docs/guide.rst',
      'scripts/build.sh', 'scripts/release.py',
      'tools/gen.py', 'tools/lint.py',
    ],
  },
  base: {
    args: [],
    files: [
      'src/main.c', 'src/util.c',
      'src/net/a.c', 'src/net/b.c',
      'docs/guide.rst', 'docs/api.rst', 'docs/faq.rst', 'docs/more.rst',
      'scripts/build.sh', 'scripts/release.py',
      'legacy/old.c', 'legacy/older.c', 'legacy/oldest.c', 'legacy/compat/shim.c', 'legacy/compat/shim.h',
    ],
  },
};

const byteOrder = (a, b) => Buffer.compare(Buffer.from(a.name), Buffer.from(b.name));

// One directory of the union: now's node (or null) beside the base's (or null).
function merge(now, then, path) {
  const names = new Map();
  for (const child of now ? now.children : []) names.set(child.name, [child, null]);
  for (const child of then ? then.children : []) {
    if (names.has(child.name)) names.get(child.name)[1] = child;
    else names.set(child.name, [null, child]);
  }
  const children = [...names].map(([name, [a, b]]) => merge(a, b, `${path}/${name}`)).sort(byteOrder);
  const name = (now || then).name;
  return { name, path, files: now ? now.files : 0, base_files: then ? then.files : 0,
    languages: now ? now.languages : {}, children };
}

// The compared report of tree fixture `now` against `base`, rooted at `path`.
export function compareData(now, base, root, path) {
  const a = reportData(now, root, path);
  const b = reportData(base, root, path);
  return {
    root, path, base_rev: BASE_REV, count_mode: 'tree', lang: 'all',
    language_counts: a.language_counts, base_language_counts: b.language_counts, max_depth: null,
    total_files: a.total_files, base_total_files: b.total_files,
    dirs_with_files: a.dirs_with_files, base_dirs_with_files: b.dirs_with_files,
    colors: { ...b.colors, ...a.colors }, tree: merge(a.tree, b.tree, path),
  };
}

// Given as data: lines counted, each directory's own files. The map's
// counts are [files, lines].
export const LINES = {
  root: 'lined', path: '/data/lined', base_rev: BASE_REV, count_mode: 'direct', lang: 'c,rust',
  language_counts: { c: 3, rust: 2 }, base_language_counts: { c: 4 },
  language_lines: { c: 700, rust: 300 }, base_language_lines: { c: 900 },
  max_depth: null, total_files: 5, base_total_files: 4, total_lines: 1000, base_total_lines: 900,
  dirs_with_files: 2, base_dirs_with_files: 2,
  colors: { c: '#555555', rust: '#dea584' },
  tree: { name: 'lined', path: '/data/lined', files: 0, base_files: 0, lines: 0, base_lines: 0,
    subtree: [5, 1000], base_subtree: [4, 900], languages: {}, children: [
      { name: 'core', path: '/data/lined/core', files: 3, base_files: 2, lines: 700, base_lines: 500,
        subtree: [3, 700], base_subtree: [2, 500], languages: { c: [3, 700] }, children: [] },
      { name: 'new', path: '/data/lined/new', files: 2, base_files: 0, lines: 300, base_lines: 0,
        subtree: [2, 300], base_subtree: [0, 0], languages: { rust: [2, 300] }, children: [] },
      { name: 'old', path: '/data/lined/old', files: 0, base_files: 2, lines: 0, base_lines: 400,
        subtree: [0, 0], base_subtree: [2, 400], languages: {}, children: [] },
    ] },
};
