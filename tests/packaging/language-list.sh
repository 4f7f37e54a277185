#!/usr/bin/env bash
# Checks the list of --lang words generated from the language table.
#
#   language-list.sh <generated list> <languages.json>
set -euo pipefail

list=$1 json=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[[ -s $list ]] || fail "$list is missing or empty"

# One word a line, in byte order, without duplicates.
LC_ALL=C sort -c -u "$list" || fail "the list is not sorted or has duplicates"

# Words are lower case and can be typed as one --lang item.
if LC_ALL=C grep -n '[A-Z]' "$list"; then fail "capital letters in the list"; fi
if grep -n ',' "$list"; then fail "commas in the list"; fi
if grep -n -e '^[[:space:]]' -e '[[:space:]]$' -e '^$' "$list"; then fail "blank or padded words in the list"; fi

for word in all c c++ cpp objective-c objc rust rs python 'roff manpage' 'graphviz (dot)' "ren'py" 'plain text'; do
    grep -qxF -- "$word" "$list" || fail "'$word' is missing from the list"
done

n=$(wc -l <"$list")
(( n > 1000 )) || fail "only $n words in the list"

# With jq at hand, compare with an independent reading of the table: every
# name and alias in lower case, plus "all".
if command -v jq >/dev/null; then
    expected=$(jq -r 'to_entries[] | .key, (.value.aliases // [])[]' "$json" |
        LC_ALL=C tr 'A-Z' 'a-z' | grep -v ',' | { cat; echo all; } | LC_ALL=C sort -u)
    diff <(echo "$expected") "$list" >&2 || fail "the list differs from the table's names and aliases"
fi

echo "language list: $n words"
