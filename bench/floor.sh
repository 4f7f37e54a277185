#!/usr/bin/env bash
# Times dirtally against the floors of bench/: the walk against the floor
# walker (bench/floor_walk.c) on the warm corpora of bench/run.sh, with every
# core and with two (taskset -c 0,1); --git against the same walk without
# rules and against git ls-files in linux-dirty; --detect linguist --lang all
# against the floor reader (bench/floor_read.c) on the files it counts;
# --compare HEAD~1 in linux-repo-2 (its index refreshed, so that the work tree
# is clean by git's own check) against --git, and with --lines against
# --git --lines and the floor walker that stats every file.
#
# Every comparison is --rounds hyperfine invocations over both commands, the
# order swapped each round, with the timings pooled: it prints both medians,
# their ratio, the lowest and highest ratio of the per-round medians (the
# spread) and the ratio of CPU times (user + system). The floor walker runs
# with as many threads as dirtally may use (the cores it is allowed).
#
# Usage: bench/floor.sh [options]
#   --dirtally PATH  time this binary instead of building one
#   --sections LIST  comma-separated subset of: walk,two,git,detect,compare
#                    (default: all)
#   --corpora LIST   walk corpora: small200,chain1000,flat200k,linux,tree1m
#                    (default: all)
#   --runs N         timed runs per command and round (default: 15)
#   --rounds N       hyperfine invocations per comparison (default: 4)
#   --corpus-dir D   where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D    where dirtally is built (default: build-bench)
#   --no-install     never call apt-get; fail if a tool is missing
#   -h, --help       this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

given_dirtally=""
sections="walk,two,git,detect,compare"
corpora="small200,chain1000,flat200k,linux,tree1m"
runs=15
rounds=4
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --dirtally) given_dirtally="$2"; shift 2 ;;
    --sections) sections="$2"; shift 2 ;;
    --corpora) corpora="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

ensure_packages hyperfine python3 git
if [ -n "$given_dirtally" ]; then
  build_dirtally "$build_dir" gen_corpus
  dirtally="$given_dirtally"
else
  build_dirtally "$build_dir" dirtally gen_corpus
fi
mkdir -p "$corpus_dir"
corpus_dir="$(cd "$corpus_dir" && pwd)"
floor_walk="$build_dir/floor_walk"
floor_read="$build_dir/floor_read"
cc -O2 -pthread -o "$floor_walk" "$here/floor_walk.c"
cc -O2 -pthread -o "$floor_read" "$here/floor_read.c"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dirtally_named="$dirtally"
dirtally="$(settled "$scratch" dirtally "$dirtally")"
floor_walk="$(settled "$scratch" floor_walk "$floor_walk")"
floor_read="$(settled "$scratch" floor_read "$floor_read")"

# Prints "median_a median_b ratio low high cpu_ratio" (ms) from the exports.
summarise() {
  python3 - "$@" <<'EOF'
import json, statistics, sys
a, b, ratios, cpu_a, cpu_b = [], [], [], [], []
for path in sys.argv[1:]:
    results = {r["command"]: r for r in json.load(open(path))["results"]}
    a += results["a"]["times"]
    b += results["b"]["times"]
    cpu_a.append(results["a"]["user"] + results["a"]["system"])
    cpu_b.append(results["b"]["user"] + results["b"]["system"])
    ratios.append(statistics.median(results["a"]["times"]) / statistics.median(results["b"]["times"]))
m_a, m_b = statistics.median(a) * 1e3, statistics.median(b) * 1e3
print(f"{m_a:.2f} {m_b:.2f} {m_a / m_b:.3f} {min(ratios):.3f} {max(ratios):.3f} "
      f"{statistics.mean(cpu_a) / statistics.mean(cpu_b):.3f}")
EOF
}

#   compare LABEL PREFIX "COMMAND A" "COMMAND B"
# PREFIX runs before both (taskset, say; "" for none).
compare() {
  local label="$1" prefix="$2" cmd_a="$3" cmd_b="$4" round files=()
  for round in $(seq 1 "$rounds"); do
    local first=(-n a "$cmd_a") second=(-n b "$cmd_b")
    if [ $((round % 2)) -eq 0 ]; then
      local swap=("${first[@]}")
      first=("${second[@]}")
      second=("${swap[@]}")
    fi
    # shellcheck disable=SC2086 # the prefix is words
    $prefix hyperfine -N -w 3 -r "$runs" --export-json "$scratch/$round.json" "${first[@]}" "${second[@]}" \
      >/dev/null 2>&1
    files+=("$scratch/$round.json")
  done
  # shellcheck disable=SC2046
  set -- $(summarise "${files[@]}")
  printf '| %s | %s | %s | %s | %s..%s | %s |\n' "$label" "$1" "$2" "$3" "$4" "$5" "$6"
}

header() {
  printf '\n%s\n\n| run | A ms | B ms | A/B | per-round A/B | CPU A/B |\n|---|---:|---:|---:|---|---:|\n' "$1"
}

walk_section() {
  local prefix="$1" threads="$2" name root
  IFS=, read -r -a corpus_list <<<"$corpora"
  for name in "${corpus_list[@]}"; do
    root="$(make_corpus "$name")"
    [ -n "$root" ] || continue
    "$dirtally" "$root" --lang c --no-gitignore --hidden >/dev/null
    compare "$name: dirtally text / floor_walk -j $threads" "$prefix" \
      "$dirtally $root --lang c --no-gitignore --hidden" "$floor_walk -j $threads $root"
  done
}

printf '# dirtally against the floors, %s\n\n' "$(date -u +%Y-%m-%d)"
printf 'dirtally: %s (%s); %s rounds of %s runs per comparison; %s; load average at the start: %s\n' \
  "$dirtally_named" "$("$dirtally" --version | tr -d '\n')" "$rounds" "$runs" "$(nproc) cores" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"

IFS=, read -r -a section_list <<<"$sections"
for section in "${section_list[@]}"; do
  case "$section" in
    walk)
      header "Walk, warm, every core (A: dirtally, B: the floor walker with $(nproc) threads)"
      walk_section "" "$(nproc)" ;;
    two)
      header "Walk, warm, two cores: taskset -c 0,1 (A: dirtally, B: the floor walker with 2 threads)"
      walk_section "taskset -c 0,1" 2 ;;
    git)
      repo="$(make_repo linux-dirty)"
      header "--git in linux-dirty"
      "$dirtally" "$repo" --git >/dev/null
      compare "--git / --no-gitignore" "" "$dirtally $repo --git" "$dirtally $repo --no-gitignore"
      compare "--git / git ls-files -co --exclude-standard" "" "$dirtally $repo --git" \
        "git -C $repo ls-files -co --exclude-standard" ;;
    detect)
      root="$(make_corpus linux)"
      [ -n "$root" ] || continue
      list="$scratch/detect.list"
      "$dirtally" "$root" --no-gitignore --detect linguist --lang all --format files |
        awk -F'\t' -v root="$root" '{ printf "%s/%s%c", root, $3, 0 }' >"$list"
      header "--detect linguist --lang all on the Linux tree (B: the floor reader on the $(tr -cd '\0' <"$list" | wc -c) files it counts, $(nproc) threads)"
      compare "--detect linguist --lang all / floor_read" "" \
        "$dirtally $root --no-gitignore --detect linguist --lang all" "$floor_read -j $(nproc) $list"
      compare "--detect linguist --lang all / --lines --lang all" "" \
        "$dirtally $root --no-gitignore --detect linguist --lang all" \
        "$dirtally $root --no-gitignore --lines --lang all" ;;
    compare)
      repo="$(make_repo linux-repo-2)"
      git -C "$repo" update-index -q --refresh || true
      header "--compare HEAD~1 in linux-repo-2, clean, its index up to date"
      "$dirtally" "$repo" --compare HEAD~1 >/dev/null
      compare "--compare HEAD~1 / --git" "" "$dirtally $repo --compare HEAD~1" "$dirtally $repo --git"
      compare "--compare HEAD~1 --lines / --git --lines" "" "$dirtally $repo --compare HEAD~1 --lines" \
        "$dirtally $repo --git --lines"
      compare "--compare HEAD~1 --lines / floor_walk -s" "" "$dirtally $repo --compare HEAD~1 --lines" \
        "$floor_walk -j $(nproc) -s $repo" ;;
    *) echo "unknown section: $section" >&2; exit 2 ;;
  esac
done
printf '\nload average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
