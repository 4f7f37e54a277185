#!/usr/bin/env bash
# Builds dirtally (installing missing build dependencies) and runs it with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" >&2
# oneTBB and simdjson are linked in statically when they can be built from
# Debian's sources (once, into build-deps/); otherwise Debian's shared ones.
static_deps="$("$here/scripts/static-deps.sh")" ||
  { echo "warning: static oneTBB and simdjson not built; using Debian's shared libraries" >&2; static_deps=""; }
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DDIRTALLY_STATIC_DEPS="$static_deps" >/dev/null
cmake --build "$here/build" --target dirtally -j"$(nproc)" >/dev/null
exec "$here/build/dirtally" "$@"
