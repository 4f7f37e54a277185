#!/usr/bin/env bash
# Times dirtally against bfs, fd and find on a set of directory trees.
#
# Builds dirtally in Release in its own build directory, installs the peers
# from Debian when they are missing, makes the corpora when they are missing,
# and for each corpus runs one hyperfine invocation over the five commands
# with warm caches, after timing a run on an empty directory against
# /bin/true. Prints a table of medians and ratios per corpus and the peak
# resident set size of dirtally, and keeps hyperfine's JSON exports.
#
# Usage: bench/run.sh [options]
#   --corpora LIST   comma-separated subset of: linux,tree1m,flat200k,chain1000,small200
#                    (default: all of them)
#   --quick          leave out tree1m (the 1,000,000-file tree)
#   --micro          also build and run the micro-benchmarks (bench/micro.cpp)
#   --runs N         timed runs per command (default: hyperfine's own choice, at least 10)
#   --corpus-dir D   where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D    where dirtally is built (default: build-bench)
#   --results D      where the hyperfine exports go (default: BUILD_DIR/bench-results)
#   --clean          delete the generated corpora (not the Linux tree) at the end
#   --no-install     never call apt-get; fail if a tool is missing
#   -h, --help       this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

corpora="linux,tree1m,flat200k,chain1000,small200"
quick=0
micro=0
runs=""
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
results=""
clean=0
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --corpora) corpora="$2"; shift 2 ;;
    --quick) quick=1; shift ;;
    --micro) micro=1; shift ;;
    --runs) runs="$2"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --clean) clean=1; shift ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/bench-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"

need=(g++ cmake make libtbb-dev libsimdjson-dev node-d3-hierarchy bfs fd-find hyperfine time jq findutils)
[ "$micro" -eq 1 ] && need+=(libbenchmark-dev)
ensure_packages "${need[@]}"

targets=(dirtally gen_corpus)
[ "$micro" -eq 1 ] && targets+=(micro)
build_dirtally "$build_dir" "${targets[@]}"

mkdir -p "$corpus_dir" "$results"
corpus_dir="$(cd "$corpus_dir" && pwd)"

# --- Measurements --------------------------------------------------------------

summary="$results/summary.md"
: >"$summary"

# Peak resident set size of one dirtally run, in KiB.
peak_rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

# Rows of a table from a hyperfine export: each command's median, mean,
# deviation and CPU time in ms, then its median over that of each command named.
timing_rows() {
  local export_file=$1
  shift
  jq -r '
    (.results | map({(.command): .median}) | add) as $m
    | .results[]
    | . as $r
    | [ .command,
        (.median * 1000 | . * 100 | round / 100),
        (.mean * 1000 | . * 100 | round / 100),
        (.stddev * 1000 | . * 100 | round / 100),
        ((.user + .system) * 1000 | . * 100 | round / 100) ]
      + [ $ARGS.positional[] | ($r.median / $m[.]) | . * 1000 | round / 1000 ]
    | "| " + (map(tostring) | join(" | ")) + " |"' --args "$@" <"$export_file"
}

bench_corpus() {
  local name="$1" root="$2"
  local export_file="$results/$name.json"
  local dirs files
  dirs=$(bfs "$root" -type d 2>/dev/null | wc -l)
  files=$(bfs "$root" -type f 2>/dev/null | wc -l)
  log "$name: $files files in $dirs directories at $root"

  # Warm the dentry and inode caches right before timing.
  bfs "$root" >/dev/null 2>&1 || true
  "$dirtally" "$root" --lang c --no-gitignore --hidden >/dev/null

  local hf=(hyperfine -N --warmup 3 --output null --style basic --export-json "$export_file")
  [ -n "$runs" ] && hf+=(--runs "$runs")
  "${hf[@]}" \
    -n dirtally-text "$dirtally $root --lang c --no-gitignore --hidden" \
    -n dirtally-json "$dirtally $root --lang c --no-gitignore --hidden --format json" \
    -n bfs "bfs $root -type f -name '*.c'" \
    -n fd "fdfind -u -t f -e c . $root" \
    -n find "find $root -type f -name '*.c'" >&2

  local rss_text rss_json counted found
  rss_text=$(peak_rss "$dirtally" "$root" --lang c --no-gitignore --hidden)
  rss_json=$(peak_rss "$dirtally" "$root" --lang c --no-gitignore --hidden --format json)
  counted=$("$dirtally" "$root" --lang c --no-gitignore --hidden | awk -F': ' '/^Total matching files/ {print $2}')
  found=$(bfs "$root" -type f -name '*.c' | wc -l)
  printf '%s %s\n' "$rss_text" "$rss_json" >"$results/$name.rss"

  {
    printf '\n### %s (%s files, %s directories)\n\n' "$name" "$files" "$dirs"
    printf '| command | median ms | mean ms | ± ms | user+sys ms | vs bfs | vs fd |\n'
    printf '|---|---:|---:|---:|---:|---:|---:|\n'
    timing_rows "$export_file" bfs fd
    jq -r '
      (.results | map({(.command): .median}) | add) as $m
      | "\njson/text: \(($m["dirtally-json"] / $m["dirtally-text"]) | . * 1000 | round / 1000)"
        + ", fd/dirtally-text: \(($m["fd"] / $m["dirtally-text"]) | . * 100 | round / 100)x"' "$export_file"
    awk -v t="$rss_text" -v j="$rss_json" \
      'BEGIN { printf "peak RSS of dirtally: text %d KiB (%.1f MiB), json %d KiB (%.1f MiB)\n", t, t / 1024, j, j / 1024 }'
    printf 'matches: dirtally %s (C sources and headers, any case), bfs %s (*.c only)\n' "$counted" "$found"
  } >>"$summary"
}

# Start-up: a run on an empty directory against an empty program, /bin/true,
# in one hyperfine invocation. Goal: at most 1.3 times /bin/true.
bench_startup() {
  local export_file="$results/startup.json" empty
  empty=$(mktemp -d)
  local hf=(hyperfine -N --warmup 20 --runs "${runs:-200}" --output null --style basic --export-json "$export_file")
  "${hf[@]}" -n true /bin/true -n dirtally-empty "$dirtally $empty" -n dirtally-version "$dirtally --version" >&2
  rmdir "$empty"
  {
    printf '\n### start-up (an empty directory)\n\n'
    printf '| command | median ms | mean ms | ± ms | user+sys ms | vs /bin/true |\n'
    printf '|---|---:|---:|---:|---:|---:|\n'
    timing_rows "$export_file" true
    jq -r '
      (.results | map({(.command): .median}) | add) as $m
      | ($m["dirtally-empty"] / $m["true"]) as $r
      | "\nempty directory / true: \($r | . * 100 | round / 100) (goal 1.3: \(if $r <= 1.3 then "yes" else "**no**" end))"' \
      "$export_file"
  } >>"$summary"
}

# The goals per corpus: the text report's median at most this many times
# bfs's. Everywhere: fd at least 3 times slower than the text report, and the
# JSON report within 10% of the text report; at most 40 MiB resident on tree1m.
target_vs_bfs() {
  case "$1" in
    linux) echo 0.6 ;; tree1m) echo 0.47 ;; flat200k) echo 0.64 ;; chain1000) echo 1.1 ;; small200) echo 1.25 ;;
  esac
}

targets_table() {
  local name export_file rss limit
  printf '\n### goals\n\n'
  printf '| corpus | text/bfs | goal | met | fd/text | goal 3 | met | json/text | goal 1.10 | met | peak RSS MiB |\n'
  printf '|---|---:|---:|---|---:|---:|---|---:|---:|---|---:|\n'
  for name in "${done_corpora[@]}"; do
    export_file="$results/$name.json"
    rss=$(cut -d' ' -f1 "$results/$name.rss")
    limit=$(target_vs_bfs "$name")
    jq -r --arg name "$name" --argjson limit "$limit" --argjson rss "$rss" '
      (.results | map({(.command): .median}) | add) as $m
      | ($m["dirtally-text"] / $m["bfs"]) as $vb
      | ($m["fd"] / $m["dirtally-text"]) as $fd
      | ($m["dirtally-json"] / $m["dirtally-text"]) as $js
      | def r3: . * 1000 | round / 1000;
        def yes(c): if c then "yes" else "**no**" end;
        "| \($name) | \($vb | r3) | \($limit) | \(yes($vb <= $limit)) | \($fd | r3) | 3 | \(yes($fd >= 3))"
        + " | \($js | r3) | 1.10 | \(yes($js <= 1.10)) | \($rss / 1024 | . * 10 | round / 10)"
        + (if $name == "tree1m" then (if $rss <= 40 * 1024 then " (goal 40: yes)" else " (goal 40: **no**)" end) else "" end)
        + " |"' "$export_file"
  done
}

bench_startup
done_corpora=()
IFS=',' read -r -a selected <<<"$corpora"
for name in "${selected[@]}"; do
  [ "$quick" -eq 1 ] && [ "$name" = tree1m ] && continue
  root=$(make_corpus "$name")
  [ -n "$root" ] || continue
  bench_corpus "$name" "$root"
  done_corpora+=("$name")
done
[ ${#done_corpora[@]} -gt 0 ] && targets_table >>"$summary"

{
  printf '# dirtally against bfs, fd and find\n\n'
  printf 'date: %s; %s cores (nproc %s); %s\n' "$(date -u +%F)" "$(grep -c ^processor /proc/cpuinfo)" "$(nproc)" \
    "$(lscpu | awk -F': *' '/^Model name/ {print $2; exit}')"
  printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'dirtally: %s; bfs: %s; fd: %s; hyperfine: %s\n' "$("$dirtally" --version | tr -d '\n')" \
    "$(bfs --version | head -n1)" "$(fdfind --version)" "$(hyperfine --version)"
  cat "$summary"
} | tee "$summary.tmp"
mv "$summary.tmp" "$summary"

if [ "$micro" -eq 1 ]; then
  log "micro-benchmarks"
  "$build_dir/bench/micro" --benchmark_out="$results/micro.json" --benchmark_out_format=json \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
fi

if [ "$clean" -eq 1 ]; then
  for name in tree1m flat200k chain1000 small200; do
    [ -d "$corpus_dir/$name" ] && { log "removing $corpus_dir/$name"; rm -rf "${corpus_dir:?}/${name:?}"; }
  done
fi
log "results in $results"
