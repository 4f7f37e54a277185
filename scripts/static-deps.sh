#!/usr/bin/env bash
# Builds oneTBB and libgit2 as static libraries from Debian's source
# packages, at the versions of the installed libtbb-dev and libgit2-dev, into
# build-deps/ (or the directory given), and prints that directory.
# A build already there at the same versions is reused.
#
# With it the program is linked as one static executable (oneTBB, libstdc++
# and glibc), which spares every run the dynamic loader: milliseconds on a
# virtual machine where page faults are costly.
#
#   build-deps/onetbb/install    headers, libtbb.a, TBBConfig.cmake, and the
#                                licence notices under share/doc
#   build-deps/libgit2/install   headers, libgit2.a and its licence under
#                                share/doc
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
tbb_version="$(debian_source_version libtbb-dev)/4"
tbb_source="$(stale_source "$tbb" libtbb-dev "$tbb_version" oneTBB)"
if [ -n "$tbb_source" ]; then
  # Without the hooks for Intel's profilers: in a static program they would
  # load a collector with dlopen, which static glibc cannot do safely.
  itt='target_compile_definitions(tbb PRIVATE __TBB_USE_ITT_NOTIFY)'
  grep -qF "$itt" "$tbb_source/src/tbb/CMakeLists.txt" || { echo "oneTBB: cannot turn its profiler hooks off" >&2; exit 1; }
  sed -i "s/$itt//" "$tbb_source/src/tbb/CMakeLists.txt"
  # A table of 2,048 wait slots (72 KB) is built when the program starts and
  # cleared when it ends, sized for machines with hundreds of threads: 17 of
  # the page faults of every run, for nothing on an empty directory. Waiters
  # that share a slot are told apart by their address, so 64 slots only
  # change how often an unrelated waiter is looked at.
  slots='num_address_waiters = 2 << 10;'
  grep -qF "$slots" "$tbb_source/src/tbb/address_waiter.cpp" || { echo "oneTBB: cannot size its wait table" >&2; exit 1; }
  sed -i "s/$slots/num_address_waiters = 64;/" "$tbb_source/src/tbb/address_waiter.cpp"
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

# Prints the unpacked source of the newest Debian revision of PACKAGE's
# installed upstream version that the archive serves, for when the archive
# no longer serves the installed revision's own source (a security update's
# sources may be missing from the mirror). Uses the private apt state that
# debian_source left in DIR/apt.
same_upstream_source() {
  local dir=$1 package=$2 source_package installed v best=""
  source_package="$(dpkg-query -W -f='${source:Package}' "$package")"
  installed="$(debian_source_version "$package")"
  local apt_private=(-q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/apt/sources.list.d"
    -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" -o APT::Sandbox::User=root)
  for v in $(apt-cache "${apt_private[@]}" showsrc "$source_package" | sed -n 's/^Version: //p'); do
    if [ "$v" = "$installed" ] || [ "${v%-*}" != "${installed%-*}" ]; then continue; fi
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done
  [ -n "$best" ] || return 1
  rm -rf "$dir/source"
  mkdir -p "$dir/source"
  (cd "$dir/source" && apt-get "${apt_private[@]}" source "$source_package=$best" >&2) || return 1
  echo "$best" >"$dir/source-version"
  find "$dir/source" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# libgit2, for reading repositories: no network transport that needs a
# library (HTTPS, SSH, GSSAPI, NTLM), no command-line tool, no tests.
# Debian's source carries no bundled dependencies, so zlib and http-parser
# come from Debian's static libraries (zlib1g-dev, libhttp-parser-dev) when
# the program is linked, and regular expressions from glibc.
git2="$deps/libgit2"
git2_version="$(debian_source_version libgit2-dev)/2"
git2_log="$(mktemp)"
if ! git2_source="$(stale_source "$git2" libgit2-dev "$git2_version" libgit2 2>"$git2_log")"; then
  # apt's complaints only matter when no other revision builds either.
  git2_source="$(quiet_output same_upstream_source "$git2" libgit2-dev)" || { cat "$git2_log" >&2; rm -f "$git2_log"; exit 1; }
  echo "warning: the archive does not serve the source of libgit2 ${git2_version%/*}; building $(cat "$git2/source-version")" >&2
else
  cat "$git2_log" >&2
fi
rm -f "$git2_log"
if [ -n "$git2_source" ]; then
  quiet cmake -S "$git2_source" -B "$git2/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$git2/install" \
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DBUILD_CLI=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_FUZZERS=OFF \
    -DUSE_HTTPS=OFF -DUSE_SSH=OFF -DUSE_GSSAPI=OFF -DUSE_NTLMCLIENT=OFF \
    -DUSE_SHA1=CollisionDetection -DUSE_SHA256=Builtin -DREGEX_BACKEND=regcomp \
    -DUSE_HTTP_PARSER=system -DUSE_BUNDLED_ZLIB=OFF -DUSE_THREADS=ON \
    -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections"
  quiet cmake --build "$git2/build" -j"$jobs"
  quiet cmake --install "$git2/build"
  install -D -m 644 "$git2_source/COPYING" "$git2/install/share/doc/libgit2/COPYING"
  # The Debian revision the library was built from, when not the installed one.
  [ ! -f "$git2/source-version" ] || mv "$git2/source-version" "$git2/install/source-version"
  finish_build "$git2" "$git2_version"
fi

echo "$deps"
