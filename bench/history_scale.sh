#!/usr/bin/env bash
# --history at the kernel's scale: a 5,000-commit history of the Linux tree
# (linux-history-5k, see bench/repo.sh), every report form, with and without
# --step, and the history page in a headless Chromium.
#
# With warm caches, on linux-history-5k at HEAD:
#   1. time, in --rounds hyperfine invocations of --runs runs each (pooled):
#        all     dirtally REPO --history all
#        week    dirtally REPO --history all --step week
#        month   dirtally REPO --history all --step month
#      goal: week at most 0.6 times all;
#   2. every form for the whole history and for --step month: wall time,
#      peak RSS (GNU time) and output bytes of text, JSON and the page, each
#      with --max-depth 2 and without (and the page with --max-depth 3);
#      goals: --history all --format json --max-depth 2 at most 1 GiB, the
#      page of --history all --step month --format html --max-depth 3 at
#      most 25 MB;
#   3. the pages of step 2 opened in a fresh headless Chromium each
#      (bench/history_page.mjs): the first chart, and the redraw after a
#      directory is picked; goals for the --step month --max-depth 3 page:
#      open at most 3 s, redraw at most 300 ms.
#
# Usage: bench/history_scale.sh [options]
#   --runs N          timed runs per command and round (default: 5)
#   --rounds N        hyperfine invocations, each in a rotated order (default: 3)
#   --dirtally PATH   time this binary instead of building one
#   --corpus-dir D    where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D     where dirtally is built (default: build-bench)
#   --results D       where the exports, pages and summary go (default: BUILD_DIR/history-scale-results)
#   --no-install      never call apt-get; fail if a tool is missing
#   -h, --help        this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

runs=5
rounds=3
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
    --dirtally) given_dirtally="$(realpath "$2")"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/history-scale-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

ensure_packages g++ cmake make libtbb-dev libsimdjson-dev libgit2-dev git hyperfine time jq python3 nodejs chromium \
  chromium-driver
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

repo=$(make_repo linux-history-5k)
log "linux-history-5k: warming the caches"
cat "$repo"/.git/objects/pack/*.pack >/dev/null
"$dirtally" "$repo" --history all >/dev/null

# 1. Sampled against every commit.
names=(all week month)
commands=("$dirtally $repo --history all" "$dirtally $repo --history all --step week"
  "$dirtally $repo --history all --step month")
hf_extra=()
timed_rounds "$results/step" "$rounds" "$runs" 1
{
  printf '## --step against every commit, warm\n\n%s runs per command in each of %s rounds, pooled; text reports.\n\n' \
    "$runs" "$rounds"
  hf_table "$results/step.json" all
  printf '\n'
} >>"$summary"
r=$(hf_ratio "$results/step.json" week all)
goal_rows+="| week / all | ≤ 0.6 | $r | $(hf_ratio_spread "$results/step.json" week all) | $(met "$r" le 0.6) |"$'\n'

# 2. Every form: wall time, peak RSS and bytes of one run each, the output
# counted as it streams by (the pages are kept for step 3).
{
  printf '## Every form: one run each\n\nWall time and peak RSS from GNU time; bytes of standard output.\n\n'
  printf '| dirtally REPO ... | wall s | peak RSS MiB | output bytes |\n|---|---:|---:|---:|\n'
} >>"$summary"
pages=()
measure_form() {  # label, then the options
  local label="$1" out wall rss bytes
  shift
  out=/dev/null
  case "$label" in *html*) out="$results/$(printf '%s' "$label" | tr -c 'a-z0-9' '-').html"; pages+=("$out") ;; esac
  read -r wall rss < <({ /usr/bin/time -f '%e %M' "$dirtally" "$repo" "$@" | tee "$out" | wc -c >"$results/bytes"; } 2>&1 | tail -n 1)
  bytes=$(cat "$results/bytes")
  printf '| `%s` | %s | %s | %s |\n' "$*" "$wall" "$((rss / 1024))" "$bytes" >>"$summary"
  case "$label" in
    json-all-d2) goal_rows+="| peak RSS \`$*\` | ≤ 1024 MiB | $((rss / 1024)) MiB | | $(met "$((rss / 1024))" le 1024) |"$'\n' ;;
    html-month-d3) goal_rows+="| page bytes \`$*\` | ≤ 25 MB | $bytes | | $(met "$bytes" le 25000000) |"$'\n' ;;
  esac
}
measure_form text-all --history all
measure_form text-all-lines --history all --lines
measure_form json-all --history all --format json
measure_form json-all-d2 --history all --format json --max-depth 2
measure_form json-month --history all --step month --format json
measure_form html-all --history all --format html
measure_form html-all-d2 --history all --format html --max-depth 2
measure_form html-all-d3 --history all --format html --max-depth 3
measure_form html-month-d3 --history all --step month --format html --max-depth 3
measure_form html-week-d3 --history all --step week --format html --max-depth 3
printf '\n' >>"$summary"

# 3. The pages in Chromium.
{
  printf '## The pages in a fresh headless Chromium each (bench/history_page.mjs)\n\n'
  printf 'Medians of 3 runs, a fresh browser each. open: the navigation until the driver has the loaded page; first chart: the end of the first drawing in the page'"'"'s clock; redraw: a directory picked until the frame after next.\n\n'
  printf '| page | bytes | open ms (each run) | first chart ms | redraw ms (drivers, drivers/gpu, fs, arch/x86, root) | JS heap MiB |\n|---|---:|---:|---:|---|---:|\n'
} >>"$summary"
for page in "${pages[@]}"; do
  line=$(node "$here/history_page.mjs" "$page")
  printf '%s\n' "$line" >"$page.timing.json"
  jq -r '"| \(.page) | \(.bytes) | \(.open_ms) (\(.open_all | map(tostring) | join(", "))) | \(.first_chart_ms) | \([.redraw_ms[]] | map(tostring) | join(", ")) | \(.heap_mb) |"' \
    <<<"$line" >>"$summary"
  case "$page" in
    *html-month-d3.html)
      open_ms=$(jq .open_ms <<<"$line")
      redraw_ms=$(jq '[.redraw_ms[]] | max' <<<"$line")
      goal_rows+="| page open, month step, depth 3 | ≤ 3000 ms | $open_ms ms | | $(met "$open_ms" le 3000) |"$'\n'
      goal_rows+="| page redraw (slowest pick), month step, depth 3 | ≤ 300 ms | $redraw_ms ms | | $(met "$redraw_ms" le 300) |"$'\n'
      ;;
  esac
done
printf '\n' >>"$summary"

{
  printf '# --history at the kernel'"'"'s scale\n\n'
  printf 'Date: %s. ' "$(date -u +%F)"
  machine_line
  printf '\nLoad average at the start: %s; at the end: %s.\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'dirtally %s, %s; %s; %s; %s.\n\n' "$("$dirtally" --version | awk '{print $2}')" "$built" "$(git --version)" \
    "$(hyperfine --version)" "$(chromium --version 2>/dev/null | head -n 1)"
  printf 'linux-history-5k: %s first-parent commits from %s to %s; %s files with a language at HEAD.\n\n' \
    "$(git -C "$repo" rev-list --first-parent --count HEAD)" \
    "$(git -C "$repo" log --reverse --format=%cs | head -n 1)" "$(git -C "$repo" log -1 --format=%cs)" \
    "$("$dirtally" "$repo" --rev HEAD --format json | jq .total_files)"
  printf '## Goals\n\n| what | goal | figure | spread over rounds | met |\n|---|---|---:|---:|---|\n'
  printf '%s\n' "$goal_rows"
  cat "$summary"
} >"$summary.tmp"
mv "$summary.tmp" "$summary"
cat "$summary"
log "results in $results"
