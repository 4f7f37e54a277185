#!/usr/bin/env bash
# Times GitHub's language bar (--github) and sizes (--bytes), and checks the
# bytes per language against Debian's GitHub Linguist (github-linguist).
#
# With warm caches, each measurement in --rounds hyperfine invocations that
# each start one command later (pooled):
#   1. github: in linux-repo (bench/repo.sh), the work tree:
#        github        dirtally REPO --github
#        git-detect    dirtally REPO --git --detect linguist --lang all
#        git           dirtally REPO --git
#      goal: github at most 1.15 times git-detect;
#   2. bytes: the Linux tree, every file walked (--no-gitignore --hidden):
#        bytes         dirtally ROOT --no-gitignore --hidden --bytes
#        plain         dirtally ROOT --no-gitignore --hidden
#        floor-stat    floor_walk -j N -s ROOT  (one statx per regular file)
#        floor         floor_walk -j N ROOT
#      N is the best of a short sweep (--sweep); goal: bytes at most 1.15
#      times floor-stat;
#   3. rev-bytes: in linux-repo, the packs read again before every run:
#        rev-bytes     dirtally REPO --rev HEAD --bytes
#        ls-tree-l     git -C REPO ls-tree -r -l HEAD
#        rev           dirtally REPO --rev HEAD
#        ls-tree       git -C REPO ls-tree -r HEAD
#      goal: rev-bytes at most 1.0 times ls-tree-l;
#   4. rev-github: dirtally REPO --github --rev HEAD (every blob inflated);
#   5. history: in linux-history (2,000 commits):
#        history       dirtally REPO --github --history all
#        rev           dirtally REPO --github --rev HEAD
#      goal: history at most 25 times rev;
#   6. linguist: `github-linguist REPO --json` once (a time limit of
#      --linguist-timeout seconds), start-up included, against the medians of
#      github and rev-github (goal: github at least 500 times faster); then
#      the bytes per language of `dirtally REPO --github` beside Linguist's, in
#      linux-repo and in each repository of --also-repos (clean work trees:
#      Linguist reads HEAD, dirtally the disk). Debian's Linguist is an older
#      release than the table dirtally embeds: some languages differ.
#
# Usage: bench/github.sh [options]
#   --runs N              timed runs per command and round (default: 10; 3 for rev-github and history)
#   --rounds N            hyperfine invocations, each in a rotated order (default: 3)
#   --sections LIST       comma-separated subset of:
#                         github,bytes,rev-bytes,rev-github,history,linguist (default: all)
#   --sweep LIST          floor_walk thread counts to try (default: 4,8,16,32)
#   --linguist-timeout S  seconds before github-linguist is stopped (default: 1800)
#   --linguist-json FILE  use this output of `github-linguist linux-repo --json`
#                         (and the time in FILE.seconds, if there) instead of running it
#   --also-repos LIST     comma-separated git work trees whose bytes to compare too
#   --dirtally PATH       time this binary instead of building one
#   --corpus-dir D        where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D         where dirtally is built (default: build-bench)
#   --results D           where the exports and summary go (default: BUILD_DIR/github-results)
#   --no-install          never call apt-get; fail if a tool is missing
#   -h, --help            this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

runs=10
slow_runs=3
rounds=3
sections="github,bytes,rev-bytes,rev-github,history,linguist"
sweep="4,8,16,32"
linguist_timeout=1800
linguist_json=""
also_repos=""
given_dirtally=""
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
results=""
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; slow_runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --sections) sections="$2"; shift 2 ;;
    --sweep) sweep="$2"; shift 2 ;;
    --linguist-timeout) linguist_timeout="$2"; shift 2 ;;
    --linguist-json) linguist_json="$(realpath "$2")"; shift 2 ;;
    --also-repos) also_repos="$2"; shift 2 ;;
    --dirtally) given_dirtally="$(realpath "$2")"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/github-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

ensure_packages g++ cmake make libtbb-dev libsimdjson-dev libgit2-dev git hyperfine time jq python3
case ",$sections," in *,linguist,*) [ -n "$linguist_json" ] || ensure_packages ruby-github-linguist ;; esac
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
median_ms() { jq -r --arg c "$2" '.results[] | select(.command == $c) | .median * 1e4 | round / 10' "$1"; }

# A script that reads REPO's packs and index back in: warm_packs NAME REPO
warm_packs() {
  local path="$results/warm-$1.sh"
  printf '#!/bin/sh\ncat %s/.git/objects/pack/* %s/.git/index >/dev/null 2>&1\n' "$2" "$2" >"$path"
  chmod +x "$path"
  printf '%s\n' "$path"
}
warm_tree() { find "$1" -path "$1/.git" -prune -o -type f -print0 | xargs -0 -P2 cat >/dev/null; }
section() {
  {
    printf '## %s\n\n%s runs per command in each of %s rounds, pooled; load average before: %s.\n\n' \
      "$1" "$2" "$rounds" "$(cut -d' ' -f1-3 /proc/loadavg)"
    hf_table "$results/$3.json" "$4"
    printf '\n'
  } >>"$summary"
}
goal() {  # goal LABEL EXPORT A B OP LIMIT
  local r
  r=$(hf_ratio "$2" "$3" "$4")
  goal_rows+="| $1 | $([ "$5" = le ] && echo ≤ || echo ≥) $6 | $r | $(hf_ratio_spread "$2" "$3" "$4") | $(hf_cpu_ratio "$2" "$3" "$4") | $(met "$r" "$5" "$6") |"$'\n'
}

repo=$(make_repo linux-repo)

if want github; then
  warm_tree "$repo"
  names=(github git-detect git)
  commands=("$dirtally $repo --github" "$dirtally $repo --git --detect linguist --lang all" "$dirtally $repo --git")
  hf_extra=()
  timed_rounds "$results/github" "$rounds" "$runs" 2
  section '`--github` in linux-repo (the work tree, warm)' "$runs" github git-detect
  goal "github / git-detect" "$results/github.json" github git-detect le 1.15
fi

if want bytes; then
  root=$(make_corpus linux)
  floor="$build_dir/floor_walk"
  cc -O2 -pthread -o "$floor" "$here/floor_walk.c"
  warm_tree "$root"
  best="" best_ms=""
  IFS=, read -r -a sweep_list <<<"$sweep"
  for n in "${sweep_list[@]}"; do
    hyperfine -N --warmup 2 --runs 10 --output null --style none --export-json "$results/sweep-$n.json" \
      "$floor -j $n -s $root" >/dev/null 2>&1
    ms=$(jq '.results[0].median * 1000' "$results/sweep-$n.json")
    if [ -z "$best" ] || awk -v a="$ms" -v b="$best_ms" 'BEGIN { exit !(a < b) }'; then best=$n best_ms=$ms; fi
  done
  names=(bytes plain floor-stat floor)
  commands=("$dirtally $root --no-gitignore --hidden --bytes" "$dirtally $root --no-gitignore --hidden"
    "$floor -j $best -s $root" "$floor -j $best $root")
  hf_extra=()
  timed_rounds "$results/bytes" "$rounds" "$runs" 2
  counted=$("$dirtally" "$root" --no-gitignore --hidden --bytes --format json | jq -r '"\(.total_files) files, \(.total_bytes) bytes"')
  section "\`--bytes\` on the Linux tree (floor_walk with $best threads, the best of $sweep)" "$runs" bytes floor-stat
  printf 'dirtally counts %s; floor_walk -s stats every regular file: %s.\n\n' "$counted" \
    "$("$floor" -j "$best" -s "$root" | tr '\n' ' ')" >>"$summary"
  goal "bytes / floor-stat" "$results/bytes.json" bytes floor-stat le 1.15
fi

if want rev-bytes; then
  names=(rev-bytes ls-tree-l rev ls-tree)
  commands=("$dirtally $repo --rev HEAD --bytes" "git -C $repo ls-tree -r -l HEAD" "$dirtally $repo --rev HEAD"
    "git -C $repo ls-tree -r HEAD")
  hf_extra=(--prepare "$(warm_packs linux-repo "$repo")")
  timed_rounds "$results/rev-bytes" "$rounds" "$runs" 2
  section '`--rev HEAD --bytes` in linux-repo (the packs read again before every run)' "$runs" rev-bytes ls-tree-l
  goal "rev-bytes / ls-tree-l" "$results/rev-bytes.json" rev-bytes ls-tree-l le 1.0
fi

if want rev-github; then
  names=(rev-github)
  commands=("$dirtally $repo --github --rev HEAD")
  hf_extra=(--prepare "$(warm_packs linux-repo "$repo")")
  timed_rounds "$results/rev-github" "$rounds" "$slow_runs" 1
  section '`--github --rev HEAD` in linux-repo' "$slow_runs" rev-github rev-github
fi

if want history; then
  hrepo=$(make_repo linux-history)
  names=(history rev)
  commands=("$dirtally $hrepo --github --history all" "$dirtally $hrepo --github --rev HEAD")
  hf_extra=(--prepare "$(warm_packs linux-history "$hrepo")")
  timed_rounds "$results/history" "$rounds" "$slow_runs" 1
  section '`--github --history all` in linux-history (2,000 commits)' "$slow_runs" history rev
  goal "history / rev (github)" "$results/history.json" history rev le 25
fi

# The bytes per language side by side: compare_bytes LABEL REPO LINGUIST_JSON
compare_bytes() {
  "$dirtally" "$2" --github --format json >"$results/dirtally-$1.json"
  {
    printf '### Bytes per language: %s (HEAD %s)\n\n' "$1" "$(git -C "$2" rev-parse --short HEAD)"
    printf '| language | dirtally | github-linguist | dirtally − linguist |\n|---|---:|---:|---:|\n'
    python3 - "$results/dirtally-$1.json" "$3" <<'EOF'
import json, sys
ours = {k.lower(): v for k, v in json.load(open(sys.argv[1]))["language_bytes"].items()}
theirs = {k.lower(): v["size"] for k, v in json.load(open(sys.argv[2])).items()}
for lang in sorted(set(ours) | set(theirs), key=lambda l: -max(ours.get(l, 0), theirs.get(l, 0))):
    a, b = ours.get(lang, 0), theirs.get(lang, 0)
    print(f"| {lang} | {a:,} | {b:,} | {a - b:+,} |")
a, b = sum(ours.values()), sum(theirs.values())
print(f"| **total** | {a:,} | {b:,} | {a - b:+,} |")
EOF
    printf '\n'
  } >>"$summary"
}

if want linguist; then
  if [ -z "$linguist_json" ]; then
    linguist_json="$results/linguist-linux-repo.json"
    log "github-linguist on linux-repo (up to $linguist_timeout s)"
    start=$(date +%s.%N)
    timeout "$linguist_timeout" github-linguist "$repo" --json >"$linguist_json"
    echo "$(date +%s.%N) - $start" | bc >"$linguist_json.seconds"
  fi
  seconds=$(cat "$linguist_json.seconds" 2>/dev/null || echo "")
  {
    printf '## Against github-linguist %s\n\n' "$(github-linguist --help 2>&1 | head -n 1 | sed 's/^Linguist //')"
    if [ -n "$seconds" ]; then
      printf '`github-linguist linux-repo --json`, once: %s s.\n\n' "$seconds"
    fi
  } >>"$summary"
  if [ -n "$seconds" ]; then
    for name in github rev-github; do
      [ -f "$results/$name.json" ] || continue
      ms=$(median_ms "$results/$name.json" "$name")
      r=$(awk -v s="$seconds" -v m="$ms" 'BEGIN { printf "%.0f", s * 1000 / m }')
      if [ "$name" = github ]; then
        goal_rows+="| github-linguist / github | ≥ 500 | $r | | | $(met "$r" ge 500) |"$'\n'
      else
        goal_rows+="| github-linguist / rev-github | (none) | $r | | | |"$'\n'
      fi
    done
  fi
  compare_bytes linux-repo "$repo" "$linguist_json"
  IFS=, read -r -a also_list <<<"$also_repos"
  for other in "${also_list[@]}"; do
    name=$(basename "$other")
    github-linguist "$other" --json >"$results/linguist-$name.json"
    compare_bytes "$name" "$other" "$results/linguist-$name.json"
  done
fi

{
  printf '# --github and --bytes, %s\n\n' "$(date -u +%Y-%m-%d)"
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
