#!/usr/bin/env bash
# Times line counting (dirtally --lines) against a floor of our own and the
# usual tools, on the Linux source tree and the 1,000,000-file tree.
#
# Per corpus, with warm caches:
#   1. lists the files dirtally counts with --lang c (find with dirtally's
#      rules: C's extensions from the Linguist table plus the header
#      extensions, any case; hidden entries and the skipped directory names
#      left out) and, given a dirtally binary, checks the number against the
#      program's own total;
#   2. finds the floor reader's best thread count on that list (hyperfine);
#      before every timed run, the listed files are read once to keep them
#      in the page cache;
#   3. times in one hyperfine run: dirtally (when given), the floor reader
#      at its best thread count, cloc restricted to C and C headers, and
#      find | xargs wc -l on *.c files;
#   4. prints medians, CPU time and ratios, and keeps hyperfine's exports.
#
# Usage: bench/lines.sh [options]
#   --dirtally PATH   a dirtally binary that has --lines (default: leave it out)
#   --dirtally-args A its arguments after the root (default: --lines --lang c --no-gitignore;
#                     the Linux tree's own .gitignore has "/*", which would leave nothing to count)
#   --corpora LIST    comma-separated subset of: linux,tree1m (default: both)
#   --corpus-dir D    where the corpora live, shared between worktrees (default: /work/corpora)
#   --build-dir D     where floor_read and gen_corpus are built (default: build-lines)
#   --results D       where the exports and summary go (default: BUILD_DIR/lines-results)
#   --runs N          timed runs per command (default: 5)
#   --jobs LIST       floor thread counts to try (default: 1,2,4,8)
#   --no-cloc         leave cloc out (it takes minutes per run on the Linux tree)
#   --no-install      never call apt-get; fail if a tool is missing
#   -h, --help        this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

dirtally=""
dirtally_args="--lines --lang c --no-gitignore"
corpora="linux,tree1m"
corpus_dir="/work/corpora"
build_dir="$top/build-lines"
results=""
runs=5
jobs="1,2,4,8"
with_cloc=1
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --dirtally) dirtally="$(realpath "$2")"; shift 2 ;;
    --dirtally-args) dirtally_args="$2"; shift 2 ;;
    --corpora) corpora="$2"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --no-cloc) with_cloc=0; shift ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/lines-results}"
[ -z "$dirtally" ] || [ -x "$dirtally" ] || { echo "not an executable: $dirtally" >&2; exit 2; }

log() { printf '==> %s\n' "$*" >&2; }

# --- Tools -------------------------------------------------------------------

apt_install() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -z "${apt_updated:-}" ]; then
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
    apt_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$@" >/dev/null
}

need=(g++ cmake make libtbb-dev libsimdjson-dev node-d3-hierarchy hyperfine jq findutils coreutils python3)
[ "$with_cloc" -eq 1 ] && need+=(cloc libparallel-forkmanager-perl)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$install" -eq 1 ] || { echo "missing packages: ${missing[*]}" >&2; exit 1; }
  log "installing: ${missing[*]}"
  apt_install "${missing[@]}"
fi

log "building floor_read and gen_corpus in $build_dir"
(cd "$top" && DIRTALLY_STATIC_DEPS='' cmake --preset bench -B "$build_dir" >/dev/null)
cmake --build "$build_dir" -j"$(nproc)" --target floor_read gen_corpus >/dev/null
floor="$build_dir/bench/floor_read"
gen="$build_dir/bench/gen_corpus"

# --- Corpora -------------------------------------------------------------------

# Other worktrees share the corpora. A corpus is made under NAME.partial and
# renamed when complete; whoever finds a .partial waits for the rename.
mkdir -p "$corpus_dir" "$results"
corpus_dir="$(cd "$corpus_dir" && pwd)"

wait_for_partial() {
  local root="$1" waited=0
  while [ -e "$root.partial" ] && [ ! -e "$root" ]; do
    [ "$waited" -eq 0 ] && log "waiting for $root to be finished elsewhere"
    [ "$waited" -ge 3600 ] && { echo "gave up waiting for $root" >&2; exit 1; }
    sleep 5
    waited=$((waited + 5))
  done
}

# bench/run.sh makes the generated trees in place: wait until the 1,000,000
# files are all there.
wait_for_files() {
  local root="$1" want="$2" waited=0 have
  while have=$(find "$root" -type f | wc -l) && [ "$have" -lt "$want" ]; do
    [ "$waited" -ge 1800 ] && { echo "$root has $have files, not $want" >&2; exit 1; }
    log "$root has $have of $want files; waiting"
    sleep 10
    waited=$((waited + 10))
  done
}

make_corpus() {
  local name="$1" root="$corpus_dir/$1" lock
  exec {lock}>"$corpus_dir/.$name.lock"
  flock "$lock"
  wait_for_partial "$root"
  if [ ! -d "$root" ]; then
    rm -rf "$root.partial"
    case "$name" in
      linux)
        local tarball=/usr/src/linux-source-6.1.tar.xz
        if [ ! -f "$tarball" ]; then
          [ "$install" -eq 1 ] || { echo "missing $tarball (Debian: linux-source-6.1)" >&2; exit 1; }
          apt_install linux-source-6.1
        fi
        log "unpacking $tarball"
        mkdir -p "$root.partial"
        tar -xJf "$tarball" -C "$root.partial" --strip-components=1 ;;
      tree1m)
        log "generating tree1m: 1,000,000 files in 50,000 directories, depth up to 12"
        "$gen" tree "$root.partial" 1000000 50000 12 ;;
      *) echo "unknown corpus: $name" >&2; exit 2 ;;
    esac
    mv "$root.partial" "$root"
  fi
  [ "$name" = tree1m ] && wait_for_files "$root" 1000000
  exec {lock}>&-
  printf '%s\n' "$root"
}

# --- The files dirtally counts ---------------------------------------------------

# C's extensions in the embedded Linguist table, without the dot, plus the
# header extensions that --lang c adds (src/lang.h, HEADER_EXTS). Only the
# text after a name's last dot is its extension, so "h.in" never matches.
c_extensions() {
  python3 -c '
import json, sys
exts = [e[1:] for e in json.load(open(sys.argv[1]))["C"]["extensions"]]
exts += ["h", "hh", "hpp", "hxx", "h++"]
print("\n".join(dict.fromkeys(e for e in exts if "." not in e)))' "$top/third_party/linguist/languages.json"
}

# NUL-separated list of the regular files under ROOT that dirtally counts:
# hidden entries and the skipped names (src/scanner.h, DEFAULT_SKIP_DIRS) are
# not entered, symbolic links not followed, extensions matched in any case.
list_files() {
  local root="$1" ext
  local match=()
  while read -r ext; do
    [ ${#match[@]} -gt 0 ] && match+=(-o)
    match+=(-iname "*.$ext")
  done < <(c_extensions)
  LC_ALL=C find "$root" -mindepth 1 \
    \( -name '.*' -o -name target -o -name build -o -name out -o -name node_modules -o -name third_party \
       -o -name dist \) -prune -o -type f \( "${match[@]}" \) -print0
}

# --- Measurements --------------------------------------------------------------

summary="$results/summary.md"
: >"$summary"

median_of() {  # export file, command name -> median seconds
  jq -r --arg n "$2" '.results[] | select(.command == $n) | .median' "$1"
}

bench_corpus() {
  local name="$1" root="$2"
  local list="$results/$name.list"
  list_files "$root" >"$list"
  local files
  files=$(tr -cd '\0' <"$list" | wc -c)
  log "$name: dirtally counts $files files under $root"

  local counted=""
  if [ -n "$dirtally" ]; then
    # shellcheck disable=SC2086 # the arguments are meant to split
    "$dirtally" "$root" $dirtally_args >"$results/$name.dirtally.txt"
    counted=$(awk -F': ' '/^Total matching files/ {print $2}' "$results/$name.dirtally.txt")
    if [ "$counted" != "$files" ]; then
      log "WARNING: dirtally counts $counted files, the list has $files: the floor reads other files"
    fi
  fi

  # Warm the caches: every listed file's content, and the tree's metadata.
  # Here the kernel pages out file data left untouched for about a minute
  # (DAMON), so the content is read again before every timed run.
  "$floor" "$list" >/dev/null
  find "$root" >/dev/null
  local warm="$floor $list"

  log "$name: the floor reader's thread counts"
  local sweep="$results/$name.floor-threads.json"
  local hf=(hyperfine -N --warmup 1 --runs "$runs" --prepare "$warm" --output null --style basic)
  local j cmds=()
  IFS=',' read -r -a job_counts <<<"$jobs"
  for j in "${job_counts[@]}"; do cmds+=(-n "floor-j$j" "$floor -j$j $list"); done
  "${hf[@]}" --export-json "$sweep" "${cmds[@]}" >&2
  local best
  best=$(jq -r '.results | min_by(.median) | .command' "$sweep")

  log "$name: one run over all commands"
  local export_file="$results/$name.json"
  cmds=()
  [ -n "$dirtally" ] && cmds+=(-n dirtally "$dirtally $root $dirtally_args")
  cmds+=(-n "$best" "$floor -${best#floor-} $list")
  [ "$with_cloc" -eq 1 ] &&
    cmds+=(-n cloc "cloc --quiet --processes=$(nproc) --include-lang='C,C/C++ Header' $root")
  cmds+=(-n find-wc "find $root -name '*.c' -print0 | xargs -0 -P2 wc -l")
  # A shell for the pipeline; hyperfine subtracts its start-up.
  hyperfine --warmup 0 --runs "$runs" --prepare "$warm" --output null --style basic --export-json "$export_file" "${cmds[@]}" >&2

  # What each counted, once more outside the timing.
  local floor_lines wc_lines
  floor_lines=$("$floor" "$list")
  wc_lines=$(find "$root" -name '*.c' -print0 | xargs -0 -P2 wc -l | awk '$2 != "total" {s += $1} END {print s + 0}')

  {
    printf '\n### %s (%s files counted by dirtally --lang c)\n\n' "$name" "$files"
    printf '| command | median ms | min ms | mean ms | ± ms | user+sys ms | vs %s |%s\n' "$best" \
      "$([ -n "$dirtally" ] && printf ' vs dirtally |')"
    printf '|---|---:|---:|---:|---:|---:|---:|%s\n' "$([ -n "$dirtally" ] && printf -- '---:|')"
    jq -r --arg floor "$best" --argjson with_dirtally "$([ -n "$dirtally" ] && echo true || echo false)" '
      (.results | map({(.command): .median}) | add) as $m
      | def r(d): . * d | round / d;
        .results[]
      | [ .command, (.median * 1000 | r(10)), (.min * 1000 | r(10)), (.mean * 1000 | r(10)), (.stddev * 1000 | r(10)),
          ((.user + .system) * 1000 | r(10)), (.median / $m[$floor] | r(100)) ]
        + (if $with_dirtally then [(.median / $m["dirtally"] | r(100))] else [] end)
      | "| " + (map(tostring) | join(" | ")) + " |"' "$export_file"
    printf '\nfloor thread counts (median ms):'
    jq -r '.results[] | " \(.command) \(.median * 1000 | . * 10 | round / 10)"' "$sweep" | tr -d '\n'
    printf '\nlines: floor %s (the listed files), wc -l %s (*.c only)' "$floor_lines" "$wc_lines"
    [ -n "$dirtally" ] && printf '; dirtally: see %s' "$results/$name.dirtally.txt"
    printf '\n'
    [ -n "$counted" ] && [ "$counted" != "$files" ] &&
      printf '**dirtally counted %s files, the list has %s**\n' "$counted" "$files"
    true
  } >>"$summary"
}

IFS=',' read -r -a selected <<<"$corpora"
for name in "${selected[@]}"; do
  root=$(make_corpus "$name")
  bench_corpus "$name" "$root"
done

{
  printf '# Line counting: dirtally --lines, the floor reader, cloc, find | xargs wc -l\n\n'
  printf 'date: %s; %s cores; %s\n' "$(date -u +%F)" "$(nproc)" \
    "$(lscpu | awk -F': *' '/^Model name/ {print $2; exit}')"
  printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'dirtally: %s; cloc: %s; hyperfine: %s\n' \
    "$([ -n "$dirtally" ] && "$dirtally" --version | tr -d '\n' || echo 'not measured')" \
    "$([ "$with_cloc" -eq 1 ] && cloc --version || echo 'not measured')" "$(hyperfine --version)"
  printf 'runs per command: %s; dirtally arguments: ROOT %s\n' "$runs" "$dirtally_args"
  cat "$summary"
} | tee "$summary.tmp"
mv "$summary.tmp" "$summary"
log "results in $results"
