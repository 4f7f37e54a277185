#!/usr/bin/env bash
# Formats the manual page with groff and fails on any warning.
#
#   manpage.sh <page>
#
# Exits with 77 (skipped) when groff is not installed.
set -euo pipefail

page=$1
if ! command -v groff >/dev/null; then
    echo "groff is not installed; skipped"
    exit 77
fi

status=0
check() {
    local out
    out=$(groff -man -ww -z "$@" "$page" 2>&1) || { echo "groff $* failed" >&2; status=1; }
    if [[ -n $out ]]; then
        printf 'groff %s:\n%s\n' "$*" "$out" >&2
        status=1
    fi
}

# The default device (PostScript) needs the full groff package; the terminal
# devices, which man uses, come with groff-base.
if groff -Tps -z /dev/null 2>/dev/null; then
    check
fi
check -Tutf8
check -Tascii

# mandoc, where installed, is stricter about the macros.
if command -v mandoc >/dev/null; then
    out=$(mandoc -T lint -W warning "$page" 2>&1) || true
    if [[ -n $out ]]; then
        printf 'mandoc -T lint:\n%s\n' "$out" >&2
        status=1
    fi
fi

if command -v man >/dev/null; then
    rendered=$(MANWIDTH=80 man -l "$page" 2>&1) || { echo "man -l failed" >&2; status=1; }
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS PATTERNS OUTPUT "EXIT STATUS" EXAMPLES; do
        grep -q "^$section\$" <<<"$rendered" || { echo "man -l: no section $section" >&2; status=1; }
    done
fi

[[ $status -eq 0 ]] && echo "manual page formats without warnings"
exit $status
