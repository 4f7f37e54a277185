#!/usr/bin/env bash
# Times --rev (a commit's files from git's objects) and --compare (the work
# tree beside a commit) against git and the plain walk, and their memory.
#
# Corpus: linux-repo-2 (see bench/repo.sh): the Linux tree committed (the
# Debian section of its top .gitignore removed), packed, plus a second commit
# that appends a line to every file of fs/ext4, net/ipv4,
# drivers/gpu/drm/i915/display and kernel/sched (a few hundred files), adds
# five files and removes two. The work tree is the second commit.
#
# With warm caches, each measurement in --rounds hyperfine invocations that
# each start one command later (pooled):
#   1. the trees, no file contents:
#        rev            dirtally REPO --rev HEAD
#        git-ls-tree    git -C REPO ls-tree -r HEAD
#        compare        dirtally REPO --compare HEAD~1
#        plain          dirtally REPO
#        compare-all    dirtally REPO --no-gitignore --compare HEAD~1
#        plain-all      dirtally REPO --no-gitignore
#      goals: rev at most 1.0 times git-ls-tree; compare at most 1.3 times
#      plain. (dirtally reads the root .gitignore in its own small dialect
#      unless told --no-gitignore; in the kernel's, "*.s" drops every path
#      ending in "s", so plain walks far less than the commit holds: the
#      -all pair compares walks of the whole tree);
#   2. lines of C (the work-tree files and the pack are read once more before
#      every timed run, not timed):
#        rev-lines      dirtally REPO --rev HEAD --lines --lang c
#        lines          dirtally REPO --no-gitignore --lines --lang c
#        lines-default  dirtally REPO --lines --lang c
#        git-cat-c      git ls-tree -r HEAD | awk (C and header paths) |
#                       git cat-file --batch  (git reading the same blobs)
#      goal: rev-lines at most 1.3 times lines (the same files: the
#      default run, with the root .gitignore, reads a fifth of them);
#   3. peak RSS (GNU time, median of --rss-runs): --rev HEAD against the
#      plain runs (goal: at most 2 times), and rev-lines against lines; and
#      how much of it is anonymous memory and how much mapped files.
#
# Usage: bench/revision.sh [options]
#   --runs N          timed runs per command and round (default: 10; 5 for the lines)
#   --rounds N        hyperfine invocations, each in a rotated order (default: 3)
#   --rss-runs N      peak-RSS samples per command (default: 5)
#   --sections LIST   comma-separated subset of: trees,lines,memory (default: all)
#   --quick           5 runs (3 for the lines), 2 rounds, 3 peak-RSS samples
#   --dirtally PATH   time this binary instead of building one
#   --corpus-dir D    where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D     where dirtally is built (default: build-bench)
#   --results D       where the exports and summary go (default: BUILD_DIR/revision-results)
#   --no-install      never call apt-get; fail if a tool is missing
#   -h, --help        this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

runs=10
line_runs=5
rounds=3
rss_runs=5
sections="trees,lines,memory"
given_dirtally=""
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
results=""
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; line_runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --rss-runs) rss_runs="$2"; shift 2 ;;
    --sections) sections="$2"; shift 2 ;;
    --quick) runs=5; line_runs=3; rounds=2; rss_runs=3; shift ;;
    --dirtally) given_dirtally="$(realpath "$2")"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/revision-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

ensure_packages g++ cmake make libtbb-dev libsimdjson-dev libgit2-dev node-d3-hierarchy git hyperfine time jq findutils
if [ -n "$given_dirtally" ]; then
  dirtally="$given_dirtally"
  built="the binary given ($dirtally)"
else
  build_dirtally "$build_dir" dirtally
  built=$(source_line)
fi

mkdir -p "$corpus_dir" "$results"
corpus_dir="$(cd "$corpus_dir" && pwd)"
summary="$results/summary.md"
: >"$summary"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
goal_rows=""

repo=$(make_repo linux-repo-2)
changed=$(git -C "$repo" diff --name-only HEAD~1 HEAD | wc -l)
log "warming the caches"
"$dirtally" "$repo" --no-gitignore >/dev/null
"$dirtally" "$repo" --rev HEAD >/dev/null
git -C "$repo" ls-tree -r HEAD >/dev/null

json() { "$dirtally" "$repo" "$@" --format json; }
{
  printf 'Repository: the Linux tree and a second commit changing %s files (`git diff --name-only HEAD~1 HEAD`); ' "$changed"
  printf '%s files at HEAD (`git ls-files`).\n\n' "$(git -C "$repo" ls-files | wc -l)"
  printf 'Counted: `--rev HEAD` %s files, `--rev HEAD~1` %s, plain %s, `--no-gitignore` %s; ' \
    "$(json --rev HEAD | jq .total_files)" "$(json --rev HEAD~1 | jq .total_files)" "$(json | jq .total_files)" \
    "$(json --no-gitignore | jq .total_files)"
  printf '`--rev HEAD --lines --lang c` %s files, %s lines; `--no-gitignore --lines --lang c` %s files, %s lines.\n\n' \
    "$(json --rev HEAD --lines --lang c | jq .total_files)" "$(json --rev HEAD --lines --lang c | jq .total_lines)" \
    "$(json --no-gitignore --lines --lang c | jq .total_files)" "$(json --no-gitignore --lines --lang c | jq .total_lines)"
} >>"$summary"

# --- Trees ------------------------------------------------------------------------

section_trees() {
  names=(rev git-ls-tree compare plain compare-all plain-all)
  commands=("$dirtally $repo --rev HEAD" "git -C $repo ls-tree -r HEAD" "$dirtally $repo --compare HEAD~1"
    "$dirtally $repo" "$dirtally $repo --no-gitignore --compare HEAD~1" "$dirtally $repo --no-gitignore")
  hf_extra=()
  timed_rounds "$results/trees" "$rounds" "$runs" 3
  {
    printf '## Trees, warm\n\n%s runs per command in each of %s rounds, pooled.\n\n' "$runs" "$rounds"
    hf_table "$results/trees.json" plain
    printf '\n'
  } >>"$summary"
  local pair a b limit r
  for pair in "rev git-ls-tree 1.0" "compare plain 1.3" "compare-all plain-all 1.3"; do
    read -r a b limit <<<"$pair"
    r=$(hf_ratio "$results/trees.json" "$a" "$b")
    goal_rows+="| $a / $b | ≤ $limit | $r | $(hf_ratio_spread "$results/trees.json" "$a" "$b") | $(hf_cpu_ratio "$results/trees.json" "$a" "$b") | $(met "$r" le "$limit") |"$'\n'
  done
}

# --- Lines ------------------------------------------------------------------------

section_lines() {
  # git reading the same blobs: the C and header paths of the tree, through
  # cat-file.
  local c_paths="\$4 ~ /\\.(c|cats|idc|h|hh|hpp|hxx|h\\+\\+)\$/ { print \$3 }"
  local warm="$results/warm.sh"
  {
    printf '#!/bin/sh\n'
    printf "find %s -path %s/.git -prune -o -type f \\( -name '*.c' -o -name '*.h' \\) -print0 | xargs -0 -P2 cat >/dev/null\n" \
      "$repo" "$repo"
    printf 'cat %s/.git/objects/pack/*.pack >/dev/null\n' "$repo"
  } >"$warm"
  chmod +x "$warm"
  "$warm"
  names=(rev-lines lines lines-default git-cat-c)
  commands=("$dirtally $repo --rev HEAD --lines --lang c" "$dirtally $repo --no-gitignore --lines --lang c"
    "$dirtally $repo --lines --lang c"
    "bash -c \"git -C $repo ls-tree -r HEAD | awk '$c_paths' | git -C $repo cat-file --batch >/dev/null\"")
  hf_extra=(--prepare "$warm")
  timed_rounds "$results/lines" "$rounds" "$line_runs" 1
  {
    printf '## Lines of C, warm\n\n%s runs per command in each of %s rounds, pooled; before every run the C files of the work tree and the pack are read again (not timed).\n\n' "$line_runs" "$rounds"
    hf_table "$results/lines.json" lines
    printf '\n'
  } >>"$summary"
  local r
  r=$(hf_ratio "$results/lines.json" rev-lines lines)
  goal_rows+="| rev-lines / lines | ≤ 1.3 | $r | $(hf_ratio_spread "$results/lines.json" rev-lines lines) | $(hf_cpu_ratio "$results/lines.json" rev-lines lines) | $(met "$r" le 1.3) |"$'\n'
  r=$(hf_ratio "$results/lines.json" rev-lines git-cat-c)
  goal_rows+="| rev-lines / git-cat-c (git reading the same blobs) | (none) | $r | $(hf_ratio_spread "$results/lines.json" rev-lines git-cat-c) | $(hf_cpu_ratio "$results/lines.json" rev-lines git-cat-c) | |"$'\n'
}

# --- Memory -----------------------------------------------------------------------

rss_row() {  # label, command...; prints the median
  local label="$1" med lo hi anon mapped
  shift
  read -r med lo hi < <(peak_rss_runs "$rss_runs" "$@")
  read -r anon mapped < <(rss_split "$@")
  printf '| %s | %s | %s..%s | %s | %s |\n' "$label" "$((med / 1024))" "$((lo / 1024))" "$((hi / 1024))" \
    "$((anon / 1024))" "$((mapped / 1024))" >>"$results/rss.md"
  printf '%s\n' "$med"
}

section_memory() {
  : >"$results/rss.md"
  local rss_rev rss_plain rss_all rss_rev_lines rss_lines r
  rss_rev=$(rss_row '`--rev HEAD`' "$dirtally" "$repo" --rev HEAD)
  rss_plain=$(rss_row 'plain' "$dirtally" "$repo")
  rss_all=$(rss_row '`--no-gitignore`' "$dirtally" "$repo" --no-gitignore)
  rss_rev_lines=$(rss_row '`--rev HEAD --lines --lang c`' "$dirtally" "$repo" --rev HEAD --lines --lang c)
  rss_lines=$(rss_row '`--no-gitignore --lines --lang c`' "$dirtally" "$repo" --no-gitignore --lines --lang c)
  {
    printf '## Peak RSS\n\nGNU time %%M, median of %s runs, min..max; and the largest anonymous and file-backed (mapped packs, the program) parts seen in one more run, sampled every 5 ms.\n\n' "$rss_runs"
    printf '| dirtally REPO ... | peak RSS MiB | min..max MiB | anonymous MiB | file-backed MiB |\n|---|---:|---:|---:|---:|\n'
    cat "$results/rss.md"
    printf '\n'
  } >>"$summary"
  r=$(ratio "$rss_rev" "$rss_plain")
  goal_rows+="| peak RSS \`--rev HEAD\` / plain | ≤ 2 | $r | | | $(met "$r" le 2) |"$'\n'
  r=$(ratio "$rss_rev" "$rss_all")
  goal_rows+="| peak RSS \`--rev HEAD\` / \`--no-gitignore\` | ≤ 2 | $r | | | $(met "$r" le 2) |"$'\n'
  r=$(ratio "$rss_rev_lines" "$rss_lines")
  goal_rows+="| peak RSS rev-lines / lines | (none) | $r | | | |"$'\n'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

case ",$sections," in *,trees,*) section_trees ;; esac
case ",$sections," in *,lines,*) section_lines ;; esac
case ",$sections," in *,memory,*) section_memory ;; esac

{
  printf '# --rev and --compare\n\n'
  printf 'Date: %s. ' "$(date -u +%F)"
  machine_line
  printf '\nLoad average at the start: %s; at the end: %s.\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'dirtally %s, %s; %s; %s.\n\n' "$("$dirtally" --version | awk '{print $2}')" "$built" "$(git --version)" \
    "$(hyperfine --version)"
  printf '## Goals\n\n'
  printf 'Ratios of pooled medians; "spread" is the lowest and highest ratio of the per-round medians; CPU is (user+sys) / (user+sys).\n\n'
  printf '| what | goal | ratio | spread over rounds | CPU ratio | met |\n|---|---|---:|---:|---:|---|\n'
  printf '%s\n' "$goal_rows"
  cat "$summary"
} >"$summary.tmp"
mv "$summary.tmp" "$summary"
cat "$summary"
log "results in $results"
