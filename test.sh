#!/usr/bin/env bash
# Builds dirtally and every test (installing missing build dependencies),
# then runs the whole suite; exits non-zero on any failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" jq groff-base
# oneTBB and simdjson are linked in statically when they can be built from
# Debian's sources (once, into build-deps/); otherwise Debian's shared ones.
static_deps="$("$here/scripts/static-deps.sh")" ||
  { echo "warning: static oneTBB and simdjson not built; using Debian's shared libraries" >&2; static_deps=""; }
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DDIRTALLY_WERROR=ON -DDIRTALLY_STATIC_DEPS="$static_deps"
cmake --build "$here/build" -j"$(nproc)"
ctest --test-dir "$here/build" --output-on-failure -j"$(nproc)"
