#!/usr/bin/env bash
# Times this build of dirtally against another one (a baseline) in the
# repository modes, as bench/against.sh does for the plain walks: each mode in
# --rounds hyperfine invocations of both binaries, the order swapped every
# round, pooled. Corpora (bench/repo.sh):
#
#   git          linux-repo     REPO --git
#   git-detect   linux-repo     REPO --git --detect linguist --lang all
#   detect       linux-repo     REPO --detect linguist --lang all
#   rev          linux-repo-2   REPO --rev HEAD
#   compare      linux-repo-2   REPO --compare HEAD~1
#                               (the baseline with --git: since the disk side of
#                               --compare became git's file set, that is the
#                               same walk)
#   history      linux-history  REPO --history all
#
# Where a commit is read, the packs are read again before every timed run (not
# timed): the kernel here pages out file data left untouched for a minute.
# Whether both binaries print the same (less the scan time) is reported too
# (the fixed list of skipped names no longer applies to git's file set and to
# commits, so their outputs differ there by design).
#
# Usage: bench/against_repo.sh --baseline PATH [options]
#   --baseline PATH  the other dirtally binary (required)
#   --dirtally PATH  time this binary instead of building one
#   --modes LIST     comma-separated subset of:
#                    git,git-detect,detect,rev,compare,history (default: all)
#   --runs N         timed runs per binary and round (default: 20; 5 for history)
#   --rounds N       hyperfine invocations per mode (default: 6)
#   --corpus-dir D   where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D    where dirtally is built (default: build-bench)
#   --results D      where the exports and summary go (default: BUILD_DIR/against-repo-results)
#   --no-install     never call apt-get; fail if a tool is missing
#   -h, --help       this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

baseline=""
given_dirtally=""
modes="git,git-detect,detect,rev,compare,history"
runs=20
history_runs=5
rounds=6
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
results=""
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline="$(realpath "$2")"; shift 2 ;;
    --dirtally) given_dirtally="$(realpath "$2")"; shift 2 ;;
    --modes) modes="$2"; shift 2 ;;
    --runs) runs="$2"; history_runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
[ -n "$baseline" ] || { echo "--baseline is required" >&2; usage >&2; exit 2; }
results="${results:-$build_dir/against-repo-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

ensure_packages g++ cmake make libtbb-dev libsimdjson-dev libgit2-dev git hyperfine jq python3
if [ -n "$given_dirtally" ]; then
  dirtally="$given_dirtally"
  built="the binary given ($dirtally)"
else
  build_dirtally "$build_dir" dirtally
  built=$(source_line)
fi
mkdir -p "$corpus_dir" "$results"
corpus_dir="$(cd "$corpus_dir" && pwd)"
dirtally_named="$dirtally"
baseline_named="$baseline"
dirtally="$(settled "$results" this "$dirtally")"
baseline="$(settled "$results" baseline "$baseline")"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# A script that reads REPO's packs and index back in: warm_script NAME REPO
warm_script() {
  local path="$results/warm-$1.sh"
  printf '#!/bin/sh\ncat %s/.git/objects/pack/* %s/.git/index >/dev/null 2>&1\n' "$2" "$2" >"$path"
  chmod +x "$path"
  printf '%s\n' "$path"
}

rows=""
# One mode: measure NAME REPO WARM|"" RUNS "THIS ARGS" "BASELINE ARGS"
measure() {
  local name="$1" repo="$2" warm="$3" n="$4" this_args="$5" base_args="$6" same
  names=(this baseline)
  commands=("$dirtally $repo $this_args" "$baseline $repo $base_args")
  hf_extra=()
  [ -z "$warm" ] || hf_extra=(--prepare "$warm")
  # shellcheck disable=SC2086 # the arguments are split on purpose
  if cmp -s <("$dirtally" "$repo" $this_args 2>&1 | grep -v '^Scan time') \
    <("$baseline" "$repo" $base_args 2>&1 | grep -v '^Scan time'); then
    same=yes
  else
    same=no
  fi
  timed_rounds "$results/$name" "$rounds" "$n" 2
  rows+="| $name | \`$this_args\` / \`$base_args\` | $(jq -r '.results[0].median * 1e4 | round / 10' "$results/$name.json")"
  rows+=" | $(jq -r '.results[1].median * 1e4 | round / 10' "$results/$name.json")"
  rows+=" | $(hf_ratio "$results/$name.json" this baseline) | $(hf_ratio_spread "$results/$name.json" this baseline)"
  rows+=" | $(hf_cpu_ratio "$results/$name.json" this baseline) | $same |"$'\n'
}

IFS=, read -r -a mode_list <<<"$modes"
for mode in "${mode_list[@]}"; do
  case "$mode" in
    git | git-detect | detect)
      repo=$(make_repo linux-repo)
      # Warm: the work tree's files, once.
      find "$repo" -path "$repo/.git" -prune -o -type f -print0 | xargs -0 -P2 cat >/dev/null
      case "$mode" in
        git) measure git "$repo" "" "$runs" "--git" "--git" ;;
        git-detect) measure git-detect "$repo" "" "$runs" "--git --detect linguist --lang all" \
          "--git --detect linguist --lang all" ;;
        detect) measure detect "$repo" "" "$runs" "--detect linguist --lang all" "--detect linguist --lang all" ;;
      esac
      ;;
    rev)
      repo=$(make_repo linux-repo-2)
      measure rev "$repo" "$(warm_script linux-repo-2 "$repo")" "$runs" "--rev HEAD" "--rev HEAD"
      ;;
    compare)
      repo=$(make_repo linux-repo-2)
      measure compare "$repo" "$(warm_script linux-repo-2 "$repo")" "$runs" "--compare HEAD~1" "--compare HEAD~1 --git"
      ;;
    history)
      repo=$(make_repo linux-history)
      measure history "$repo" "$(warm_script linux-history "$repo")" "$history_runs" "--history all" "--history all"
      ;;
    *) echo "unknown mode: $mode" >&2; exit 2 ;;
  esac
done

summary="$results/summary.md"
{
  printf '# dirtally against a baseline in the repository modes, %s\n\n' "$(date -u +%Y-%m-%d)"
  printf 'this: %s, %s; baseline: %s (%s)\n' "$dirtally_named" "$built" "$baseline_named" "$("$baseline" --version | tr -d '\n')"
  machine_line
  printf 'load average at the start: %s; at the end: %s\n\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%s rounds, the order swapped each round; medians in ms over all runs; "spread" is the lowest\n' "$rounds"
  printf 'and highest ratio of the per-round medians; CPU is (user+sys) / (user+sys); "same output" compares\n'
  printf 'stdout and stderr byte for byte.\n\n'
  printf '| mode | arguments (this / baseline) | this | baseline | this/baseline | spread | CPU | same output |\n'
  printf '|---|---|---:|---:|---:|---|---:|---|\n'
  printf '%s' "$rows"
} >"$summary"
cat "$summary"
