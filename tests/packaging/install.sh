#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what arrived there.
#
#   install.sh <cmake> <build dir> <version> <bindir> <mandir> <datadir>
#              <docdir> <language list> [<licence of a linked library>...]
#
# The directories are relative to the prefix, as GNUInstallDirs gives them.
set -euo pipefail

cmake=$1 build=$2 version=$3 bindir=$4 mandir=$5 datadir=$6 docdir=$7 langlist=$8
shift 8
linked_licenses=("$@")

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/dirtally-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir "$prefix" "$work/home"

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# Every installed file, and nothing else.
expected=(
    "$bindir/dirtally"
    "$mandir/man1/dirtally.1"
    "$datadir/bash-completion/completions/dirtally"
    "$datadir/zsh/vendor-completions/_dirtally"
    "$datadir/fish/vendor_completions.d/dirtally.fish"
    "$docdir/LICENSE"
    "$docdir/NOTICE.md"
)
for f in "${linked_licenses[@]}"; do expected+=("$docdir/$f"); done
for f in "${expected[@]}"; do
    [[ -f $prefix/$f ]] || fail "not installed: $f"
done
[[ -x $prefix/$bindir/dirtally ]] || fail "$bindir/dirtally is not executable"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[[ $actual == "$wanted" ]] || fail "installed files differ:"$'\n'"$(diff <(echo "$wanted") <(echo "$actual"))"

# The installed program runs.
bin=$prefix/$bindir/dirtally
"$bin" --version >"$work/version.out" 2>"$work/version.err" || fail "--version exited with $?"
printf 'dirtally %s\n' "$version" | cmp -s - "$work/version.out" ||
    fail "--version printed '$(cat "$work/version.out")'"
[[ ! -s $work/version.err ]] || fail "--version wrote to standard error"
"$bin" -V | cmp -s - "$work/version.out" || fail "-V differs from --version"

help=$("$bin" --help) || fail "--help exited with $?"
[[ $help == "dirtally [PATH] [OPTIONS]"* ]] || fail "--help does not start with the usage line"
for opt in --lang --format --version; do
    [[ $help == *"$opt"* ]] || fail "--help does not mention $opt"
done

# The installed completions carry the whole language list.
words=$(wc -l <"$langlist")
n=$(bash -c 'source "$1"; echo "${#_dirtally_languages[@]}"' _ \
    "$prefix/$datadir/bash-completion/completions/dirtally")
[[ $n == "$words" ]] || fail "installed bash completion holds $n language words, expected $words"
reply=$(bash -c 'source "$1"; COMP_WORDS=(dirtally --lang "roff\\ m"); COMP_CWORD=2; _dirtally; echo "${COMPREPLY[*]}"' _ \
    "$prefix/$datadir/bash-completion/completions/dirtally")
[[ $reply == 'roff\ manpage' ]] || fail "installed bash completion offers '$reply' for --lang roff\\ m"

# Each shell finds the completion where it was installed.
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
    loaded=$(XDG_DATA_DIRS=$prefix/$datadir bash -c '
        . /usr/share/bash-completion/bash_completion
        __load_completion dirtally && complete -p dirtally' 2>/dev/null) || true
    [[ $loaded == *"-F _dirtally dirtally"* ]] || fail "bash-completion does not load the installed completion"
fi
if command -v zsh >/dev/null; then
    found=$(zsh -f -c '
        fpath=("$1" $fpath)
        autoload -Uz compinit && compinit -u -D
        print -r -- $_comps[dirtally]' _ "$prefix/$datadir/zsh/vendor-completions")
    [[ $found == _dirtally ]] || fail "zsh does not pick up the installed _dirtally"
fi
if command -v fish >/dev/null; then
    # fish loads the completions of commands that it finds in $PATH.
    offered=$(PATH=$prefix/$bindir:$PATH XDG_DATA_DIRS=$prefix/$datadir HOME=$work/home \
        XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home fish -c \
        'complete -C"dirtally --lang roff"' | cut -f1)
    [[ $offered == *"roff manpage"* ]] || fail "fish does not pick up the installed dirtally.fish"
fi

# The installed manual page is found and formatted by man.
if command -v man >/dev/null; then
    page=$(MANPATH=$prefix/$mandir MANWIDTH=80 man dirtally 2>/dev/null) || fail "man dirtally failed"
    [[ $page == *"EXIT STATUS"* ]] || fail "man dirtally does not show the manual page"
fi

echo "installation into a temporary prefix: ok"
