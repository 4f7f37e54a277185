#!/usr/bin/env bash
# Times this build of dirtally against another one (a baseline: the previous
# release, say) on the warm corpora of bench/run.sh, interleaved: each of
# --rounds hyperfine invocations runs both binaries, the baseline first in odd
# rounds and second in even ones. For every corpus and mode it prints both
# medians over all runs, their ratio, and the lowest and highest ratio of the
# per-round medians (the spread), and the ratio of their CPU times (user +
# system, the mean per run), which load moves least: for runs of a few
# milliseconds the only figure that can show a few percent.
#
# Modes: text (--lang c --no-gitignore --hidden, as bench/run.sh times it),
# json (the same with --format json) and lines (the same with --lines); the
# empty corpus is an empty directory run with no options (start-up).
#
# Usage: bench/against.sh --baseline PATH [options]
#   --baseline PATH  the other dirtally binary (required)
#   --dirtally PATH  time this binary instead of building one
#   --corpora LIST   comma-separated subset of:
#                    empty,small200,chain1000,flat200k,linux,tree1m
#                    (default: all but tree1m)
#   --modes LIST     comma-separated subset of: text,json,lines (default: all)
#   --runs N         timed runs per binary and round (default: 20)
#   --rounds N       hyperfine invocations per corpus and mode (default: 6)
#   --corpus-dir D   where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D    where dirtally is built (default: build-bench)
#   --no-install     never call apt-get; fail if a tool is missing
#   -h, --help       this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

baseline=""
given_dirtally=""
corpora="empty,small200,chain1000,flat200k,linux"
modes="text,json,lines"
runs=20
rounds=6
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline="$2"; shift 2 ;;
    --dirtally) given_dirtally="$2"; shift 2 ;;
    --corpora) corpora="$2"; shift 2 ;;
    --modes) modes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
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
build_dirtally "$build_dir" dirtally gen_corpus
[ -z "$given_dirtally" ] || dirtally="$given_dirtally"
mkdir -p "$corpus_dir"
exports="$(mktemp -d)"
trap 'rm -rf "$exports"' EXIT
dirtally_named="$dirtally"
baseline_named="$baseline"
dirtally="$(settled "$exports" this "$dirtally")"
baseline="$(settled "$exports" baseline "$baseline")"

# Prints "median_this median_base ratio low high cpu_this cpu_base cpu_ratio"
# (ms) from the round exports.
summarise() {
  python3 - "$@" <<'EOF'
import json, statistics, sys
this, base, ratios, cpu_this, cpu_base = [], [], [], [], []
for path in sys.argv[1:]:
    results = json.load(open(path))["results"]
    by_name = {r["command"]: r["times"] for r in results}
    this += by_name["this"]
    base += by_name["baseline"]
    ratios.append(statistics.median(by_name["this"]) / statistics.median(by_name["baseline"]))
    cpu = {r["command"]: r["user"] + r["system"] for r in results}
    cpu_this.append(cpu["this"])
    cpu_base.append(cpu["baseline"])
m_this, m_base = statistics.median(this) * 1e3, statistics.median(base) * 1e3
c_this, c_base = statistics.mean(cpu_this) * 1e3, statistics.mean(cpu_base) * 1e3
print(f"{m_this:.2f} {m_base:.2f} {m_this / m_base:.3f} {min(ratios):.3f} {max(ratios):.3f}"
      f" {c_this:.2f} {c_base:.2f} {c_this / c_base:.3f}")
EOF
}

# Runs one corpus and mode: ROOT ARGS...
measure() {
  local label="$1" round files=()
  shift
  for round in $(seq 1 "$rounds"); do
    local first=(-n this "$dirtally $*") second=(-n baseline "$baseline $*")
    if [ $((round % 2)) -eq 1 ]; then
      local swap=("${first[@]}")
      first=("${second[@]}")
      second=("${swap[@]}")
    fi
    hyperfine -N -w 3 -r "$runs" --export-json "$exports/$label.$round.json" "${first[@]}" "${second[@]}" \
      >/dev/null 2>&1
    files+=("$exports/$label.$round.json")
  done
  # shellcheck disable=SC2046
  set -- $(summarise "${files[@]}")
  printf '| %s | %s | %s | %s | %s..%s | %s | %s | %s |\n' "$label" "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8"
}

printf '# dirtally against a baseline, %s\n\n' "$(date -u +%Y-%m-%d)"
printf 'this: %s; baseline: %s (%s); %s rounds of %s runs each, medians in ms\n\n' \
  "$dirtally_named" "$baseline_named" "$("$baseline" --version | tr -d '\n')" "$rounds" "$runs"
printf '| corpus, mode | this | baseline | this/baseline | per-round ratios | CPU this | CPU baseline | CPU ratio |\n'
printf '|---|---:|---:|---:|---|---:|---:|---:|\n'
IFS=, read -r -a corpus_list <<<"$corpora"
IFS=, read -r -a mode_list <<<"$modes"
for name in "${corpus_list[@]}"; do
  if [ "$name" = empty ]; then
    empty="$(mktemp -d)"
    measure "empty directory" "$empty"
    rmdir "$empty"
    continue
  fi
  root="$(make_corpus "$name")"
  [ -n "$root" ] || continue
  # Warm: list and read the tree once before it is timed.
  find "$root" -type f -name '*.[ch]' -exec cat {} + >/dev/null 2>&1 || true
  for mode in "${mode_list[@]}"; do
    case "$mode" in
      text) measure "$name, text" "$root" --lang c --no-gitignore --hidden ;;
      json) measure "$name, json" "$root" --lang c --no-gitignore --hidden --format json ;;
      lines) measure "$name, lines" "$root" --lang c --no-gitignore --hidden --lines ;;
    esac
  done
done
