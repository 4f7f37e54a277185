#!/usr/bin/env bash
# Checks the classifier's tokenizer against Linguist's own training: unpacks
# Linguist's samples (a tarball kept outside the project, by default in the
# shared data beside it) into a temporary folder, retrains the model from
# them with this program's tokenizer, and compares it with
# third_party/linguist/samples.json (the vocabulary and the inverse class
# frequencies exactly, every centroid weight within 1e-12).
# Run it after changing src/detect/tokens.l.
#
#   tools/check_classifier_training.sh [samples tarball] [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tarball="${1:-$here/../shared/data/linguist/samples-v9.4.0.tar.xz}"
build="${2:-$here/build}"
[ -f "$tarball" ] || { echo "no samples tarball at $tarball" >&2; exit 2; }
cmake --build "$build" --target check_classifier_training >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tar -xJf "$tarball" -C "$work"
samples="$work/samples"
[ -d "$samples" ] || samples="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
"$build/check_classifier_training" "$samples" "$here/third_party/linguist/samples.json"
