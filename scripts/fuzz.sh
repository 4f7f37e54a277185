#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each, from its seed corpus,
# for a bounded time. A crash or a failed property fails the run; the input
# that did it is left in build-fuzz/artifacts.
#   usage: scripts/fuzz.sh [seconds-per-target]   (default 10)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
jobs="$(nproc)"
build="$here/build-fuzz"

# Clang 16 is the oldest Debian clang whose C++23 support covers libstdc++ 12's
# <expected>; its libFuzzer runtime comes in libclang-rt-16-dev.
"$here/scripts/deps.sh" clang-16 libclang-rt-16-dev

(cd "$here" && cmake --preset fuzz >/dev/null)
cmake --build "$build" --target fuzz_targets -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mkdir -p "$build/artifacts" "$build/logs"
passed=0
failed=0
for source in "$here"/tests/fuzz/fuzz_*.cpp; do
  name="$(basename "$source" .cpp)"
  seeds="$here/tests/fuzz/corpus/$name"
  # New inputs go to a work corpus; the checked-in seeds stay as they are.
  work="$build/corpus/$name"
  mkdir -p "$work"
  log="$build/logs/$name.log"
  start=$SECONDS
  if "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$work" "$seeds" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
    echo "$name: ok, ${runs:-?} runs in $((SECONDS - start)) s"
    passed=$((passed + 1))
  else
    echo "$name: FAILED (log: $log)"
    grep -E "^(property failed|  [^ ]|==[0-9]+==ERROR|SUMMARY|artifact_prefix)" "$log" | head -n 20 || true
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
