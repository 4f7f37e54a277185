#!/usr/bin/env bash
# Times reading a commit's blobs: dirtally's own reader of git's objects
# (src/git/object_store.h, read_git_blobs) on many threads, libgit2 in the
# ways it can be used from many threads, and git itself, over the same blobs.
#
# Corpus: linux-repo-2 (see bench/repo.sh): the Linux tree committed and
# packed, plus a second commit whose few hundred changed files are loose. The
# blobs: those of the C and header paths at HEAD (as --lang c selects them),
# listed once with git ls-tree.
#
# With warm caches (the pack is read again before every run, not timed), in
# --rounds hyperfine invocations that each start one command later (pooled):
#   pack@T          read_blobs pack T           (T: --threads)
#   pack@1          read_blobs pack 1
#   libgit2-repos@T read_blobs libgit2-repos T  (a repository per thread)
#   libgit2@T       read_blobs libgit2 T        (one object database)
#   git-cat-file    git cat-file --batch < the ids
# read_blobs (bench/read_blobs.cpp) counts each blob's bytes and newlines.
# Goal: pack@T at most 0.3 times git-cat-file. Then peak RSS of each.
#
# Usage: bench/blobs.sh [options]
#   --threads N       threads of the parallel readers (default: nproc)
#   --runs N          timed runs per command and round (default: 5)
#   --rounds N        hyperfine invocations, each in a rotated order (default: 3)
#   --rss-runs N      peak-RSS samples per command (default: 3)
#   --corpus-dir D    where the corpora live (default: bench/corpora, git-ignored)
#   --build-dir D     where read_blobs is built (default: build-bench)
#   --results D       where the exports and summary go (default: BUILD_DIR/blobs-results)
#   --no-install      never call apt-get; fail if a tool is missing
#   -h, --help        this text
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"

threads="$(nproc)"
runs=5
rounds=3
rss_runs=3
corpus_dir="$here/corpora"
build_dir="$top/build-bench"
results=""
install=1

usage() { sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --threads) threads="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --rss-runs) rss_runs="$2"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
results="${results:-$build_dir/blobs-results}"

# shellcheck source=bench/common.sh
. "$here/common.sh"
# shellcheck source=bench/repo.sh
. "$here/repo.sh"

ensure_packages g++ cmake make libtbb-dev libsimdjson-dev libgit2-dev zlib1g-dev node-d3-hierarchy git hyperfine \
  time jq
build_dirtally "$build_dir" read_blobs
read_blobs="$build_dir/bench/read_blobs"
built=$(source_line)

mkdir -p "$corpus_dir" "$results"
corpus_dir="$(cd "$corpus_dir" && pwd)"
summary="$results/summary.md"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

repo=$(make_repo linux-repo-2)
ids="$results/c-blobs.txt"
git -C "$repo" ls-tree -r HEAD | awk '$4 ~ /\.(c|cats|idc|h|hh|hpp|hxx|h\+\+)$/ { print $3 }' >"$ids"
blob_count=$(wc -l <"$ids")
loose_count=$(git -C "$repo" count-objects | cut -d' ' -f1)
warm="$results/warm.sh"
printf '#!/bin/sh\ncat %s/.git/objects/pack/*.pack >/dev/null\n' "$repo" >"$warm"
chmod +x "$warm"
"$warm"

# Every reader must see the same bytes, or the timings compare nothing.
reference=$("$read_blobs" libgit2 1 "$repo/.git" "$ids" | cut -d' ' -f1-6)
for mode in pack libgit2-repos; do
  seen=$("$read_blobs" "$mode" "$threads" "$repo/.git" "$ids" | cut -d' ' -f1-6)
  [ "$seen" = "$reference" ] || { echo "read_blobs $mode read other bytes: $seen, not $reference" >&2; exit 1; }
done
git_bytes=$(git -C "$repo" cat-file --batch-check='%(objectsize)' <"$ids" | awk '{ s += $1 } END { print s }')
[ "bytes $git_bytes" = "$(echo "$reference" | cut -d' ' -f3-4)" ] || { echo "git counts $git_bytes bytes" >&2; exit 1; }

names=("pack@$threads" pack@1 "libgit2-repos@$threads" "libgit2@$threads" git-cat-file)
commands=("$read_blobs pack $threads $repo/.git $ids" "$read_blobs pack 1 $repo/.git $ids"
  "$read_blobs libgit2-repos $threads $repo/.git $ids" "$read_blobs libgit2 $threads $repo/.git $ids"
  "git -C $repo cat-file --batch <$ids >/dev/null")
hf_shell=1
hf_extra=(--prepare "$warm")
timed_rounds "$results/blobs" "$rounds" "$runs" 1

rss_rows=""
for k in 0 2 4; do
  read -r med lo hi < <(peak_rss_runs "$rss_runs" bash -c "${commands[$k]}")
  rss_rows+="| ${names[$k]} | $((med / 1024)) | $((lo / 1024))..$((hi / 1024)) |"$'\n'
done

r=$(hf_ratio "$results/blobs.json" "pack@$threads" git-cat-file)
{
  printf '# A commit'"'"'s blobs read on many threads\n\n'
  printf 'Date: %s. ' "$(date -u +%F)"
  machine_line
  printf '\nLoad average at the start: %s; at the end: %s.\n' "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'read_blobs %s; %s; %s; libgit2 %s.\n\n' "$built" "$(git --version)" "$(hyperfine --version)" \
    "$(dpkg-query -W -f='${Version}' libgit2-dev)"
  printf 'Blobs: the %s C and header paths at HEAD of linux-repo-2 (%s bytes; %s objects of the repository loose).\n\n' \
    "$blob_count" "$git_bytes" "$loose_count"
  printf '## Goal\n\n| what | goal | ratio | spread over rounds | CPU ratio | met |\n|---|---|---:|---:|---:|---|\n'
  printf '| pack@%s / git-cat-file | ≤ 0.3 | %s | %s | %s | %s |\n' "$threads" "$r" \
    "$(hf_ratio_spread "$results/blobs.json" "pack@$threads" git-cat-file)" \
    "$(hf_cpu_ratio "$results/blobs.json" "pack@$threads" git-cat-file)" "$(met "$r" le 0.3)"
  printf '| libgit2-repos@%s / git-cat-file | (none) | %s | %s | %s | |\n\n' "$threads" \
    "$(hf_ratio "$results/blobs.json" "libgit2-repos@$threads" git-cat-file)" \
    "$(hf_ratio_spread "$results/blobs.json" "libgit2-repos@$threads" git-cat-file)" \
    "$(hf_cpu_ratio "$results/blobs.json" "libgit2-repos@$threads" git-cat-file)"
  printf '## Times, warm\n\n%s runs per command in each of %s rounds, pooled; the pack read again before every run.\n\n' \
    "$runs" "$rounds"
  hf_table "$results/blobs.json" git-cat-file
  printf '\n## Peak RSS\n\nGNU time %%M, median of %s runs (the mapped pack counts as far as it is read).\n\n' "$rss_runs"
  printf '| command | peak RSS MiB | min..max MiB |\n|---|---:|---:|\n%s' "$rss_rows"
} >"$summary"
cat "$summary"
log "results in $results"
