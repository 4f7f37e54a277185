#!/usr/bin/env bash
# Builds the Debian package into a temporary directory and inspects it.
#
#   deb.sh <cpack> <build dir> <version>
#
# Exits with 77 (skipped) when the dpkg tools are not available.
set -euo pipefail

cpack=$1 build=$2 version=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg >/dev/null; then
    echo "dpkg-deb is not available; skipped"
    exit 77
fi

out=$(mktemp -d "${TMPDIR:-/tmp}/dirtally-deb.XXXXXX")
trap 'rm -rf "$out"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; fail "cpack failed"; }

arch=$(dpkg --print-architecture)
deb=$out/dirtally_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $(basename "$deb") among: $(cd "$out" && ls ./*.deb 2>/dev/null)"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == dirtally ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
# The packages of the shared libraries the program loads, and only those.
wanted=()
dpkg-deb -x "$deb" "$out/root"
needed=$(readelf -d "$out/root/usr/bin/dirtally")
for pair in libc.so:libc6 libtbb.so:libtbb12 libstdc++.so:libstdc++6; do
    if grep -q "(NEEDED).*\[${pair%%:*}" <<<"$needed"; then wanted+=("${pair#*:}"); fi
done
has() { [[ ", $depends," == *", $1 "* || ", $depends," == *", $1,"* ]]; }
for lib in "${wanted[@]}"; do has "$lib" || fail "Depends lacks $lib: $depends"; done
for lib in libc6 libtbb12 libsimdjson14 libstdc++6; do
    if has "$lib" && [[ " ${wanted[*]} " != *" $lib "* ]]; then fail "Depends names $lib, which the program does not load: $depends"; fi
done

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in \
    ./usr/bin/dirtally \
    ./usr/share/man/man1/dirtally.1 \
    ./usr/share/bash-completion/completions/dirtally \
    ./usr/share/zsh/vendor-completions/_dirtally \
    ./usr/share/fish/vendor_completions.d/dirtally.fish \
    ./usr/share/doc/dirtally/LICENSE \
    ./usr/share/doc/dirtally/NOTICE.md; do
    grep -qxF -- "$f" <<<"$contents" || fail "the package lacks $f"
done
# A library linked into the program ships its licence with it.
if ! grep -q "(NEEDED).*\[libtbb.so" <<<"$needed"; then
    grep -qxF -- "./usr/share/doc/dirtally/oneTBB-LICENSE.txt" <<<"$contents" ||
        fail "the package lacks the licence oneTBB-LICENSE.txt"
fi

# The packaged program runs (its libraries are those of this system).
[[ $("$out/root/usr/bin/dirtally" --version) == "dirtally $version" ]] || fail "the packaged binary does not report $version"

echo "$(basename "$deb"): Depends: $depends"
