#!/usr/bin/env bash
# Checks the project's own sources: C++ formatting (clang-format, with
# .clang-format) and shell scripts (shellcheck, warnings and errors).
# Third-party files are left alone. Exits non-zero on any finding.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
"$here/scripts/deps.sh" clang-format shellcheck git

mapfile -t cpp < <(git ls-files '*.cpp' '*.h' '*.c' | grep -v '^third_party/')
mapfile -t sh < <(git ls-files '*.sh' .ci/run)
status=0
clang-format --dry-run --Werror "${cpp[@]}" || status=1
shellcheck -S warning "${sh[@]}" || status=1
if [ "$status" -eq 0 ]; then
  echo "lint: ${#cpp[@]} C++ files formatted, ${#sh[@]} scripts clean"
fi
exit "$status"
