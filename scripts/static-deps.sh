#!/usr/bin/env bash
# Builds oneTBB and simdjson as static libraries from Debian's source
# packages, at the versions of the installed libtbb-dev and libsimdjson-dev,
# into build-deps/ (or the directory given), and prints that directory.
# A build already there at the same versions is reused.
#
# Linked into the program together with libstdc++, they spare every run the
# loading of three shared libraries: on a virtual machine where page faults
# are costly that is about 2.5 ms, a third of a run on a small tree.
#
#   build-deps/onetbb/install    headers, libtbb.a, TBBConfig.cmake
#   build-deps/simdjson/install  simdjson.h, libsimdjson.a
# Each holds its licence notices under share/doc.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
deps="${1:-$here/build-deps}"
jobs="$(nproc)"

"$here/scripts/deps.sh" dpkg-dev xz-utils >&2
# shellcheck source=scripts/common.sh
. "$here/scripts/common.sh"
mkdir -p "$deps"
deps="$(cd "$deps" && pwd)"

tbb="$deps/onetbb"
# The stamp names the version and this recipe's revision.
tbb_version="$(debian_source_version libtbb-dev)/2"
if [ "$(cat "$tbb/install/version" 2>/dev/null)" != "$tbb_version" ]; then
  echo "building oneTBB ${tbb_version%/*} from Debian's source (once)" >&2
  rm -rf "$tbb"
  mkdir -p "$tbb"
  tbb_source="$(quiet_output debian_source "$tbb" libtbb-dev)"
  quiet cmake -S "$tbb_source" -B "$tbb/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$tbb/install" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF \
    -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF -DTBB_DISABLE_HWLOC_AUTOMATIC_SEARCH=ON
  quiet cmake --build "$tbb/build" -j"$jobs"
  quiet cmake --install "$tbb/build"
  # The library holds third-party code (ITT notifications) whose notice must
  # travel with it.
  install -D -m 644 "$tbb_source/LICENSE.txt" "$tbb/install/share/doc/oneTBB/LICENSE.txt"
  install -D -m 644 "$tbb_source/third-party-programs.txt" "$tbb/install/share/doc/oneTBB/third-party-programs.txt"
  rm -rf "$tbb/build" "$tbb/apt" "$tbb/source"
  echo "$tbb_version" >"$tbb/install/version"
fi

simdjson="$deps/simdjson"
simdjson_version="$(debian_source_version libsimdjson-dev)"
if [ "$(cat "$simdjson/install/version" 2>/dev/null)" != "$simdjson_version" ]; then
  echo "building simdjson $simdjson_version from Debian's source (once)" >&2
  rm -rf "$simdjson"
  mkdir -p "$simdjson"
  simdjson_source="$(quiet_output debian_source "$simdjson" libsimdjson-dev)"
  mkdir -p "$simdjson/install/include" "$simdjson/install/lib" "$simdjson/build"
  # The amalgamated source is the whole library in one file; the definition
  # matches that of Debian's build.
  quiet g++ -std=c++17 -O3 -DNDEBUG -fPIC -DSIMDJSON_THREADS_ENABLED=1 \
    -c "$simdjson_source/singleheader/simdjson.cpp" -I "$simdjson_source/singleheader" -o "$simdjson/build/simdjson.o"
  quiet ar rcs "$simdjson/install/lib/libsimdjson.a" "$simdjson/build/simdjson.o"
  install -m 644 "$simdjson_source/singleheader/simdjson.h" "$simdjson/install/include/simdjson.h"
  install -D -m 644 "$simdjson_source/LICENSE" "$simdjson/install/share/doc/simdjson/LICENSE"
  rm -rf "$simdjson/build" "$simdjson/apt" "$simdjson/source"
  echo "$simdjson_version" >"$simdjson/install/version"
fi

echo "$deps"
