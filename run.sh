#!/usr/bin/env bash
# Builds dirtally (installing missing build dependencies) and runs it with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" >&2
# oneTBB is linked in statically when it can be built from Debian's source
# (once, into build-deps/); otherwise Debian's shared library.
DIRTALLY_STATIC_DEPS="$("$here/scripts/static-deps.sh")" ||
  { echo "warning: static oneTBB not built; using Debian's shared library" >&2; DIRTALLY_STATIC_DEPS=""; }
export DIRTALLY_STATIC_DEPS
(cd "$here" && cmake --preset release >/dev/null)
cmake --build "$here/build" --target dirtally -j"$(nproc)" >/dev/null
exec "$here/build/dirtally" "$@"
