#!/usr/bin/env bash
# Checks the shell completions against the program's own help text.
#
#   completions.sh <dirtally binary> <built completions dir> <source completions dir>
#
# Each completion script must offer exactly the options that --help lists,
# the documented values of the enumerated options, and the language words of
# the generated list for --lang. bash is always tried for real; zsh and fish
# are tried for real when installed, and are read as text otherwise. The
# scripts in the source tree are templates that the build fills in; they are
# only checked for their syntax.
set -euo pipefail

bin=$(realpath "$1") built=$(realpath "$2") sources=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Compares two newline-separated sets.
same_set() { # <what> <expected> <actual>
    local expected actual
    expected=$(LC_ALL=C sort -u <<<"$2")
    actual=$(LC_ALL=C sort -u <<<"$3")
    if [[ $expected != "$actual" ]]; then
        fail "$1:"$'\n'"$(diff <(echo "$expected") <(echo "$actual") | sed -n 's/^[<>]/  &/p')"
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/dirtally-completions.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/alpha" "$work/tree/beta"
touch "$work/tree/gamma.rs"

# --- What the help text promises --------------------------------------------

help=$("$bin" --help)
options=$(sed -n '/^Options:/,$p' <<<"$help" | grep -oE '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | sed 's/^[ ,]*//')
value_options=$(grep -oE -- '--?[A-Za-z][A-Za-z-]* <' <<<"$help" | sed 's/ <$//')
# "--headers <include|exclude|only>" gives "--headers include exclude only",
# and "--history <N|all>" gives "--history all".
enumerations=$(sed -n 's/^ *\(--[a-z-]*\) <\([A-Z][A-Z]*|\)\{0,1\}\([a-z][a-z-]*\(|[a-z][a-z-]*\)*\)>.*/\1 \3/p' <<<"$help" |
    tr '|' ' ')
flags=$(grep -vxF -f <(echo "$value_options") <<<"$options")
[[ $(wc -l <<<"$options") -ge 10 ]] || fail "could not read the options from --help"
[[ -n $enumerations ]] || fail "could not read the enumerated values from --help"

langlist=$built/languages.txt
nwords=$(wc -l <"$langlist")

# --- bash --------------------------------------------------------------------

# Runs the bash completion for the given words (the last is being completed)
# in the fixture tree and prints the replies, one per line.
bash_complete() { # <file> <words...>
    local file=$1
    shift
    (cd "$work/tree" && bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _dirtally
        ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}"
        true' _ "$file" dirtally "$@")
}

for file in "$sources/dirtally.bash" "$built/dirtally"; do
    [[ -f $file ]] || { fail "missing $file"; continue; }
    bash -n "$file" || fail "$file: syntax error"
done

file=$built/dirtally
same_set "bash: options offered for '-'" "$options" "$(bash_complete "$file" -)"
# The script's own table, read as text.
same_set "bash: option table" "$options" \
    "$(sed -n '/^_dirtally_options=(/,/^)/p' "$file" | grep -oE -- '--?[A-Za-z][A-Za-z-]*')"
# A value option takes the next word as its value, whatever it looks like; a
# flag is followed by the next option.
while read -r opt; do
    same_set "bash: after $opt, '-' is a value" "" "$(bash_complete "$file" "$opt" -)"
done <<<"$value_options"
while read -r opt; do
    same_set "bash: after $opt, '-' is an option" "$options" "$(bash_complete "$file" "$opt" -)"
done <<<"$flags"
while read -r opt values; do
    same_set "bash: values of $opt" "$(tr ' ' '\n' <<<"$values")" "$(bash_complete "$file" "$opt" '')"
done <<<"$enumerations"
same_set "bash: --format J" json "$(bash_complete "$file" --format J)"
same_set "bash: --format F" files "$(bash_complete "$file" --format F)"
same_set "bash: --detect L" linguist "$(bash_complete "$file" --detect L)"
same_set "bash: --history A" all "$(bash_complete "$file" --history A)"
same_set "bash: --history 1" "" "$(bash_complete "$file" --history 1)"
same_set "bash: --rev" "" "$(bash_complete "$file" --rev '')"
# The root directory, and a value that looks like an option.
same_set "bash: root directory" $'alpha\nbeta' "$(bash_complete "$file" '')"
same_set "bash: after --exclude --lang" $'alpha\nbeta' "$(bash_complete "$file" --exclude --lang '')"
same_set "bash: after --compare --git" $'alpha\nbeta' "$(bash_complete "$file" --compare --git '')"
same_set "bash: after a root directory" "$options" "$(bash_complete "$file" alpha '')"

file=$built/dirtally
got=$(bash_complete "$file" --lang '' | wc -l)
[[ $got == "$nwords" ]] || fail "bash: --lang offers $got words, the list has $nwords"
same_set "bash: --lang roff" $'roff\nroff\\ manpage' "$(bash_complete "$file" --lang roff)"
same_set "bash: --lang roff\\ m" 'roff\ manpage' "$(bash_complete "$file" --lang 'roff\ m')"
same_set "bash: --lang 'roff m" 'roff manpage' "$(bash_complete "$file" --lang "'roff m")"
same_set "bash: --lang rust,C+" $'rust,c++\nrust,c++-objdump' "$(bash_complete "$file" --lang rust,C+)"
same_set "bash: --lang graphviz" 'graphviz\ \(dot\)' "$(bash_complete "$file" --lang graphviz)"
same_set "bash: --lang ren\\'" "ren\\'py" "$(bash_complete "$file" --lang "ren\\'")"

# --- fish --------------------------------------------------------------------

file=$built/dirtally.fish
if [[ -f $file ]]; then
    same_set "fish: options declared" "$options" \
        "$(grep -E '^complete -c dirtally' "$file" | grep -oE -- ' -[sl] [A-Za-z][A-Za-z-]*' |
            sed -e 's/^ -s /-/' -e 's/^ -l /--/')"
else
    fail "missing $file"
fi

if command -v fish >/dev/null; then
    fish_complete() { # <file> <command line>
        (cd "$work/tree" && HOME=$work fish --no-config -c 'source $argv[1]; complete -C"$argv[2]"' "$1" "$2" | cut -f1)
    }
    file=$built/dirtally.fish
    fish --no-config -n "$file" || fail "$file: syntax error"
    fish --no-config -n "$sources/dirtally.fish" || fail "$sources/dirtally.fish: syntax error"
    same_set "fish: options offered for '-'" "$options" "$(fish_complete "$file" 'dirtally -')"
    while read -r opt values; do
        same_set "fish: values of $opt" "$(tr ' ' '\n' <<<"$values")" "$(fish_complete "$file" "dirtally $opt ")"
    done <<<"$enumerations"
    got=$(fish_complete "$file" 'dirtally --lang ' | wc -l)
    [[ $got == "$nwords" ]] || fail "fish: --lang offers $got words, the list has $nwords"
    same_set "fish: --lang roff" $'roff\nroff manpage' "$(fish_complete "$file" 'dirtally --lang roff')"
    [[ $(fish_complete "$file" 'dirtally --lang rust,c+') == *"rust,c++"* ]] || fail "fish: --lang rust,c+ does not offer rust,c++"
    [[ $(fish_complete "$file" 'dirtally --lang roff\ manpage,c+') == *"roff manpage,c++"* ]] ||
        fail "fish: --lang roff\\ manpage,c+ does not offer 'roff manpage,c++'"
    same_set "fish: --history A" all "$(fish_complete "$file" 'dirtally --history A')"
    same_set "fish: --rev" "" "$(fish_complete "$file" 'dirtally --rev ')"
    same_set "fish: root directory" $'alpha/\nbeta/' "$(fish_complete "$file" 'dirtally ')"
else
    echo "fish is not installed; its completion was read as text only"
fi

# --- zsh ---------------------------------------------------------------------

file=$built/_dirtally
if [[ -f $file ]]; then
    # The specifications for _arguments: '(- 1 *)--help[...]', '*--lang[...]:...'.
    same_set "zsh: options declared" "$options" \
        "$(sed -n '/^local -a _dirtally_option_specs=(/,/^)/p' "$file" | grep "^ *'" |
            sed 's/\[[^]]*\].*//' | grep -oE -- '--?[A-Za-z][A-Za-z-]*')"
else
    fail "missing $file"
fi

if command -v zsh >/dev/null && zsh -f -c 'zmodload zsh/zpty' 2>/dev/null; then
    zsh_complete() { # <command line>
        (cd "$work/tree" && TMPDIR=$work ZSH_COMPLETE_DUMP=$work/zcompdump \
            timeout 60 zsh -f "$here/zsh-complete.zsh" "$built" "$1" | LC_ALL=C sort -u)
    }
    zsh -n "$built/_dirtally" || fail "$built/_dirtally: syntax error"
    zsh -n "$sources/_dirtally" || fail "$sources/_dirtally: syntax error"
    same_set "zsh: options offered for '-'" "$options" "$(zsh_complete 'dirtally -')"
    while read -r opt values; do
        same_set "zsh: values of $opt" "$(tr ' ' '\n' <<<"$values")" "$(zsh_complete "dirtally $opt ")"
    done <<<"$enumerations"
    same_set "zsh: --lang roff" $'roff\nroff\\ manpage' "$(zsh_complete 'dirtally --lang roff')"
    same_set "zsh: --lang rust,C+" $'c++\nc++-objdump' "$(zsh_complete 'dirtally --lang rust,C+')"
    same_set "zsh: --history A" all "$(zsh_complete 'dirtally --history A')"
    # Options that cannot go together are not offered together.
    same_set "zsh: --git --no-" "" "$(zsh_complete 'dirtally --git --no-')"
    same_set "zsh: --compare v1 --hi" --hidden "$(zsh_complete 'dirtally --compare v1 --hi')"
    same_set "zsh: root directory" $'alpha\nbeta' "$(zsh_complete 'dirtally ')"
else
    echo "zsh (with zsh/zpty) is not installed; its completion was read as text only"
fi

if ((failures)); then
    echo "$failures completion check(s) failed" >&2
    exit 1
fi
echo "completions: ok"
