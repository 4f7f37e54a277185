#!/usr/bin/env bash
# Builds dirtally and every test (installing missing build dependencies),
# then runs the whole suite; exits non-zero on any failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# The browser tests drive a headless Chromium from node.
"$here/scripts/deps.sh" jq groff-base nodejs chromium chromium-driver
# oneTBB is linked in statically when it can be built from Debian's source
# (once, into build-deps/); otherwise Debian's shared library.
DIRTALLY_STATIC_DEPS="$("$here/scripts/static-deps.sh")" ||
  { echo "warning: static oneTBB not built; using Debian's shared library" >&2; DIRTALLY_STATIC_DEPS=""; }
export DIRTALLY_STATIC_DEPS
(cd "$here" && cmake --preset release)
cmake --build "$here/build" -j"$(nproc)"
ctest --test-dir "$here/build" --output-on-failure -j"$(nproc)"
