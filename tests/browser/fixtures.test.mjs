// The report data the map's tests expect for each fixture tree agrees with
// the program's JSON report on the same tree, field for field wherever the
// JSON report has the field.
import assert from 'node:assert/strict';
import { realpathSync } from 'node:fs';
import { after, test } from 'node:test';

import { reportData, TREES } from './fixtures.mjs';
import { jsonReport, makeTree, scratch } from './pages.mjs';

const work = scratch();
after(work.remove);

const pick = (record, keys) => Object.fromEntries(keys.map((key) => [key, record[key]]));

// `expected` cut down to the fields of `actual`, a report or one of its
// directories; other values are compared whole.
function project(expected, actual) {
  const cut = pick(expected, Object.keys(actual));
  const node = (want, got) => {
    const kept = pick(want, Object.keys(got));
    if (Array.isArray(got.children) && Array.isArray(want.children) && want.children.length === got.children.length) {
      kept.children = want.children.map((child, i) => node(child, got.children[i]));
    }
    return kept;
  };
  if (actual.tree && expected.tree) cut.tree = node(expected.tree, actual.tree);
  return cut;
}

for (const name of Object.keys(TREES)) {
  test(`the ${name} tree: the expected data agrees with the JSON report`, () => {
    const root = makeTree(name, work.dir);
    const expected = reportData(TREES[name], name, realpathSync(root));
    const actual = jsonReport(name, work.dir);
    assert.deepEqual(project(expected, actual), actual);
  });
}
