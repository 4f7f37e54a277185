#!/usr/bin/env bash
# Builds dirtally (installing missing build dependencies) and runs it with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" >&2
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" --target dirtally -j"$(nproc)" >/dev/null
exec "$here/build/dirtally" "$@"
