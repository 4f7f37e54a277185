#!/usr/bin/env bash
# Times dirtally against bfs, fd and a bare parallel walker with cold caches.
#
# Before every timed run the page, dentry and inode caches are dropped
# (sync; echo 3 > /proc/sys/vm/drop_caches) and the executables and their
# shared libraries are read back in, so that only the tree itself is cold.
# That needs root and a writable /proc/sys/vm/drop_caches; without them the
# script says so and exits 0.
#
# Per corpus it finds the thread count at which bench/floor_walk.c walks the
# tree fastest (a short sweep, unless --floor-threads is given), checks that
# the floor walker counts what bfs counts, and then runs one hyperfine
# invocation (or --rounds of them) over dirtally (and the binaries given with
# --also), bfs, fd, and the floor walker at 2 threads and at its best count.
# Prints medians and ratios and keeps hyperfine's JSON exports.
#
# Usage: bench/cold.sh [options]
#   --corpora LIST        comma-separated subset of: linux,tree1m,flat200k,chain1000,small200
#                         (default: linux,tree1m)
#   --runs N              timed runs per command and round (default 5)
#   --rounds N            hyperfine invocations per corpus, each starting one command
#                         later than the last; their timings are pooled (default 1)
#   --corpus-dir D        where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D         where dirtally and the floor walker are built (default: build-bench)
#   --results D           where the hyperfine exports go (default: BUILD_DIR/bench-results-cold)
#   --dirtally PATH       the dirtally binary to time (default: build it in Release)
#   --also NAME=PATH      another dirtally binary to time alongside, e.g. an older
#                         build (repeatable)
#   --dirtally-args ARGS  dirtally's options (default: --no-gitignore --hidden, so that
#                         it walks what the peers walk)
#   --floor-threads N     the floor walker's best thread count; skips the sweep
#   --sweep LIST          thread counts to sweep (default: 2,4,8,16,32,64)
#   --sweep-runs N        timed runs per count in the sweep (default 3)
#   --no-install          never call apt-get; fail if a tool is missing
#   -h, --help            this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

corpora="linux,tree1m"
runs=5
rounds=1
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
results=""
dirtally_given=""
also=()
dirtally_args="--no-gitignore --hidden"
floor_threads=""
sweep="2,4,8,16,32,64"
sweep_runs=3
# shellcheck disable=SC2034 # read by common.sh
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --corpora) corpora="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --dirtally) dirtally_given="$2"; shift 2 ;;
    --also) also+=("$2"); shift 2 ;;
    --dirtally-args) dirtally_args="$2"; shift 2 ;;
    --floor-threads) floor_threads="$2"; shift 2 ;;
    --sweep) sweep="$2"; shift 2 ;;
    --sweep-runs) sweep_runs="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
build_dir="$(mkdir -p "$build_dir" && cd "$build_dir" && pwd)"
results="${results:-$build_dir/bench-results-cold}"

# shellcheck source=bench/common.sh
. "$here/common.sh"

if [ "$(id -u)" -ne 0 ] || [ ! -w /proc/sys/vm/drop_caches ]; then
  log "skipping the cold-cache benchmark: it needs root and a writable /proc/sys/vm/drop_caches"
  exit 0
fi

ensure_packages g++ cmake make libtbb-dev libsimdjson-dev node-d3-hierarchy bfs fd-find hyperfine time jq findutils

# --- Build ---------------------------------------------------------------------

# The corpus generator is needed either way; dirtally only when none is given.
if [ -n "$dirtally_given" ]; then
  build_dirtally "$build_dir" gen_corpus
  dirtally="$(realpath "$dirtally_given")"
else
  build_dirtally "$build_dir" dirtally gen_corpus
fi
floor="$build_dir/floor_walk"
if [ ! -x "$floor" ] || [ "$here/floor_walk.c" -nt "$floor" ]; then
  log "building $floor"
  cc -std=c11 -O2 -pthread -Wall -Wextra -o "$floor" "$here/floor_walk.c"
fi

# NAME and absolute path of each dirtally binary timed besides the main one.
also_names=()
also_paths=()
for entry in "${also[@]}"; do
  case "$entry" in
    *=*) also_names+=("${entry%%=*}"); also_paths+=("$(realpath "${entry#*=}")") ;;
    *) echo "--also wants NAME=PATH, got: $entry" >&2; exit 2 ;;
  esac
done

mkdir -p "$corpus_dir" "$results"
corpus_dir="$(cd "$corpus_dir" && pwd)"

# --- Dropping the caches -------------------------------------------------------

# Run by hyperfine before every run, warm-up or timed. Reading the programs
# back in keeps the cost of loading them (equal for every cold start of a
# program, whatever tree it walks) out of the walk's time.
prepare="$results/drop-caches.sh"
{
  printf '#!/bin/sh\n# Made by bench/cold.sh.\nsync\necho 3 > /proc/sys/vm/drop_caches\n'
  programs=("$dirtally" "${also_paths[@]}" "$floor" "$(command -v bfs)" "$(command -v fdfind)")
  libraries=$(for p in "${programs[@]}"; do ldd "$p" 2>/dev/null | awk '/=> \// {print $3} /^\t\// {print $1}'; done | sort -u)
  printf 'cat'
  # shellcheck disable=SC2086 # one library a word
  printf ' %q' "${programs[@]}" $libraries
  printf ' >/dev/null\n'
} >"$prepare"
chmod +x "$prepare"

# --- Measurements --------------------------------------------------------------

summary="$results/summary.md"
: >"$summary"

# Prints the thread count at which the floor walker's median is lowest.
best_floor_threads() {
  local name="$1" root="$2"
  local export_file="$results/$name-sweep.json"
  log "$name: floor walker sweep over $sweep threads, $sweep_runs cold runs each"
  hyperfine -N --runs "$sweep_runs" --prepare "$prepare" --output null --style basic \
    --export-json "$export_file" -L threads "$sweep" -n 'floor@{threads}' "$floor -j {threads} $root" >&2
  jq -r '.results | min_by(.median) | .parameters.threads' "$export_file"
}

bench_corpus() {
  local name="$1" root="$2"
  local export_file="$results/$name.json"
  local counts dirs files floor_dirs floor_files best
  dirs=$(bfs "$root" -type d 2>/dev/null | wc -l)
  files=$(bfs "$root" -type f 2>/dev/null | wc -l)
  counts=$("$floor" -j 4 "$root")
  floor_dirs=$(awk '/^directories:/ {print $2}' <<<"$counts")
  floor_files=$(awk '/^files:/ {print $2}' <<<"$counts")
  if [ "$floor_dirs" != "$dirs" ] || [ "$floor_files" != "$files" ]; then
    echo "floor walker counted $floor_dirs directories and $floor_files files, bfs $dirs and $files" >&2
    exit 1
  fi
  log "$name: $files files in $dirs directories at $root"

  best="${floor_threads:-$(best_floor_threads "$name" "$root")}"
  local names=(dirtally) commands=("$dirtally $root $dirtally_args")
  local i
  for i in "${!also_names[@]}"; do
    names+=("${also_names[$i]}")
    commands+=("${also_paths[$i]} $root $dirtally_args")
  done
  names+=(bfs fd floor@2)
  commands+=("bfs $root -type f -name '*.c'" "fdfind -u -t f -e c . $root" "$floor -j 2 $root")
  if [ "$best" != 2 ]; then
    names+=("floor@$best")
    commands+=("$floor -j $best $root")
  fi

  # Each round is one hyperfine invocation over every command; the next
  # round starts one command later, so that a change of load during the run
  # falls on each command in turn. The rounds' timings are pooled.
  local round k at args=() exports=()
  for ((round = 0; round < rounds; round++)); do
    args=()
    for ((k = 0; k < ${#names[@]}; k++)); do
      at=$(((k + round) % ${#names[@]}))
      args+=(-n "${names[$at]}" "${commands[$at]}")
    done
    log "$name: cold runs, round $((round + 1)) of $rounds, floor walker's best at $best threads"
    exports+=("$results/$name-round$((round + 1)).json")
    hyperfine -N --runs "$runs" --prepare "$prepare" --output null --style basic \
      --export-json "${exports[-1]}" "${args[@]}" >&2
  done
  jq -s '(.[0].results | map(.command)) as $order
    | {results: ([.[].results[]] | group_by(.command) | sort_by(.[0].command as $c | $order | index($c)) | map({
      command: .[0].command,
      times: (map(.times) | add | sort),
      user: (map(.user) | add / length),
      system: (map(.system) | add / length)})
    | map(. + {median: (.times | if length % 2 == 1 then .[length / 2 | floor]
                                 else (.[length / 2 - 1] + .[length / 2]) / 2 end),
               min: .times[0], max: .times[-1]}))}' "${exports[@]}" >"$export_file"

  {
    printf '\n### %s (%s files, %s directories), cold\n\n' "$name" "$files" "$dirs"
    printf '| command | median ms | min ms | max ms | user+sys ms | vs floor@%s |\n' "$best"
    printf '|---|---:|---:|---:|---:|---:|\n'
    jq -r --arg best "floor@$best" '
      (.results | map({(.command): .median}) | add) as $m
      | def r1: . * 1000 | . * 10 | round / 10;
        .results[]
      | [ .command, (.median | r1), (.min | r1), (.max | r1), ((.user + .system) | r1),
          ((.median / $m[$best]) | . * 100 | round / 100) ]
      | "| " + (map(tostring) | join(" | ")) + " |"' "$export_file"
    printf '\n'
    jq -r --arg best "floor@$best" '
      (.results | map({(.command): .median}) | add) as $m
      | def r2: . * 100 | round / 100;
        .results[].command
      | select(startswith("floor@") or . == "bfs" or . == "fd" | not) as $d
      | "\($d): \($d)/\($best) \(($m[$d] / $m[$best]) | r2) (goal ≤ 1.15)"
        + ", bfs/\($d) \(($m["bfs"] / $m[$d]) | r2), fd/\($d) \(($m["fd"] / $m[$d]) | r2) (goals ≥ 2.3)"' \
      "$export_file"
    if [ -f "$results/$name-sweep.json" ]; then
      printf '\nfloor walker sweep (median ms): '
      jq -r '[.results[] | "\(.parameters.threads) threads \(.median * 1000 | round)"] | join(", ")' \
        "$results/$name-sweep.json"
    fi
  } >>"$summary"
}

IFS=',' read -r -a selected <<<"$corpora"
for name in "${selected[@]}"; do
  root=$(make_corpus "$name")
  [ -n "$root" ] || continue
  bench_corpus "$name" "$root"
done

{
  printf '# dirtally against bfs, fd and a bare walker, cold caches\n\n'
  printf 'date: %s; %s cores (nproc %s); %s; %s\n' "$(date -u +%F)" "$(grep -c ^processor /proc/cpuinfo)" "$(nproc)" \
    "$(lscpu | awk -F': *' '/^Model name/ {print $2; exit}')" \
    "$(df -T "$corpus_dir" | awk 'NR == 2 {print $2 " on " $1}')"
  printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'dirtally: %s (options: %s); bfs: %s; fd: %s; hyperfine: %s; %s runs each in each of %s rounds\n' \
    "$("$dirtally" --version | tr -d '\n')" "$dirtally_args" "$(bfs --version | head -n1)" "$(fdfind --version)" \
    "$(hyperfine --version)" "$runs" "$rounds"
  cat "$summary"
} | tee "$summary.tmp"
mv "$summary.tmp" "$summary"
log "results in $results"
