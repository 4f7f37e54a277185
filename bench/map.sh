#!/usr/bin/env bash
# Measures the HTML map against the JSON report: the time to write each, their
# sizes and peak memory, and then how fast a headless Chromium draws the page.
#
# Per corpus and selection, with warm caches:
#   1. times `--format json` and `--format html` in one hyperfine run, output
#      discarded (goal: the page at most 1.3 times the report);
#   2. writes both once, for their sizes (goal: the page under 8 MiB on the
#      1,000,000-file tree), and takes dirtally's peak RSS for each;
#   3. opens the pages with bench/map.mjs (first view within 1 s of the start
#      of navigation, each zoom within 200 ms), unless --no-browser.
#
# Selections: "all" (every language, --no-gitignore: the Linux tree's own
# .gitignore starts with "/*") and "c" (--lang c --no-gitignore --hidden, the
# selection bench/run.sh times).
#
# Usage: bench/map.sh [options]
#   --corpora LIST   comma-separated subset of: linux,tree1m,linux13
#                    (default: linux,tree1m; linux13 is thirteen hard-linked
#                    copies of the Linux tree, a real tree of 1,000,000 files)
#   --selections L   comma-separated subset of: all,c (default: both)
#   --runs N         timed runs per command (default: 10)
#   --no-browser     leave out the drawing times
#   --corpus-dir D   where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D    where dirtally is built (default: build-bench)
#   --results D      where the pages and exports go (default: BUILD_DIR/map-results)
#   --no-install     never call apt-get; fail if a tool is missing
#   -h, --help       this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

corpora="linux,tree1m"
selections="all,c"
runs=10
browser=1
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
results=""
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --corpora) corpora="$2"; shift 2 ;;
    --selections) selections="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --no-browser) browser=0; shift ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/map-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"

need=(g++ cmake make libtbb-dev libsimdjson-dev node-d3-hierarchy hyperfine time jq)
[ "$browser" -eq 1 ] && need+=(nodejs chromium chromium-driver)
ensure_packages "${need[@]}"
build_dirtally "$build_dir" dirtally gen_corpus

mkdir -p "$corpus_dir" "$results"
corpus_dir="$(cd "$corpus_dir" && pwd)"
summary="$results/summary.md"
: >"$summary"

selection_args() {
  case "$1" in
    all) echo "--no-gitignore" ;;
    c) echo "--lang c --no-gitignore --hidden" ;;
    *) echo "unknown selection: $1" >&2; exit 2 ;;
  esac
}

peak_rss() {  # KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

# One row of the table: corpus, selection, times, ratio, sizes, memory.
bench_page() {
  local name="$1" root="$2" selection="$3" args
  args=$(selection_args "$selection")
  local base="$results/$name-$selection" export_file="$results/$name-$selection.json"
  # shellcheck disable=SC2086 # the arguments are meant to split
  {
    "$dirtally" "$root" $args --format json >"$base.report.json"
    "$dirtally" "$root" $args --format html >"$base.html"
  }
  log "$name ($selection): json against html"
  hyperfine -N --warmup 2 --runs "$runs" --output null --style basic --export-json "$export_file" \
    -n json "$dirtally $root $args --format json" -n html "$dirtally $root $args --format html" >&2
  local rss_json rss_html
  # shellcheck disable=SC2086
  rss_json=$(peak_rss "$dirtally" "$root" $args --format json)
  # shellcheck disable=SC2086
  rss_html=$(peak_rss "$dirtally" "$root" $args --format html)
  jq -r --arg name "$name" --arg sel "$selection" --argjson jb "$(stat -c %s "$base.report.json")" \
    --argjson hb "$(stat -c %s "$base.html")" --argjson rj "$rss_json" --argjson rh "$rss_html" '
    (.results | map({(.command): .median}) | add) as $m
    | def ms: . * 1000 | round;
      def mb: . / 1000000 | . * 100 | round / 100;
    "| \($name) | \($sel) | \($m.json | ms) | \($m.html | ms) | \($m.html / $m.json | . * 100 | round / 100)"
    + " | \($jb | mb) | \($hb | mb) | \($hb / $jb | . * 100 | round / 100)"
    + " | \(if $hb < 8 * 1048576 then "yes" else "**no**" end) | \($rj / 1024 | round) / \($rh / 1024 | round) |"' \
    "$export_file" >>"$results/table.md"
}

: >"$results/table.md"
pages=()
IFS=',' read -r -a chosen_corpora <<<"$corpora"
IFS=',' read -r -a chosen_selections <<<"$selections"
for name in "${chosen_corpora[@]}"; do
  root=$(make_corpus "$name")
  [ -n "$root" ] || continue
  find "$root" >/dev/null  # warm the caches
  for selection in "${chosen_selections[@]}"; do
    bench_page "$name" "$root" "$selection"
    pages+=("$results/$name-$selection.html")
  done
done

{
  printf '\n| corpus | selection | json ms | html ms | html/json (goal 1.3) | json MB | html MB | html/json size | under 8 MiB | peak RSS MiB json / html |\n'
  printf '|---|---|---:|---:|---:|---:|---:|---:|---|---:|\n'
  cat "$results/table.md"
} >>"$summary"

if [ "$browser" -eq 1 ] && [ ${#pages[@]} -gt 0 ]; then
  # Each page twice: first in a fresh browser, then in one already running.
  log "drawing the pages in headless Chromium"
  for page in "${pages[@]}"; do
    node "$here/map.mjs" "$page" "$page" >"$results/$(basename "$page" .html).draw.jsonl"
  done
  {
    printf '\nDrawing (bench/map.mjs, 1280x900): each page in a fresh browser, then again in the same one.\n\n'
    printf '| page | MB | first view ms, fresh / again | reading the data ms | drawing ms | zooms in ms | zooms out ms |\n'
    printf '|---|---:|---:|---:|---:|---|---|\n'
    for page in "${pages[@]}"; do
      jq -rs '
        "| \(.[0].page) | \(.[0].bytes / 1000000 | . * 100 | round / 100) | \(.[0].first_view_ms) / \(.[1].first_view_ms)"
        + " | \(.[0].read_ms) / \(.[1].read_ms) | \(.[0].draw_ms) / \(.[1].draw_ms)"
        + " | \(.[0].zoom_in_ms | join(", ")); \(.[1].zoom_in_ms | join(", "))"
        + " | \(.[0].zoom_out_ms | join(", ")); \(.[1].zoom_out_ms | join(", ")) |"' \
        "$results/$(basename "$page" .html).draw.jsonl"
    done
  } >>"$summary"
fi

{
  printf '# The HTML map against the JSON report\n\n'
  printf 'date: %s; %s cores; %s\n' "$(date -u +%F)" "$(nproc)" \
    "$(lscpu | awk -F': *' '/^Model name/ {print $2; exit}')"
  printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'dirtally: %s; hyperfine: %s; runs per command: %s\n' "$("$dirtally" --version | tr -d '\n')" \
    "$(hyperfine --version)" "$runs"
  cat "$summary"
} | tee "$summary.tmp"
mv "$summary.tmp" "$summary"
log "results in $results"
