#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers; any report fails the run.
#   build-asan  AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer:
#               the whole suite (the packaging checks aside).
#   build-tsan  ThreadSanitizer: the walk's end-to-end and unit tests, and the
#               parallel reads of git's objects.
# The end-to-end tests run the instrumented binary, so a report from it shows
# up there as an unexpected status and standard error.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

# dpkg-dev unpacks oneTBB's Debian source for the ThreadSanitizer build.
"$here/scripts/deps.sh" dpkg-dev xz-utils

# shellcheck source=scripts/common.sh
. "$here/scripts/common.sh"

section() { echo "== $* ($(date +%T))"; }

# ------------------------------------------------------------- address,undefined

section "AddressSanitizer + UndefinedBehaviorSanitizer"
# Warnings are not errors here: GCC 12 misreads some instrumented code
# (-Wfree-nonheap-object); the plain build keeps them as errors.
(cd "$here" && quiet cmake --preset asan)
quiet cmake --build "$here/build-asan" -j"$jobs"
(
  export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # LeakSanitizer attaches to the process's threads with ptrace at exit; where
  # that is refused every test would fail with one obscure message, so say so once.
  if ! probe="$("$here/build-asan/dirtally" --version 2>&1 >/dev/null)" || [ -n "$probe" ]; then
    echo "$probe" >&2
    echo "LeakSanitizer does not work on this machine (is ptrace refused?)" >&2
    exit 1
  fi
  # Packaging checks look at installed files, not at code paths.
  ctest --test-dir "$here/build-asan" --output-on-failure -j"$jobs" --no-tests=error -LE packaging
)

# ------------------------------------------------------------------------ thread

section "ThreadSanitizer"
# oneTBB hands tasks between threads through atomics inside libtbb. Debian's
# libtbb is not instrumented, so ThreadSanitizer would not see those hand-offs
# and would report every task's data as raced. The same oneTBB version is
# built from Debian's source with ThreadSanitizer instead, and linked in its
# place.
tbb="$here/build-tsan/onetbb"
tbb_version="$(debian_source_version libtbb-dev)"
if [ "$(cat "$tbb/install/version" 2>/dev/null)" != "$tbb_version" ]; then
  rm -rf "$tbb"
  mkdir -p "$tbb"
  tbb_source="$(quiet_output debian_source "$tbb" libtbb-dev)"
  quiet cmake -S "$tbb_source" -B "$tbb/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$tbb/install" \
    -DTBB_SANITIZE=thread -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF \
    -DTBB_ENABLE_IPO=OFF -DTBB_DISABLE_HWLOC_AUTOMATIC_SEARCH=ON
  quiet cmake --build "$tbb/build" -j"$jobs"
  quiet cmake --install "$tbb/build"
  echo "$tbb_version" >"$tbb/install/version"
fi
tbb_config="$(dirname "$(find "$tbb/install" -name TBBConfig.cmake | head -n1)")"

(cd "$here" && DIRTALLY_TSAN_TBB_DIR="$tbb_config" quiet cmake --preset tsan)
quiet cmake --build "$here/build-tsan" -j"$jobs" --target dirtally unit_walk_tests e2e_walk_tests unit_git_object_tests \
  unit_git_index_chunks_tests
if ldd "$here/build-tsan/dirtally" | grep -q "libtbb.so.* => /usr/"; then
  echo "build-tsan/dirtally links the system's uninstrumented libtbb" >&2
  exit 1
fi
(
  supp=""
  [ -f "$here/tests/tsan.supp" ] && supp=":suppressions=$here/tests/tsan.supp"
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1$supp"
  # The walk in both forms: in-process (unit) and through the binary (end-to-end).
  ctest --test-dir "$here/build-tsan" --output-on-failure -j"$jobs" --no-tests=error -L threads
)
section "sanitizers done"
