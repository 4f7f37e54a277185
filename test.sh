#!/usr/bin/env bash
# Builds dirtally and every test (installing missing build dependencies),
# then runs the whole suite; exits non-zero on any failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" jq groff-base
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DDIRTALLY_WERROR=ON
cmake --build "$here/build" -j"$(nproc)"
ctest --test-dir "$here/build" --output-on-failure -j"$(nproc)"
