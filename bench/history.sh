#!/usr/bin/env bash
# Times --history (every commit of the first-parent chain, counted from trees
# memoised by their ids) against one --rev and against a shell loop over git,
# and its memory.
#
# Repositories:
#   linux-history   2,000 first-parent commits (see bench/repo.sh): the Linux
#                   tree (the Debian section of its top .gitignore removed),
#                   then 1,999 commits that each append a line to three files
#                   picked with a fixed seed; packed
#   project         this project's own repository (--project-repo), pinned at
#                   the commit HEAD names when the script starts
#
# Per repository, with warm caches, each measurement in --rounds hyperfine
# invocations that each start one command later (pooled):
#   1. history        dirtally REPO --rev C --history all
#      rev            dirtally REPO --rev C
#      git-trees      git rev-list --objects --first-parent
#                     --filter=blob:none C  (git reading the same trees)
#      goal (linux-history): history at most 20 times rev;
#   2. the shell loop
#        for c in $(git rev-list --first-parent C | head -n K); do
#          git ls-tree -r $c | awk '{count by extension}'; done
#      over K commits (--loop-commits; 100 on linux-history, all on the
#      project), scaled to the whole chain (goal: history at least 50 times
#      faster than the scaled loop);
#   3. with --lines: history-lines (--history all --lines) against rev-lines
#      (--rev C --lines), --line-runs runs each (every blob is read: the pack
#      is read once more before every timed run);
#   4. peak RSS (GNU time, median of --rss-runs) of --history all, with
#      --max-depth 1, with --lines, and of --rev C alone; and how much of it
#      is anonymous memory and how much mapped files.
#
# Usage: bench/history.sh [options]
#   --runs N           timed runs per command and round (default: 5)
#   --rounds N         hyperfine invocations, each in a rotated order (default: 3)
#   --loop-commits K   commits the shell loop walks on linux-history (default: 100)
#   --loop-runs N      timed runs of the loop (default: 3)
#   --line-runs N      timed runs per command and round with --lines (default: 3)
#   --rss-runs N       peak-RSS samples per command (default: 5)
#   --project-repo D   the second repository (default: this source tree)
#   --sections LIST    comma-separated subset of: history (with the loop),
#                      lines, memory (default: all)
#   --quick            5 runs, 2 rounds, a loop of 20 commits, 2 line runs, 3 RSS samples
#   --dirtally PATH    time this binary instead of building one
#   --corpus-dir D     where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D      where dirtally is built (default: build-bench)
#   --results D        where the exports and summary go (default: BUILD_DIR/history-results)
#   --no-install       never call apt-get; fail if a tool is missing
#   -h, --help         this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

runs=5
rounds=3
loop_commits=100
loop_runs=3
line_runs=3
rss_runs=5
project_repo="$top"
sections="history,lines,memory"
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
    --loop-commits) loop_commits="$2"; shift 2 ;;
    --loop-runs) loop_runs="$2"; shift 2 ;;
    --line-runs) line_runs="$2"; shift 2 ;;
    --rss-runs) rss_runs="$2"; shift 2 ;;
    --project-repo) project_repo="$(realpath "$2")"; shift 2 ;;
    --sections) sections="$2"; shift 2 ;;
    --quick) runs=5; rounds=2; loop_commits=20; line_runs=2; rss_runs=3; shift ;;
    --dirtally) given_dirtally="$(realpath "$2")"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/history-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

ensure_packages g++ cmake make libtbb-dev libsimdjson-dev libgit2-dev node-d3-hierarchy git hyperfine time jq \
  python3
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

# The loop the goal is measured against: per commit, git's listing of its
# tree, counted by extension.
write_loop() {  # script, repository, commit, commits to walk
  cat >"$1" <<EOF
#!/bin/bash
for c in \$(git -C $2 rev-list --first-parent $3 | head -n $4); do
  git -C $2 ls-tree -r \$c | awk '{ f = \$4; sub(/.*\\//, "", f); n = split(f, p, "."); e = n > 1 ? p[n] : ""; count[e]++ }
    END { for (e in count) print e, count[e] }'
done
EOF
  chmod +x "$1"
}

# History against one commit, and git reading every tree of the chain.
time_history() {
  local name="$1" repo="$2" commit="$3" r goal="(none)" verdict=""
  names=(history rev git-trees)
  commands=("$dirtally $repo --rev $commit --history all" "$dirtally $repo --rev $commit"
    "git -C $repo rev-list --objects --first-parent --filter=blob:none $commit")
  hf_extra=()
  timed_rounds "$results/$name-history" "$rounds" "$runs" 2
  {
    printf '### --history all against one --rev, warm\n\n%s runs per command in each of %s rounds, pooled. ' \
      "$runs" "$rounds"
    printf '`git-trees` is git listing every commit and tree of the chain (`git rev-list --objects --first-parent --filter=blob:none`): the trees a memoised history has to read.\n\n'
    hf_table "$results/$name-history.json" rev
    printf '\n'
  } >>"$summary"
  r=$(hf_ratio "$results/$name-history.json" history rev)
  if [ "$name" = linux-history ]; then goal="≤ 20"; verdict=$(met "$r" le 20); fi
  goal_rows+="| $name: history / rev | $goal | $r | $(hf_ratio_spread "$results/$name-history.json" history rev) | $(hf_cpu_ratio "$results/$name-history.json" history rev) | $verdict |"$'\n'
  r=$(hf_ratio "$results/$name-history.json" history git-trees)
  goal_rows+="| $name: history / git-trees | (none) | $r | $(hf_ratio_spread "$results/$name-history.json" history git-trees) | $(hf_cpu_ratio "$results/$name-history.json" history git-trees) | |"$'\n'
}

# The shell loop over loop_k commits, scaled to the whole chain, against the
# history's median from time_history.
time_loop() {
  local name="$1" repo="$2" commit="$3" loop_k="$4" total="$5"
  local loop="$results/$name-loop.sh"
  write_loop "$loop" "$repo" "$commit" "$loop_k"
  "$loop" >/dev/null
  hyperfine -N --warmup 0 --runs "$loop_runs" --output null --style basic --export-json "$results/$name-loop.json" \
    -n "loop-$loop_k" "$loop" >&2
  local loop_s history_s scaled ratio scaled_note=""
  loop_s=$(jq '.results[0].median' "$results/$name-loop.json")
  history_s=$(jq '.results[] | select(.command == "history") | .median' "$results/$name-history.json")
  scaled=$(awk -v l="$loop_s" -v k="$loop_k" -v t="$total" 'BEGIN { printf "%.2f", l * t / k }')
  ratio=$(awk -v s="$scaled" -v h="$history_s" 'BEGIN { printf "%.0f", s / h }')
  {
    printf '### The shell loop (`%s`)\n\n' "$(basename "$loop")"
    printf '```sh\n%s\n```\n\n' "$(tail -n +2 "$loop")"
    printf 'Over %s of the %s commits: median %.2f s (min %.2f, max %.2f, %s runs; user+sys %.2f s); ' "$loop_k" "$total" \
      "$loop_s" "$(jq '.results[0].min' "$results/$name-loop.json")" "$(jq '.results[0].max' "$results/$name-loop.json")" \
      "$loop_runs" "$(jq '.results[0] | .user + .system' "$results/$name-loop.json")"
    [ "$loop_k" -lt "$total" ] && printf 'scaled to %s commits: %s s. ' "$total" "$scaled"
    printf '`--history all`: %.3f s, %s times faster.\n\n' "$history_s" "$ratio"
  } >>"$summary"
  [ "$loop_k" -lt "$total" ] &&
    scaled_note=" ($loop_k commits timed, scaled ×$(awk -v t="$total" -v k="$loop_k" 'BEGIN { print t / k }'))"
  goal_rows+="| $name: shell loop$scaled_note / history | ≥ 50 | $ratio | | | $(met "$ratio" ge 50) |"$'\n'
}

time_lines() {
  local name="$1" repo="$2" commit="$3" r
  local warm="$results/$name-warm.sh"
  printf '#!/bin/sh\ncat %s/.git/objects/pack/*.pack >/dev/null\n' "$repo" >"$warm"
  chmod +x "$warm"
  names=(history-lines rev-lines)
  commands=("$dirtally $repo --rev $commit --history all --lines" "$dirtally $repo --rev $commit --lines")
  hf_extra=(--prepare "$warm")
  timed_rounds "$results/$name-lines" "$rounds" "$line_runs" 0
  {
    printf '### With --lines, warm\n\n%s runs per command in each of %s rounds, pooled; the pack is read again before every run (not timed).\n\n' \
      "$line_runs" "$rounds"
    hf_table "$results/$name-lines.json" rev-lines
    printf '\n'
  } >>"$summary"
  r=$(hf_ratio "$results/$name-lines.json" history-lines rev-lines)
  goal_rows+="| $name: history --lines / rev --lines | (figure) | $r | $(hf_ratio_spread "$results/$name-lines.json" history-lines rev-lines) | $(hf_cpu_ratio "$results/$name-lines.json" history-lines rev-lines) | |"$'\n'
}

measure_memory() {
  local name="$1" repo="$2" commit="$3" med lo hi anon mapped options label
  {
    printf '### Peak RSS\n\nGNU time %%M, median of %s runs, min..max; and the largest anonymous and file-backed (mapped packs, the program) parts seen in one more run, sampled every 5 ms.\n\n' "$rss_runs"
    printf '| dirtally REPO --rev %s ... | peak RSS MiB | min..max MiB | anonymous MiB | file-backed MiB |\n|---|---:|---:|---:|---:|\n' \
      "$(git -C "$repo" rev-parse --short "$commit")"
  } >>"$summary"
  for options in "--history all" "--history all --max-depth 1" "--history all --lines" ""; do
    # shellcheck disable=SC2086 # the options are meant to split
    read -r med lo hi < <(peak_rss_runs "$rss_runs" "$dirtally" "$repo" --rev "$commit" $options)
    # shellcheck disable=SC2086
    read -r anon mapped < <(rss_split "$dirtally" "$repo" --rev "$commit" $options)
    label='(nothing more: one commit)'
    [ -z "$options" ] || label="\`$options\`"
    printf '| %s | %s | %s..%s | %s | %s |\n' "$label" "$((med / 1024))" "$((lo / 1024))" \
      "$((hi / 1024))" "$((anon / 1024))" "$((mapped / 1024))" >>"$summary"
    goal_rows+="| $name: peak RSS \`${options:---rev alone}\` | (figure) | $((med / 1024)) MiB | $((lo / 1024))..$((hi / 1024)) MiB | | |"$'\n'
  done
  printf '\n' >>"$summary"
}

bench_repo() {
  local name="$1" repo="$2" commit="$3" loop_k="$4" total
  total=$(git -C "$repo" rev-list --first-parent --count "$commit")
  [ "$loop_k" -le "$total" ] || loop_k=$total
  log "$name: $total commits; warming the caches"
  cat "$repo"/.git/objects/pack/*.pack >/dev/null 2>&1 || true
  "$dirtally" "$repo" --rev "$commit" --history all >/dev/null
  {
    printf '## %s: %s first-parent commits to %s\n\n' "$name" "$total" "$(git -C "$repo" rev-parse --short "$commit")"
    printf 'At %s: %s files with a language; the history text report has %s lines.\n\n' \
      "$(git -C "$repo" rev-parse --short "$commit")" \
      "$("$dirtally" "$repo" --rev "$commit" --format json | jq .total_files)" \
      "$("$dirtally" "$repo" --rev "$commit" --history all | wc -l)"
  } >>"$summary"
  if has_section history; then
    time_history "$name" "$repo" "$commit"
    time_loop "$name" "$repo" "$commit" "$loop_k" "$total"
  fi
  if has_section lines; then time_lines "$name" "$repo" "$commit"; fi
  if has_section memory; then measure_memory "$name" "$repo" "$commit"; fi
}

has_section() { case ",$sections," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }

linux=$(make_repo linux-history)
bench_repo linux-history "$linux" HEAD "$loop_commits"
project_commit=$(git -C "$project_repo" rev-parse HEAD)
bench_repo project "$project_repo" "$project_commit" 1000000

{
  printf '# --history\n\n'
  printf 'Date: %s. ' "$(date -u +%F)"
  machine_line
  printf '\nLoad average at the start: %s; at the end: %s.\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'dirtally %s, %s; %s; %s.\n\n' "$("$dirtally" --version | awk '{print $2}')" "$built" "$(git --version)" \
    "$(hyperfine --version)"
  printf '## Goals\n\n'
  printf 'Ratios of pooled medians; "spread" is the lowest and highest ratio of the per-round medians; CPU is (user+sys) / (user+sys).\n\n'
  printf '| what | goal | ratio | spread over rounds | CPU ratio | met |\n|---|---|---:|---:|---:|---|\n'
  printf '%s\n' "$goal_rows"
  cat "$summary"
} >"$summary.tmp"
mv "$summary.tmp" "$summary"
cat "$summary"
log "results in $results"
