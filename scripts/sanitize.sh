#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers; any report fails the run.
#   build-asan  AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer:
#               the whole suite (the packaging checks aside).
#   build-tsan  ThreadSanitizer: the walk's end-to-end and unit tests.
# The end-to-end tests run the instrumented binary, so a report from it shows
# up there as an unexpected status and standard error.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

# dpkg-dev unpacks oneTBB's Debian source for the ThreadSanitizer build.
"$here/scripts/deps.sh" dpkg-dev xz-utils

section() { echo "== $* ($(date +%T))"; }
# Runs a command with its output kept back unless it fails.
quiet() {
  local log
  log="$(mktemp)"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# ------------------------------------------------------------- address,undefined

section "AddressSanitizer + UndefinedBehaviorSanitizer"
# Warnings are not errors here: GCC 12 misreads some instrumented code
# (-Wfree-nonheap-object); the plain build keeps them as errors.
quiet cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRTALLY_WERROR=OFF \
  -DDIRTALLY_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=all"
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
tbb_package="$(dpkg-query -W -f='${source:Package}' libtbb-dev)"
tbb_version="$(dpkg-query -W -f='${source:Version}' libtbb-dev)"
if [ "$(cat "$tbb/install/version" 2>/dev/null)" != "$tbb_version" ]; then
  rm -rf "$tbb"
  mkdir -p "$tbb/apt/sources.list.d" "$tbb/apt/lists/partial" "$tbb/apt/cache/archives/partial" "$tbb/source"
  # A private apt state with source indices only, made from the machine's own
  # archive entries; the machine's apt configuration is left alone.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f"
    echo
  done >"$tbb/apt/sources.list.d/archive-src.sources"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$tbb/apt/sources.list.d/archive-src.list"
  fi
  apt_private=(-q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$tbb/apt/sources.list.d"
    -o Dir::State::Lists="$tbb/apt/lists" -o Dir::Cache="$tbb/apt/cache" -o APT::Sandbox::User=root)
  quiet apt-get "${apt_private[@]}" update
  (cd "$tbb/source" && quiet apt-get "${apt_private[@]}" source "$tbb_package=$tbb_version")
  tbb_source="$(find "$tbb/source" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  quiet cmake -S "$tbb_source" -B "$tbb/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$tbb/install" \
    -DTBB_SANITIZE=thread -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF \
    -DTBB_ENABLE_IPO=OFF -DTBB_DISABLE_HWLOC_AUTOMATIC_SEARCH=ON
  quiet cmake --build "$tbb/build" -j"$jobs"
  quiet cmake --install "$tbb/build"
  echo "$tbb_version" >"$tbb/install/version"
fi
tbb_config="$(dirname "$(find "$tbb/install" -name TBBConfig.cmake | head -n1)")"

quiet cmake -S "$here" -B "$here/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRTALLY_WERROR=OFF \
  -DDIRTALLY_SANITIZE=thread -DTBB_DIR="$tbb_config"
quiet cmake --build "$here/build-tsan" -j"$jobs" --target dirtally unit_tests e2e_tests
if ldd "$here/build-tsan/dirtally" | grep -q "libtbb.so.* => /usr/"; then
  echo "build-tsan/dirtally links the system's uninstrumented libtbb" >&2
  exit 1
fi
(
  supp=""
  [ -f "$here/tests/tsan.supp" ] && supp=":suppressions=$here/tests/tsan.supp"
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1$supp"
  # The walk in both forms: in-process (unit) and through the binary (end-to-end).
  ctest --test-dir "$here/build-tsan" --output-on-failure -j"$jobs" --no-tests=error \
    -R '^(Walk|Fault)[./]|^(SimpleMatch|Gitignore|TreeCounts|ScanTree)\.'
)
section "sanitizers done"
