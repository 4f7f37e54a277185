#!/usr/bin/env bash
# Times --detect linguist (Linguist's detection chain, reading the first
# 128 KiB of every file) against line counting, its start-up cost, and
# Debian's GitHub Linguist on the same tree.
#
# With warm caches (every file of the tree is read once more before each
# timed run: the kernel here pages out file data untouched for a minute):
#   1. on the Linux tree (the linux corpus, --no-gitignore: every file), one
#      measurement in --rounds hyperfine invocations that each start one
#      command later (pooled), over
#        extension        dirtally ROOT --no-gitignore
#        lines            dirtally ROOT --no-gitignore --lines
#        linguist         dirtally ROOT --no-gitignore --detect linguist
#        linguist-lines   dirtally ROOT --no-gitignore --detect linguist --lines
#      goals: linguist at most 1.0 times lines, linguist-lines at most 1.1
#      times lines;
#   2. start-up: /bin/true, dirtally EMPTY_DIR, dirtally EMPTY_DIR --detect
#      linguist (-N, 20 warm-up runs); goals: the empty run at most 1.3 times
#      /bin/true, and the linguist empty run at most 1.3 times the default one;
#   3. Debian's ruby-github-linguist (`github-linguist REPO`, an older release
#      than the table dirtally embeds; for speed only) once, with a time
#      limit, on the committed Linux repository (linux-repo, see
#      bench/repo.sh), against dirtally REPO --git --detect linguist and
#      dirtally REPO --rev HEAD --detect linguist (goal: dirtally at least 100
#      times faster); left out with --no-ruby.
#
# Usage: bench/detect.sh [options]
#   --runs N           timed runs per command and round (default: 10)
#   --rounds N         hyperfine invocations, each in a rotated order (default: 3)
#   --startup-runs N   runs per command and round of the start-up measurement (default: 200)
#   --ruby-timeout T   time limit of the github-linguist run (default: 30m)
#   --no-ruby          leave github-linguist out
#   --quick            5 runs, 2 rounds, 100 start-up runs, no github-linguist
#   --dirtally PATH    time this binary instead of building one
#   --corpus-dir D     where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D      where dirtally is built (default: build-bench)
#   --results D        where the exports and summary go (default: BUILD_DIR/detect-results)
#   --no-install       never call apt-get; fail if a tool is missing
#   -h, --help         this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

runs=10
rounds=3
startup_runs=200
ruby_timeout=30m
ruby=1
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
    --startup-runs) startup_runs="$2"; shift 2 ;;
    --ruby-timeout) ruby_timeout="$2"; shift 2 ;;
    --no-ruby) ruby=0; shift ;;
    --quick) runs=5; rounds=2; startup_runs=100; ruby=0; shift ;;
    --dirtally) given_dirtally="$(realpath "$2")"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/detect-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

need=(g++ cmake make libtbb-dev libsimdjson-dev libgit2-dev node-d3-hierarchy git hyperfine time jq findutils)
[ "$ruby" -eq 1 ] && need+=(ruby-github-linguist)
ensure_packages "${need[@]}"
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

# --- The Linux tree, warm -----------------------------------------------------------

root=$(make_corpus linux)
[ -n "$root" ] || { echo "the linux corpus is needed" >&2; exit 1; }
warm="$results/warm.sh"
printf '#!/bin/sh\nfind %s -type f -print0 | xargs -0 -P2 cat >/dev/null\n' "$root" >"$warm"
chmod +x "$warm"
log "warming the caches"
"$warm"

report() { "$dirtally" "$root" --no-gitignore "$@" --format json; }
{
  printf '## The Linux tree (linux-source-6.1, `--no-gitignore`), every language, warm\n\n'
  printf 'Counted: by extension %s files; `--lines` %s files, %s lines; `--detect linguist` %s files; ' \
    "$(report | jq .total_files)" "$(report --lines | jq .total_files)" "$(report --lines | jq .total_lines)" \
    "$(report --detect linguist | jq .total_files)"
  printf '`--detect linguist --lines` %s files, %s lines.\n' "$(report --detect linguist --lines | jq .total_files)" \
    "$(report --detect linguist --lines | jq .total_lines)"
  printf 'Before every timed run `%s` reads every file of the tree again (not timed).\n\n' \
    "find ROOT -type f -print0 | xargs -0 -P2 cat >/dev/null"
} >>"$summary"

names=(extension lines linguist linguist-lines)
commands=("$dirtally $root --no-gitignore" "$dirtally $root --no-gitignore --lines"
  "$dirtally $root --no-gitignore --detect linguist" "$dirtally $root --no-gitignore --detect linguist --lines")
hf_extra=(--prepare "$warm")
timed_rounds "$results/linux" "$rounds" "$runs" 1
{
  printf '%s runs per command in each of %s rounds, pooled.\n\n' "$runs" "$rounds"
  hf_table "$results/linux.json" lines
  printf '\n'
} >>"$summary"
for pair in "linguist 1.0" "linguist-lines 1.1"; do
  read -r name limit <<<"$pair"
  r=$(hf_ratio "$results/linux.json" "$name" lines)
  goal_rows+="| \`$name\` / \`lines\`, Linux tree | ≤ $limit | $r | $(hf_ratio_spread "$results/linux.json" "$name" lines) | $(hf_cpu_ratio "$results/linux.json" "$name" lines) | $(met "$r" le "$limit") |"$'\n'
done

# --- Start-up -----------------------------------------------------------------------

empty="$results/empty"
rm -rf "$empty"
mkdir -p "$empty"
names=(true empty empty-linguist)
commands=("/bin/true" "$dirtally $empty" "$dirtally $empty --detect linguist")
hf_extra=()
timed_rounds "$results/startup" "$rounds" "$startup_runs" 20
{
  printf '## Start-up: an empty directory\n\n'
  printf '%s runs per command in each of %s rounds, pooled.\n\n' "$startup_runs" "$rounds"
  hf_table "$results/startup.json" true
  printf '\n'
} >>"$summary"
r=$(hf_ratio "$results/startup.json" empty true)
goal_rows+="| empty directory / \`/bin/true\` | ≤ 1.3 | $r | $(hf_ratio_spread "$results/startup.json" empty true) | | $(met "$r" le 1.3) |"$'\n'
r=$(hf_ratio "$results/startup.json" empty-linguist empty)
goal_rows+="| empty directory, \`--detect linguist\` / default | ≤ 1.3 | $r | $(hf_ratio_spread "$results/startup.json" empty-linguist empty) | | $(met "$r" le 1.3) |"$'\n'

# --- GitHub Linguist (Ruby) ----------------------------------------------------------

if [ "$ruby" -eq 1 ]; then
  repo=$(make_repo linux-repo)
  log "warming the caches for $repo"
  find "$repo" -path "$repo/.git" -prune -o -type f -print0 | xargs -0 -P2 cat >/dev/null
  cat "$repo"/.git/objects/pack/*.pack >/dev/null
  names=(git-linguist rev-linguist)
  commands=("$dirtally $repo --git --detect linguist" "$dirtally $repo --rev HEAD --detect linguist")
  hf_extra=()
  timed_rounds "$results/dirtally-repo" 1 3 1

  log "github-linguist $repo, once, at most $ruby_timeout"
  ruby_out="$results/github-linguist.txt"
  ruby_status=0
  ruby_start=$(date +%s.%N)
  /usr/bin/time -f '%e %U %S %M' -o "$results/github-linguist.time" \
    timeout "$ruby_timeout" github-linguist "$repo" >"$ruby_out" 2>"$results/github-linguist.err" || ruby_status=$?
  ruby_secs=$(awk -v s="$ruby_start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
  read -r _ ruby_user ruby_sys ruby_rss < <(tail -n 1 "$results/github-linguist.time") || true
  git_ms=$(jq '.results[] | select(.command == "git-linguist") | .median * 1000 | round' "$results/dirtally-repo.json")
  rev_ms=$(jq '.results[] | select(.command == "rev-linguist") | .median * 1000 | round' "$results/dirtally-repo.json")
  {
    printf '## GitHub Linguist %s (Debian ruby-github-linguist) on the committed Linux repository\n\n' \
      "$(github-linguist --version 2>/dev/null | awk '{print $2}')"
    printf '| command | time | CPU user+sys s | peak RSS MiB |\n|---|---:|---:|---:|\n'
    if [ "$ruby_status" -eq 0 ]; then
      printf '| `github-linguist REPO` | %s s | %s | %s |\n' "$ruby_secs" \
        "$(awk -v u="$ruby_user" -v s="$ruby_sys" 'BEGIN { print u + s }')" "$((ruby_rss / 1024))"
    else
      printf '| `github-linguist REPO` | **stopped after %s s** (status %s, limit %s) | | |\n' "$ruby_secs" \
        "$ruby_status" "$ruby_timeout"
    fi
    jq -r '.results[] | "| \(.command) | \(.median * 1000 | round) ms (median of \(.times | length)) | \((.user + .system) | . * 100 | round / 100) | |"' \
      "$results/dirtally-repo.json" | sed "s/^| git-linguist /| \`dirtally REPO --git --detect linguist\` /; s/^| rev-linguist /| \`dirtally REPO --rev HEAD --detect linguist\` /"
    printf '\ngithub-linguist'"'"'s first lines:\n\n```\n%s\n```\n\n' "$(head -n 8 "$ruby_out")"
  } >>"$summary"
  for pair in "git-linguist $git_ms --git" "rev-linguist $rev_ms --rev HEAD"; do
    read -r _ ms what <<<"$pair"
    if [ "$ruby_status" -eq 0 ]; then
      r=$(awk -v a="$ruby_secs" -v b="$ms" 'BEGIN { printf "%.0f", a * 1000 / b }')
      goal_rows+="| github-linguist / \`dirtally $what --detect linguist\` | ≥ 100 | $r | (one run) | | $(met "$r" ge 100) |"$'\n'
    else
      r=$(awk -v a="$ruby_secs" -v b="$ms" 'BEGIN { printf "%.0f", a * 1000 / b }')
      goal_rows+="| github-linguist / \`dirtally $what --detect linguist\` | ≥ 100 | > $r (github-linguist did not finish) | | | $(met "$r" ge 100) |"$'\n'
    fi
  done
fi

{
  printf '# --detect linguist\n\n'
  printf 'Date: %s. ' "$(date -u +%F)"
  machine_line
  printf '\nLoad average at the start: %s; at the end: %s.\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'dirtally %s, %s; %s.\n\n' "$("$dirtally" --version | awk '{print $2}')" "$built" "$(hyperfine --version)"
  printf '## Goals\n\n'
  printf 'Ratios of pooled medians; "spread" is the lowest and highest ratio of the per-round medians; CPU is (user+sys) / (user+sys).\n\n'
  printf '| what | goal | ratio | spread over rounds | CPU ratio | met |\n|---|---|---:|---:|---:|---|\n'
  printf '%s\n' "$goal_rows"
  cat "$summary"
} >"$summary.tmp"
mv "$summary.tmp" "$summary"
cat "$summary"
log "results in $results"
