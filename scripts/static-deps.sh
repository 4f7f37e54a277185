#!/usr/bin/env bash
# Builds oneTBB as a static library from Debian's source package, at the
# version of the installed libtbb-dev, into build-deps/ (or the directory
# given), and prints that directory.
# A build already there at the same versions is reused.
#
# With it the program is linked as one static executable (oneTBB, libstdc++
# and glibc), which spares every run the dynamic loader: milliseconds on a
# virtual machine where page faults are costly.
#
#   build-deps/onetbb/install    headers, libtbb.a, TBBConfig.cmake, and the
#                                licence notices under share/doc
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
deps="${1:-$here/build-deps}"
jobs="$(nproc)"

"$here/scripts/deps.sh" dpkg-dev xz-utils >&2
# shellcheck source=scripts/common.sh
. "$here/scripts/common.sh"
mkdir -p "$deps"
deps="$(cd "$deps" && pwd)"

# Prints the unpacked source of PACKAGE, fetched afresh into DIR, unless DIR
# already holds a build of STAMP; then it prints nothing.
stale_source() {
  local dir=$1 package=$2 stamp=$3 label=$4
  [ "$(cat "$dir/install/version" 2>/dev/null)" = "$stamp" ] && return 0
  echo "building $label ${stamp%/*} from Debian's source (once)" >&2
  rm -rf "$dir"
  mkdir -p "$dir"
  quiet_output debian_source "$dir" "$package"
}

# Drops what only the build needed and records what was built.
finish_build() {
  rm -rf "$1/build" "$1/apt" "$1/source"
  echo "$2" >"$1/install/version"
}

tbb="$deps/onetbb"
# The stamp names the version and this recipe's revision.
tbb_version="$(debian_source_version libtbb-dev)/3"
tbb_source="$(stale_source "$tbb" libtbb-dev "$tbb_version" oneTBB)"
if [ -n "$tbb_source" ]; then
  # Without the hooks for Intel's profilers: in a static program they would
  # load a collector with dlopen, which static glibc cannot do safely.
  itt='target_compile_definitions(tbb PRIVATE __TBB_USE_ITT_NOTIFY)'
  grep -qF "$itt" "$tbb_source/src/tbb/CMakeLists.txt" || { echo "oneTBB: cannot turn its profiler hooks off" >&2; exit 1; }
  sed -i "s/$itt//" "$tbb_source/src/tbb/CMakeLists.txt"
  quiet cmake -S "$tbb_source" -B "$tbb/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$tbb/install" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF \
    -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF -DTBB_DISABLE_HWLOC_AUTOMATIC_SEARCH=ON
  quiet cmake --build "$tbb/build" -j"$jobs"
  quiet cmake --install "$tbb/build"
  # The library holds third-party code (ITT notifications) whose notice must
  # travel with it.
  install -D -m 644 "$tbb_source/LICENSE.txt" "$tbb/install/share/doc/oneTBB/LICENSE.txt"
  install -D -m 644 "$tbb_source/third-party-programs.txt" "$tbb/install/share/doc/oneTBB/third-party-programs.txt"
  finish_build "$tbb" "$tbb_version"
fi

echo "$deps"
