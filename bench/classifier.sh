#!/usr/bin/env bash
# Times --detect linguist of this build against a baseline build (one before
# a change to the classifier, say), interleaved: each of --rounds hyperfine
# invocations runs both binaries, the baseline first in odd rounds and second
# in even ones. Prints both medians over all runs, their ratio and the spread
# of the per-round ratios, for:
#   linux    dirtally ROOT --no-gitignore --detect linguist --lang all, on the
#            Linux tree (the linux corpus of bench/common.sh, or --linux DIR);
#            about 1% of its files reach the classifier (goal: at most 1.05)
#   samples  the same on Linguist's samples (unpacked from --samples TARBALL
#            into a temporary folder; left out when there is none): about
#            3,000 files, 215 of them left to the classifier
#   start-up dirtally EMPTY_DIR and dirtally EMPTY_DIR --detect linguist, both
#            binaries in one invocation (goal: this build's linguist run at
#            most 1.3 times its default run)
# and the size of both executables.
#
# Usage: bench/classifier.sh --baseline PATH [options]
#   --baseline PATH  the other dirtally binary (required)
#   --dirtally PATH  time this binary instead of building one
#   --linux DIR      the Linux tree (default: the linux corpus)
#   --samples FILE   Linguist's samples tarball (default: ../shared/data/linguist/samples-v9.4.0.tar.xz beside the project)
#   --runs N         timed runs per binary and round (default: 10)
#   --rounds N       hyperfine invocations per measurement (default: 6)
#   --startup-runs N runs per command and round of the start-up measurement (default: 100)
#   --corpus-dir D   where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D    where dirtally is built (default: build-bench)
#   --no-install     never call apt-get; fail if a tool is missing
#   -h, --help       this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

baseline=""
given_dirtally=""
linux=""
samples_tarball="$top/../shared/data/linguist/samples-v9.4.0.tar.xz"
runs=10
rounds=6
startup_runs=100
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline="$2"; shift 2 ;;
    --dirtally) given_dirtally="$2"; shift 2 ;;
    --linux) linux="$2"; shift 2 ;;
    --samples) samples_tarball="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --startup-runs) startup_runs="$2"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
[ -n "$baseline" ] || { echo "--baseline is required" >&2; usage >&2; exit 2; }

# shellcheck source=bench/common.sh
. "$here/common.sh"

ensure_packages hyperfine python3
if [ -n "$given_dirtally" ]; then
  dirtally="$given_dirtally"
else
  build_dirtally "$build_dir" dirtally
fi
exports="$(mktemp -d)"
trap 'rm -rf "$exports"' EXIT

# Prints "median_a median_b ratio low high cpu_ratio" of commands A and B
# from the round exports: wall-clock medians (ms), their ratio, the lowest and
# highest per-round ratio, and the ratio of the mean CPU time (user+system;
# hyperfine gives its mean per round).
summarise() {
  python3 - "$@" <<'EOF'
import json, statistics, sys
a_name, b_name, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
wall = {a_name: [], b_name: []}
cpu = {a_name: [], b_name: []}
ratios = []
for path in paths:
    by_name = {r["command"]: r for r in json.load(open(path))["results"]}
    for name in (a_name, b_name):
        wall[name] += by_name[name]["times"]
        cpu[name].append(by_name[name]["user"] + by_name[name]["system"])
    ratios.append(statistics.median(by_name[a_name]["times"]) / statistics.median(by_name[b_name]["times"]))
m_a, m_b = statistics.median(wall[a_name]) * 1e3, statistics.median(wall[b_name]) * 1e3
c = statistics.mean(cpu[a_name]) / statistics.mean(cpu[b_name])
print(f"{m_a:.2f} {m_b:.2f} {m_a / m_b:.3f} {min(ratios):.3f} {max(ratios):.3f} {c:.3f}")
EOF
}

row() {
  local label="$1" a="$2" b="$3"
  shift 3
  # shellcheck disable=SC2046
  set -- $(summarise "$a" "$b" "$@")
  printf '| %s | %s | %s | %s | %s..%s | %s |\n' "$label" "$1" "$2" "$3" "$4" "$5" "$6"
}

# Warm: every file read once more just before each round.
warm() { find "$1" -type f -exec cat {} + >/dev/null 2>&1 || true; }

# One tree: LABEL ROOT ARGS...
measure_tree() {
  local label="$1" root="$2" round files=()
  shift 2
  for round in $(seq 1 "$rounds"); do
    local first=(-n this "$dirtally $root $*") second=(-n baseline "$baseline $root $*")
    if [ $((round % 2)) -eq 1 ]; then
      local swap=("${first[@]}")
      first=("${second[@]}")
      second=("${swap[@]}")
    fi
    warm "$root"
    hyperfine -N -w 3 -r "$runs" --export-json "$exports/$label.$round.json" "${first[@]}" "${second[@]}" \
      >/dev/null 2>&1
    files+=("$exports/$label.$round.json")
  done
  row "$label" this baseline "${files[@]}"
}

measure_startup() {
  local empty round files=()
  empty="$(mktemp -d)"
  for round in $(seq 1 "$rounds"); do
    local commands=(-n this "$dirtally $empty" -n this-linguist "$dirtally $empty --detect linguist"
      -n baseline "$baseline $empty" -n baseline-linguist "$baseline $empty --detect linguist")
    if [ $((round % 2)) -eq 1 ]; then
      commands=("${commands[@]:6:6}" "${commands[@]:0:6}")
    fi
    hyperfine -N -w 20 -r "$startup_runs" --export-json "$exports/startup.$round.json" "${commands[@]}" \
      >/dev/null 2>&1
    files+=("$exports/startup.$round.json")
  done
  rmdir "$empty"
  row "start-up, default: this vs baseline" this baseline "${files[@]}"
  row "start-up, --detect linguist: this vs baseline" this-linguist baseline-linguist "${files[@]}"
  row "start-up, this: --detect linguist vs default" this-linguist this "${files[@]}"
}

printf '# --detect linguist against a baseline, %s\n\n' "$(date -u +%Y-%m-%d)"
printf 'this: %s (%s bytes); baseline: %s (%s bytes); %s rounds of %s runs each (start-up: %s), medians in ms\n\n' \
  "$dirtally" "$(stat -c %s "$dirtally")" "$baseline" "$(stat -c %s "$baseline")" "$rounds" "$runs" "$startup_runs"
printf '| measurement | this | baseline | this/baseline | per-round ratios | CPU this/baseline |\n'
printf '|---|---:|---:|---:|---|---:|\n'
[ -n "$linux" ] || { mkdir -p "$corpus_dir" && linux="$(make_corpus linux)"; }
if [ -n "$linux" ]; then
  measure_tree "linux, --detect linguist --lang all" "$linux" --no-gitignore --detect linguist --lang all
fi
if [ -f "$samples_tarball" ]; then
  samples="$(mktemp -d)"
  tar -xJf "$samples_tarball" -C "$samples"
  measure_tree "samples, --detect linguist --lang all" "$samples" --no-gitignore --detect linguist --lang all
  rm -rf "$samples"
fi
measure_startup
