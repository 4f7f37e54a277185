#!/usr/bin/env zsh
# Prints the matches that zsh's completion system offers for a command line.
#
#   zsh-complete.zsh <directory holding _dirtally> <command line>
#
# Runs an interactive zsh on a pseudo-terminal, loads the completion system
# with the given directory first in $fpath, types the command line followed
# by a Tab and prints every match that a completion function adds, one per
# line, as zsh quotes them for insertion.
#
# Setting up the completion system is slow the first time; several runs can
# share its cache by naming a file in $ZSH_COMPLETE_DUMP.

emulate -L zsh
zmodload zsh/zpty || { print -u2 "zsh/zpty is not available"; exit 2 }

local compdir=${1:A} cmdline=$2
local setup=${TMPDIR:-/tmp}/zsh-complete.$$.zsh
local dump=$ZSH_COMPLETE_DUMP
if [[ -z $dump ]]; then
  dump=${TMPDIR:-/tmp}/zsh-complete.$$.zcompdump
  trap 'rm -f $setup $dump' EXIT
else
  trap 'rm -f $setup' EXIT
fi

cat >$setup <<EOF
PS1= PROMPT= RPROMPT=
unsetopt zle_bracketed_paste 2>/dev/null
fpath=(${(q)compdir} \$fpath)
autoload -Uz compinit && compinit -u -d ${(q)dump}
bindkey '^I' complete-word
zstyle ':completion:*' insert-tab false
# A line made of a marker before and after the matches; then the shell ends.
marker() { print -r -- '<<matches>>' }
compprefuncs=(marker)
comppostfuncs=(marker exit)
compadd() {
  # Calls that only ask for the matches are left alone.
  if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "\$@"
    return
  fi
  local -a __hits
  builtin compadd -A __hits "\$@"
  (( \$#__hits )) && print -rl -- \$__hits
  builtin compadd "\$@"
}
print -r -- '<<ready>>'
EOF

zpty z zsh -f -i || exit 2
zpty -w z "source ${(q)setup}"
local line
while zpty -r z line; do
  [[ $line == *'<<ready>>'* && $line != *source* ]] && break
done

zpty -w -n z "$cmdline"$'\t'
local -i inside=0
while zpty -r z line; do
  line=${line%$'\r'}
  line=${line%$'\n'}
  line=${line%$'\r'}
  if [[ $line == *'<<matches>>'* ]]; then
    (( inside++ )) && break
    continue
  fi
  (( inside )) && print -r -- $line
done
zpty -d z
