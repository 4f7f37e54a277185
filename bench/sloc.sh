#!/usr/bin/env bash
# Times --sloc (code, comment and blank lines) against --lines, on the Linux
# tree and in a commit, and against Debian's cloc, whose totals it prints
# beside dirtally's.
#
# With warm caches, each measurement in --rounds hyperfine invocations that
# each start one command later (pooled):
#   1. tree: the Linux tree, every language, --no-gitignore (its root
#      .gitignore ignores everything); the files read again before every run:
#        sloc             dirtally ROOT --no-gitignore --sloc
#        lines            dirtally ROOT --no-gitignore --lines
#        sloc-linguist    the same with --detect linguist
#        lines-linguist   the same with --detect linguist
#      goal: sloc at most 1.5 times lines;
#   2. rev: in linux-repo (bench/repo.sh), the packs read again before every run:
#        rev-sloc         dirtally REPO --rev HEAD --sloc
#        rev-lines        dirtally REPO --rev HEAD --lines
#      goal: rev-sloc at most 1.2 times rev-lines;
#   3. cloc: `cloc --json --by-file-by-lang ROOT` once, timed (goal: sloc at
#      least 300 times faster), its totals beside those of sloc and
#      sloc-linguist, and the files whose three counts differ most between
#      the two (from --format files), for reading by hand.
#
# Usage: bench/sloc.sh [options]
#   --runs N           timed runs per command and round (default: 10)
#   --rounds N         hyperfine invocations, each in a rotated order (default: 3)
#   --sections LIST    comma-separated subset of: tree,rev,cloc (default: all)
#   --cloc-json FILE   use this report of `cloc --json --by-file-by-lang` on the Linux
#                      tree (and the time in FILE.seconds, if there) instead of running it
#   --dirtally PATH    time this binary instead of building one
#   --corpus-dir D     where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D      where dirtally is built (default: build-bench)
#   --results D        where the exports and summary go (default: BUILD_DIR/sloc-results)
#   --no-install       never call apt-get; fail if a tool is missing
#   -h, --help         this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

runs=10
rounds=3
sections="tree,rev,cloc"
cloc_json=""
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
    --sections) sections="$2"; shift 2 ;;
    --cloc-json) cloc_json="$(realpath "$2")"; shift 2 ;;
    --dirtally) given_dirtally="$(realpath "$2")"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/sloc-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

ensure_packages g++ cmake make libtbb-dev libsimdjson-dev libgit2-dev git hyperfine time jq python3 bc
case ",$sections," in *,cloc,*) [ -n "$cloc_json" ] || ensure_packages cloc ;; esac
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
want() { case ",$sections," in *,"$1",*) return 0 ;; *) return 1 ;; esac; }
section() {
  {
    printf '## %s\n\n%s runs per command in each of %s rounds, pooled; load average before: %s.\n\n' \
      "$1" "$runs" "$rounds" "$(cut -d' ' -f1-3 /proc/loadavg)"
    hf_table "$results/$2.json" "$3"
    printf '\n'
  } >>"$summary"
}
goal() {  # goal LABEL EXPORT A B OP LIMIT
  local r
  r=$(hf_ratio "$2" "$3" "$4")
  goal_rows+="| $1 | $([ "$5" = le ] && echo ≤ || echo ≥) $6 | $r | $(hf_ratio_spread "$2" "$3" "$4") | $(hf_cpu_ratio "$2" "$3" "$4") | $(met "$r" "$5" "$6") |"$'\n'
}

root=$(make_corpus linux)
[ -n "$root" ] || { echo "the linux corpus is needed" >&2; exit 1; }
totals() { "$dirtally" "$root" --no-gitignore --sloc "$@" --format json | jq -r '"\(.total_files) files, \(.total_lines) lines: \(.total_code) code, \(.total_comments) comment, \(.total_blanks) blank"'; }

if want tree; then
  warm="$results/warm-tree.sh"
  printf '#!/bin/sh\nfind %s -type f -print0 | xargs -0 -P2 cat >/dev/null\n' "$root" >"$warm"
  chmod +x "$warm"
  "$warm"
  names=(sloc lines sloc-linguist lines-linguist)
  commands=("$dirtally $root --no-gitignore --sloc" "$dirtally $root --no-gitignore --lines"
    "$dirtally $root --no-gitignore --sloc --detect linguist" "$dirtally $root --no-gitignore --lines --detect linguist")
  hf_extra=(--prepare "$warm")
  timed_rounds "$results/tree" "$rounds" "$runs" 1
  section '`--sloc` on the Linux tree (every language, `--no-gitignore`; every file read again before each run)' tree lines
  {
    printf 'Counted: `--sloc` %s; with `--detect linguist` %s.\n\n' "$(totals)" "$(totals --detect linguist)"
  } >>"$summary"
  goal "sloc / lines" "$results/tree.json" sloc lines le 1.5
  goal "sloc-linguist / lines-linguist" "$results/tree.json" sloc-linguist lines-linguist le 1.5
fi

if want rev; then
  repo=$(make_repo linux-repo)
  warm="$results/warm-packs.sh"
  printf '#!/bin/sh\ncat %s/.git/objects/pack/* >/dev/null\n' "$repo" >"$warm"
  chmod +x "$warm"
  names=(rev-sloc rev-lines)
  commands=("$dirtally $repo --rev HEAD --sloc" "$dirtally $repo --rev HEAD --lines")
  hf_extra=(--prepare "$warm")
  timed_rounds "$results/rev" "$rounds" "$runs" 1
  section '`--rev HEAD --sloc` in linux-repo (the packs read again before every run)' rev rev-lines
  goal "rev-sloc / rev-lines" "$results/rev.json" rev-sloc rev-lines le 1.2
fi

if want cloc; then
  if [ -z "$cloc_json" ]; then
    cloc_json="$results/cloc-linux.json"
    log "cloc on the Linux tree (a few minutes)"
    start=$(date +%s.%N)
    cloc --quiet --json --by-file-by-lang --report-file="$cloc_json" "$root" >/dev/null
    echo "$(date +%s.%N) - $start" | bc >"$cloc_json.seconds"
  fi
  seconds=$(cat "$cloc_json.seconds" 2>/dev/null || echo "")
  "$dirtally" "$root" --no-gitignore --sloc --format files >"$results/files-sloc.tsv"
  "$dirtally" "$root" --no-gitignore --sloc --detect linguist --format files >"$results/files-sloc-linguist.tsv"
  {
    printf '## Against cloc %s\n\n' "$(cloc --version 2>/dev/null || echo '')"
    [ -z "$seconds" ] || printf '`cloc --json --by-file-by-lang ROOT`, once: %s s.\n\n' "$seconds"
    printf '| counter | files | code | comment | blank |\n|---|---:|---:|---:|---:|\n'
    jq -r '.by_file.SUM | "| cloc | \(.nFiles) | \(.code) | \(.comment) | \(.blank) |"' "$cloc_json"
    for extra in "" "--detect linguist"; do
      # shellcheck disable=SC2086 # the arguments are split on purpose
      "$dirtally" "$root" --no-gitignore --sloc $extra --format json |
        jq -r --arg l "dirtally --sloc${extra:+ $extra}" '"| \($l) | \(.total_files) | \(.total_code) | \(.total_comments) | \(.total_blanks) |"'
    done
    printf '\n'
    printf 'Files both count, where the counts differ most (dirtally --detect linguist; code, comment, blank):\n\n'
    printf '| path | dirtally language | dirtally | cloc language | cloc |\n|---|---|---|---|---|\n'
    python3 - "$root" "$results/files-sloc-linguist.tsv" "$cloc_json" <<'EOF'
import json, os, sys
root = sys.argv[1].rstrip("/") + "/"
ours = {}
for line in open(sys.argv[2], encoding="utf-8", errors="replace"):
    f = line.rstrip("\n").split("\t")
    if len(f) >= 6:
        ours[f[-1]] = (f[0], int(f[-4]), int(f[-3]), int(f[-2]))
theirs = {}
for path, v in json.load(open(sys.argv[3]))["by_file"].items():
    if path in ("header", "SUM"):
        continue
    theirs[path[len(root):] if path.startswith(root) else path] = (v["language"], v["code"], v["comment"], v["blank"])
both = set(ours) & set(theirs)
print(f"<!-- files counted by both: {len(both)}; by dirtally only: {len(set(ours) - both)}; by cloc only: {len(set(theirs) - both)} -->")
diff = sorted(both, key=lambda p: -sum(abs(a - b) for a, b in zip(ours[p][1:], theirs[p][1:])))
for p in diff[:15]:
    o, t = ours[p], theirs[p]
    print(f"| {p} | {o[0]} | {o[1]}, {o[2]}, {o[3]} | {t[0]} | {t[1]}, {t[2]}, {t[3]} |")
EOF
    printf '\n'
  } >>"$summary"
  if [ -n "$seconds" ] && [ -f "$results/tree.json" ]; then
    ms=$(jq -r '.results[] | select(.command == "sloc") | .median * 1000' "$results/tree.json")
    r=$(awk -v s="$seconds" -v m="$ms" 'BEGIN { printf "%.0f", s * 1000 / m }')
    goal_rows+="| cloc / sloc | ≥ 300 | $r | | | $(met "$r" ge 300) |"$'\n'
  fi
fi

{
  printf '# --sloc, %s\n\n' "$(date -u +%Y-%m-%d)"
  machine_line
  printf 'dirtally: %s\n' "$built"
  printf 'load average at the start: %s; at the end: %s\n\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '## Goals\n\n'
  printf 'Ratios of pooled medians; "spread" is the lowest and highest ratio of the per-round medians; CPU is (user+sys) / (user+sys).\n\n'
  printf '| ratio | goal | measured | spread | CPU | met |\n|---|---|---:|---|---:|---|\n%s\n' "$goal_rows"
  cat "$summary"
} >"$summary.tmp"
mv "$summary.tmp" "$summary"
cat "$summary"
