#!/usr/bin/env bash
# Times --git (git's own file set) against the plain walk and the programs
# that list a repository's files, and measures what a large index costs in
# memory.
#
# Corpora (made once under the corpus directory, see bench/repo.sh):
#   linux-dirty       the Linux tree committed (the Debian section of its top
#                     .gitignore removed, so that the kernel's own 306
#                     .gitignore files apply), plus 120 untracked files and
#                     the ignored output of an in-tree build, each ignored by
#                     the kernel's rules: 500 *.o and their .*.o.cmd next to
#                     C files, built-in.a and modules.order in the
#                     directories of four subtrees, include/generated,
#                     include/config, arch/x86/include/generated,
#                     Documentation/output (1,000 HTML files), host programs
#                     in scripts/, vmlinux, System.map and .config
#   linux-outside     the same files with no repository around them
#   tree1m10k-repo    1,000,000 files in 10,000 directories, committed: an
#                     index of 1,000,000 entries (left out with --quick)
#   tree1m-repo       the same in 50,000 directories up to 12 deep: longer
#                     paths (left out with --quick)
#
# With warm caches:
#   1. checks dirtally --git --hidden's files against git ls-files -co
#      --exclude-standard (the same files, less those without a language),
#      and names the dot-files that --git leaves out without --hidden;
#   2. one measurement, in --rounds hyperfine invocations that each start one
#      command later (pooled), over
#        dirtally-git    dirtally REPO --git
#        dirtally-plain  dirtally REPO --no-gitignore
#        git-ls-files    git -C REPO ls-files -co --exclude-standard
#        fd              fdfind --type f --no-hidden . REPO  (gitignore by default)
#        rg              rg --files REPO
#      goals: dirtally-git at most 1.25 times dirtally-plain, and faster
#      than each of git, fd and rg;
#   3. the same tree outside a repository: --git against --no-gitignore;
#   4. peak RSS (GNU time, median of --rss-runs) of dirtally --git and of the
#      plain walk on each 1,000,000-file repository (goal: --git adds at
#      most 64 MiB), and of git ls-files for reference.
#
# git writes index version 2. If dirtally --git cannot read that index the
# run says so in the summary and goes on with the index rewritten as version
# 4 (git update-index --index-version 4), unless --index-version says which.
#
# Usage: bench/git.sh [options]
#   --runs N           timed runs per command and round (default: 5)
#   --rounds N         hyperfine invocations, each in a rotated order (default: 8)
#   --rss-runs N       peak-RSS samples per command (default: 5)
#   --quick            leave out the 1,000,000-entry index
#   --index-version V  2 or 4: the index version to time (default: 2, then 4
#                      if dirtally cannot read version 2)
#   --dirtally PATH    time this binary instead of building one
#   --corpus-dir D     where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D      where dirtally is built (default: build-bench)
#   --results D        where the exports and summary go (default: BUILD_DIR/git-results)
#   --no-install       never call apt-get; fail if a tool is missing
#   -h, --help         this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

runs=5
rounds=8
rss_runs=5
quick=0
index_version=""
given_dirtally=""
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
results=""
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --rss-runs) rss_runs="$2"; shift 2 ;;
    --quick) quick=1; shift ;;
    --index-version) index_version="$2"; shift 2 ;;
    --dirtally) given_dirtally="$(realpath "$2")"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/git-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

ensure_packages g++ cmake make libtbb-dev libsimdjson-dev libgit2-dev node-d3-hierarchy git hyperfine time jq \
  fd-find ripgrep python3
if [ -n "$given_dirtally" ]; then
  build_dirtally "$build_dir" gen_corpus
  dirtally="$given_dirtally"
  built="the binary given ($dirtally)"
else
  build_dirtally "$build_dir" dirtally gen_corpus
  built=$(source_line)
fi

mkdir -p "$corpus_dir" "$results"
corpus_dir="$(cd "$corpus_dir" && pwd)"
summary="$results/summary.md"
: >"$summary"
notes="$results/notes.md"
: >"$notes"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# The same files as REPO without its .git: hard links, and the one file git
# would have changed copied.
make_outside() {
  local repo="$1" dest="$corpus_dir/linux-outside"
  if [ ! -d "$dest" ]; then
    log "linux-outside: linking $repo without its .git"
    rm -rf "$dest.partial"
    mkdir -p "$dest.partial"
    local entry
    for entry in "$repo"/* "$repo"/.[!.]*; do
      [ "$(basename "$entry")" = .git ] && continue
      cp -al "$entry" "$dest.partial/"
    done
    mv "$dest.partial" "$dest"
  fi
  printf '%s\n' "$dest"
}

index_version_of() { od -An -j4 -N4 -tu1 "$1/.git/index" | awk '{print $4}'; }

# Sets REPO's index to the version asked for, or to version 2 and then 4 when
# dirtally cannot read version 2; prints the version in use.
settle_index() {
  local repo="$1" want="${index_version:-2}" err
  git -C "$repo" update-index --index-version "$want"
  if err=$("$dirtally" "$repo" --git 2>&1 >/dev/null); then
    printf '%s\n' "$want"
    return 0
  fi
  printf -- '- `dirtally %s --git` fails with index version %s (as git writes it): `%s`\n' \
    "$(basename "$repo")" "$want" "$err" >>"$notes"
  [ -z "$index_version" ] || { echo "dirtally --git fails on $repo: $err" >&2; exit 1; }
  git -C "$repo" update-index --index-version 4
  if err=$("$dirtally" "$repo" --git 2>&1 >/dev/null); then
    printf -- '  With the index rewritten as version 4 (`git update-index --index-version 4`) it works; the figures below use version 4.\n' >>"$notes"
    printf '4\n'
    return 0
  fi
  echo "dirtally --git fails on $repo with index versions 2 and 4: $err" >&2
  exit 1
}

# dirtally --git --hidden must list exactly the files of git's list that
# have a language: those that dirtally lists from the whole tree (no ignore
# rules, hidden entries included) and git lists too. Without --hidden,
# dirtally leaves out dot-files that git lists; the summary names them.
check_file_set() {
  local repo="$1" ours theirs every expected missing extra plain dots
  ours="$results/dirtally-files.txt"
  plain="$results/dirtally-files-no-hidden.txt"
  theirs="$results/git-files.txt"
  every="$results/every-file-with-a-language.txt"
  expected="$results/expected-files.txt"
  "$dirtally" "$repo" --git --hidden --format files | cut -f 2- | LC_ALL=C sort >"$ours"
  "$dirtally" "$repo" --git --format files | cut -f 2- | LC_ALL=C sort >"$plain"
  git -C "$repo" ls-files -co --exclude-standard | LC_ALL=C sort -u >"$theirs"
  "$dirtally" "$repo" --no-gitignore --hidden --format files | cut -f 2- | LC_ALL=C sort >"$every"
  LC_ALL=C comm -12 "$every" "$theirs" >"$expected"
  extra=$(LC_ALL=C comm -13 "$expected" "$ours" | wc -l)
  missing=$(LC_ALL=C comm -23 "$expected" "$ours" | wc -l)
  printf 'File sets: git ls-files -co --exclude-standard lists %s files, of which %s have a language; dirtally --git --hidden lists %s: ' \
    "$(wc -l <"$theirs")" "$(wc -l <"$expected")" "$(wc -l <"$ours")" >>"$summary"
  if [ "$extra" -eq 0 ] && [ "$missing" -eq 0 ]; then
    printf 'the same files. ' >>"$summary"
  else
    printf '**%s files only in dirtally'"'"'s list, %s only in git'"'"'s** (lists in %s). ' "$extra" "$missing" \
      "$results" >>"$summary"
  fi
  dots=$(LC_ALL=C comm -23 "$ours" "$plain" | head -n 5 | sed 's/.*/`&`/' | paste -sd, - | sed 's/,/, /g')
  printf 'Without --hidden (the timed command), dirtally --git lists %s: it leaves out the dot-files%s.\n' \
    "$(wc -l <"$plain")" "${dots:+ ($dots)}" >>"$summary"
}

# --- The Linux repository ---------------------------------------------------------

repo=$(make_repo linux-dirty)
outside=$(make_outside "$repo")
version=$(settle_index "$repo")
log "warming the caches"
for tree in "$repo" "$outside"; do
  "$dirtally" "$tree" --no-gitignore >/dev/null
  "$dirtally" "$tree" --git >/dev/null
done
git -C "$repo" ls-files -co --exclude-standard >/dev/null

printf '## The Linux repository, warm (index version %s)\n\n' "$version" >>"$summary"
check_file_set "$repo"

names=(dirtally-git dirtally-plain git-ls-files fd rg)
commands=("$dirtally $repo --git" "$dirtally $repo --no-gitignore"
  "git -C $repo ls-files -co --exclude-standard" "fdfind --type f --no-hidden . $repo" "rg --files $repo")
hf_extra=()
timed_rounds "$results/repo" "$rounds" "$runs" 3
{
  printf '\n%s runs per command in each of %s rounds, pooled.\n\n' "$runs" "$rounds"
  hf_table "$results/repo.json" dirtally-git
  printf '\n'
} >>"$summary"

ratio_plain=$(hf_ratio "$results/repo.json" dirtally-git dirtally-plain)
goal_rows="| \`--git\` / \`--no-gitignore\`, Linux repository | ≤ 1.25 | $ratio_plain | $(hf_ratio_spread "$results/repo.json" dirtally-git dirtally-plain) | $(hf_cpu_ratio "$results/repo.json" dirtally-git dirtally-plain) | $(met "$ratio_plain" le 1.25) |"
for peer in git-ls-files fd rg; do
  r=$(hf_ratio "$results/repo.json" dirtally-git "$peer")
  goal_rows+=$'\n'"| \`--git\` / $peer | < 1 | $r | $(hf_ratio_spread "$results/repo.json" dirtally-git "$peer") | $(hf_cpu_ratio "$results/repo.json" dirtally-git "$peer") | $(met "$r" le 0.999) |"
done

# --- The same tree outside a repository -------------------------------------------

names=(dirtally-git dirtally-plain)
commands=("$dirtally $outside --git" "$dirtally $outside --no-gitignore")
timed_rounds "$results/outside" "$rounds" "$runs" 3
{
  printf '## The same tree outside a repository, warm\n\n'
  printf 'Counted: `--git` %s files, `--no-gitignore` %s.\n\n' \
    "$("$dirtally" "$outside" --git --format json | jq .total_files)" \
    "$("$dirtally" "$outside" --no-gitignore --format json | jq .total_files)"
  hf_table "$results/outside.json" dirtally-plain
  printf '\n'
} >>"$summary"
ratio_out=$(hf_ratio "$results/outside.json" dirtally-git dirtally-plain)
goal_rows+=$'\n'"| \`--git\` / \`--no-gitignore\`, outside a repository | (none) | $ratio_out | $(hf_ratio_spread "$results/outside.json" dirtally-git dirtally-plain) | $(hf_cpu_ratio "$results/outside.json" dirtally-git dirtally-plain) | |"

# --- Memory with an index of 1,000,000 entries ------------------------------------

rss_corpus() {
  local big
  big=$(make_repo "$1")
  local big_version entries path_mib
  big_version=$(settle_index "$big")
  entries=$(od -An -j8 -N4 -tu1 "$big/.git/index" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
  path_mib=$(git -C "$big" ls-files -z | wc -c | awk '{printf "%.0f", $1 / 1048576}')
  "$dirtally" "$big" >/dev/null
  read -r rss_git rss_git_min rss_git_max < <(peak_rss_runs "$rss_runs" "$dirtally" "$big" --git)
  read -r rss_plain rss_plain_min rss_plain_max < <(peak_rss_runs "$rss_runs" "$dirtally" "$big")
  read -r rss_ls rss_ls_min rss_ls_max < <(peak_rss_runs "$rss_runs" git -C "$big" ls-files -co --exclude-standard)
  added=$(((rss_git - rss_plain) / 1024))
  {
    printf '## Memory: %s, an index of %s entries (version %s, %s MiB; its paths, NUL-ended, %s MiB)\n\n' "$1" \
      "$entries" "$big_version" "$(($(stat -c %s "$big/.git/index") / 1048576))" "$path_mib"
    printf 'Peak RSS (GNU time %%M), median of %s runs, min..max:\n\n' "$rss_runs"
    printf '| command | peak RSS MiB | min..max MiB |\n|---|---:|---:|\n'
    printf '| `dirtally TREE --git` | %s | %s..%s |\n' "$((rss_git / 1024))" "$((rss_git_min / 1024))" "$((rss_git_max / 1024))"
    printf '| `dirtally TREE` | %s | %s..%s |\n' "$((rss_plain / 1024))" "$((rss_plain_min / 1024))" "$((rss_plain_max / 1024))"
    printf '| `git -C TREE ls-files -co --exclude-standard` (for reference) | %s | %s..%s |\n\n' "$((rss_ls / 1024))" \
      "$((rss_ls_min / 1024))" "$((rss_ls_max / 1024))"
  } >>"$summary"
  goal_rows+=$'\n'"| memory added by \`--git\`, $1 (1,000,000 entries, paths $path_mib MiB) | ≤ 64 MiB | $added MiB | | | $(met "$added" le 64) |"
}

if [ "$quick" -eq 0 ]; then
  rss_corpus tree1m10k-repo
  rss_corpus tree1m-repo
fi

{
  printf '# --git: git'"'"'s file set\n\n'
  printf 'Date: %s. ' "$(date -u +%F)"
  machine_line
  printf '\nLoad average at the start: %s; at the end: %s.\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'dirtally %s, %s; %s; fd %s; %s; %s.\n\n' "$("$dirtally" --version | awk '{print $2}')" "$built" "$(git --version)" \
    "$(fdfind --version | awk '{print $2}')" "$(rg --version | head -n 1)" "$(hyperfine --version)"
  if [ -s "$notes" ]; then cat "$notes"; printf '\n'; fi
  printf '## Goals\n\n'
  printf 'Ratios of pooled medians; "spread" is the lowest and highest ratio of the per-round medians; CPU is (user+sys) / (user+sys).\n\n'
  printf '| what | goal | ratio | spread over rounds | CPU ratio | met |\n|---|---|---:|---:|---:|---|\n'
  printf '%s\n\n' "$goal_rows"
  cat "$summary"
} >"$summary.tmp"
mv "$summary.tmp" "$summary"
cat "$summary"
log "results in $results"
