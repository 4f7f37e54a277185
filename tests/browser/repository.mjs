// Git repositories for the pages the program makes from history: each
// commit's tree given by its files, made at test time with git itself.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// Makes repository `name` under `parent` with one commit per entry of
// `commits`, [{files, date?, contents?}], oldest first, each holding exactly
// its files: empty, or with the text `contents` gives by path. Returns its
// root and the commits' ids.
export function makeRepository(parent, name, commits) {
  const root = path.join(parent, name);
  const home = path.join(parent, `${name}-home`);
  mkdirSync(root, { recursive: true });
  mkdirSync(home, { recursive: true });
  // Nothing of the user's or the system's configuration.
  const env = { ...process.env, GIT_CONFIG_NOSYSTEM: '1', HOME: home, XDG_CONFIG_HOME: home };
  const git = (args, dates = {}) => execFileSync('git', args, { cwd: root, env: { ...env, ...dates } }).toString().trim();
  git(['init', '-q']);
  git(['config', 'user.name', 'Tester']);
  git(['config', 'user.email', 'tester@example.com']);
  let present = [];
  const ids = [];
  for (const [i, { files, date, contents = {} }] of commits.entries()) {
    for (const file of present) if (!files.includes(file)) rmSync(path.join(root, file));
    for (const file of files) {
      mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
      writeFileSync(path.join(root, file), contents[file] ?? '');
    }
    present = files;
    const when = date || `2024-01-${String(i + 1).padStart(2, '0')}T00:00:00Z`;
    git(['add', '-A']);
    git(['commit', '-q', '--allow-empty', '-m', `commit ${i + 1}`], { GIT_AUTHOR_DATE: when, GIT_COMMITTER_DATE: when });
    ids.push(git(['rev-parse', 'HEAD']));
  }
  return { root, ids };
}
