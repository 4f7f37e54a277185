// Fixture trees for the map's tests, and the report data the program gives
// for each of them.
//
// A tree fixture lists its files by path (a path ending in "/" is an empty
// directory) and the program's arguments. reportData works out the report
// the program writes for it, from the few extensions the fixtures use; the
// report tests check that against the program's own JSON report.

// Extension -> language, as the program detects them; the colours are
// Linguist's ("diff" and "protocol buffer" have none).
const LANGUAGES = {
  c: 'c', h: 'c', rs: 'rust', py: 'python', js: 'javascript', sh: 'shell', css: 'css', json: 'json',
  rst: 'restructuredtext', diff: 'diff', proto: 'protocol buffer', go: 'go',
};
export const COLOURS = {
  c: '#555555', rust: '#dea584', python: '#3572A5', javascript: '#f1e05a', shell: '#89e051', css: '#663399',
  json: '#292929', restructuredtext: '#141414', go: '#00ADD8',
};

export const TREES = {
  // A small project: five levels deep, a dozen languages, files at the root.
  project: {
    args: [],
    files: [
      'README.rst',
      'src/main.c', 'src/util.c', 'src/util.h',
      'src/net/socket.c', 'src/net/http.c', 'src/net/tls.rs',
      'src/net/proto/frame.rs', 'src/net/proto/codec.rs', 'src/net/proto/wire.proto',
      'src/net/proto/gen/frame_gen.rs', 'src/net/proto/gen/codec_gen.rs',
      'src/gui/app.js', 'src/gui/window.js', 'src/gui/theme.css',
      'src/gui/widgets/button.js', 'src/gui/widgets/list.js', 'src/gui/widgets/menu.js',
      'scripts/build.sh', 'scripts/release.py', 'scripts/ci/check.sh',
      'tests/test_main.py', 'tests/test_net.py', 'tests/test_gui.py',
      'tests/fixtures/cases.json', 'tests/fixtures/big.json',
      'docs/guide.rst', 'docs/api.rst', 'docs/changes.diff',
      'vendor/json/json.h', 'vendor/json/json.c', 'vendor/json/tests/run.c',
      'build/',
    ],
  },
  // Names that are markup: they must show as text and inject nothing.
  hostile: {
    args: [],
    files: [
      // The directory "<" holding one named "script><img src=x onerror=alert(1)>".
      ['<', 'script><img src=x onerror=alert(1)>', 'a.c'].join('/'),
      '<img src=x onerror=alert(1)>/b.c',
      '<img src=x onerror=alert(1)>/c.py',
      '"quoted" & \'single\' &amp; <b>/d.c',
      'plain/e.rs',
    ],
  },
  // Nothing matches.
  empty: {
    args: [],
    files: ['notes.unknownext', 'sub/more.unknownext'],
  },
  // Extensions with no language: those files count, in grey.
  unlanguaged: {
    args: ['--ext', 'c,xyz'],
    files: ['lib/a.c', 'lib/b.xyz', 'lib/c.xyz', 'data/d.xyz', 'data/deep/e.c', 'f.xyz'],
  },
};
function languageOf(file, extensions) {
  const dot = file.lastIndexOf('.');
  const ext = dot < 0 ? '' : file.slice(dot + 1);
  if (extensions) return extensions.includes(ext) ? LANGUAGES[ext] ?? null : undefined;
  return LANGUAGES[ext];
}

// Byte order of the UTF-8 names, as the program sorts them.
const byteOrder = (a, b) => Buffer.compare(Buffer.from(a.name), Buffer.from(b.name));

function addDir(dirs, path) {
  if (dirs.has(path)) return dirs.get(path);
  const slash = path.lastIndexOf('/');
  const dir = { name: path.slice(slash + 1), rel: path, own: {}, ownFiles: 0, children: [] };
  dirs.set(path, dir);
  if (path !== '') addDir(dirs, slash < 0 ? '' : path.slice(0, slash)).children.push(dir);
  return dir;
}

// The report `dirtally ROOT ARGS --format html` embeds, for the tree
// `fixture` at ROOT, where ROOT is the name given and `path` its absolute path.
export function reportData(fixture, root, path) {
  const extIndex = fixture.args.indexOf('--ext');
  const extensions = extIndex < 0 ? null : fixture.args[extIndex + 1].split(',');
  const dirs = new Map();
  addDir(dirs, '');
  const languageCounts = {};
  let total = 0;
  for (const entry of fixture.files) {
    if (entry.endsWith('/')) {
      addDir(dirs, entry.slice(0, -1));
      continue;
    }
    const slash = entry.lastIndexOf('/');
    const dir = addDir(dirs, slash < 0 ? '' : entry.slice(0, slash));
    const language = languageOf(entry.slice(slash + 1), extensions);
    if (language === undefined) continue;
    dir.ownFiles += 1;
    total += 1;
    if (language !== null) {
      dir.own[language] = (dir.own[language] || 0) + 1;
      languageCounts[language] = (languageCounts[language] || 0) + 1;
    }
  }
  const node = (dir, dirPath) => {
    const children = [...dir.children].sort(byteOrder).map((child) => node(child, `${dirPath}/${child.name}`))
      .filter((child) => child.files > 0);
    const languages = { ...dir.own };
    let subtree = dir.ownFiles;
    for (const child of children) {
      subtree += child.files;
      for (const [language, n] of Object.entries(child.languages)) languages[language] = (languages[language] || 0) + n;
    }
    return { name: dir.rel === '' ? root : dir.name, path: dirPath, files: subtree, languages, children };
  };
  const colors = {};
  for (const language of Object.keys(languageCounts).sort()) if (COLOURS[language]) colors[language] = COLOURS[language];
  return {
    root, path, count_mode: 'tree', lang: 'all',
    language_counts: languageCounts, max_depth: null, total_files: total,
    dirs_with_files: [...dirs.values()].filter((dir) => dir.rel !== '' && dir.ownFiles > 0).length,
    colors, tree: node(dirs.get(''), path),
  };
}

// Reports given as data: what the page must handle whatever the program
// makes of a tree.
export const REPORTS = {
  // Lines counted, each directory's own files, languages without a colour,
  // files without a language, and a directory whose hidden subdirectories
  // leave it more than its shown children. The map's counts are [files, lines].
  lines: {
    root: 'lined', path: '/data/lined', count_mode: 'direct', lang: 'c,diff,rust',
    language_counts: { c: 4, diff: 1, rust: 2 }, language_lines: { c: 900, diff: 40, rust: 300 },
    max_depth: 2, total_files: 9, total_lines: 1300, dirs_with_files: 3,
    colors: { c: '#555555', rust: '#dea584' },
    tree: { name: 'lined', path: '/data/lined', files: 1, lines: 60, subtree: [9, 1300], languages: {},
      children: [
        { name: 'core', path: '/data/lined/core', files: 4, lines: 1000, subtree: [4, 1000],
          languages: { c: [3, 800], rust: [1, 150] }, children: [
            { name: 'hidden-rest', path: '/data/lined/core/hidden-rest', files: 0, lines: 0, subtree: [0, 0],
              languages: {}, children: [] },
          ] },
        { name: 'patches', path: '/data/lined/patches', files: 2, lines: 90, subtree: [4, 240],
          languages: { diff: [1, 40], c: [1, 50] }, children: [] },
      ] },
  },
};
