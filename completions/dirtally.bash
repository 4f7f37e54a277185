# bash completion for dirtally                              -*- shell-script -*-
#
# Installed as share/bash-completion/completions/dirtally, where
# bash-completion loads it on first use; it also works when sourced directly.

# Words that --lang accepts: Linguist language names and aliases in lower
# case, and "all". The build replaces the next line with the full list.
_dirtally_languages=(all)

# Every option. The build replaces the next line with the program's options.
_dirtally_options=()

# How the value of an option that takes one is completed: sets _dirtally_kind
# to "languages", "paths", "words" (those in _dirtally_words) or "free"; fails
# for any other word. The build replaces the next line with the program's
# options.
_dirtally_value_of() { return 1; }

# Removes the shell quoting from a word as typed: backslash escapes, or an
# opening single or double quote (readline then completes inside the quotes).
_dirtally_dequote()
{
    local word=$1 out= c i
    case $word in
        \'*)
            out=${word#\'}
            out=${out%\'}
            ;;
        \"*)
            word=${word#\"}
            word=${word%\"}
            for ((i = 0; i < ${#word}; i++)); do
                c=${word:i:1}
                if [[ $c == \\ && ${word:i+1:1} == [\"\\\$\`] ]]; then
                    ((i++))
                    c=${word:i:1}
                fi
                out+=$c
            done
            ;;
        *)
            for ((i = 0; i < ${#word}; i++)); do
                c=${word:i:1}
                if [[ $c == \\ ]]; then
                    ((i++))
                    c=${word:i:1}
                fi
                out+=$c
            done
            ;;
    esac
    printf '%s' "$out"
}

# Quotes a comma-separated list for the shell, one item at a time, so that
# the commas themselves stay unescaped.
_dirtally_quote_items()
{
    local rest=$1 item out=
    while [[ $rest == *,* ]]; do
        item=${rest%%,*}
        rest=${rest#*,}
        [[ -n $item ]] && printf -v item '%q' "$item"
        out+=$item,
    done
    [[ -n $rest ]] && printf -v rest '%q' "$rest"
    printf '%s' "$out$rest"
}

# Completes the last item of a comma-separated --lang value. Language names
# are matched without regard to case, as the program does. Inside an opening
# quote readline completes the unquoted text itself.
_dirtally_complete_lang()
{
    local cur=$1 word head tail name quoted=
    [[ $cur == [\'\"]* ]] && quoted=1
    word=$(_dirtally_dequote "$cur")
    tail=${word##*,}
    head=${word:0:${#word}-${#tail}}
    tail=${tail,,}
    [[ -z $quoted ]] && head=$(_dirtally_quote_items "$head")
    COMPREPLY=()
    for name in "${_dirtally_languages[@]}"; do
        [[ $name == "$tail"* ]] || continue
        [[ -z $quoted ]] && printf -v name '%q' "$name"
        COMPREPLY+=("$head$name")
    done
}

_dirtally()
{
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    COMPREPLY=()

    # Every value option takes the next argument as its value, whatever it
    # looks like, and there is at most one root directory.
    local i value_of= have_path= _dirtally_kind _dirtally_words
    for ((i = 1; i < cword; i++)); do
        if [[ -n $value_of ]]; then
            value_of=
        elif _dirtally_value_of "${words[i]}"; then
            value_of=${words[i]}
        elif [[ ${words[i]} != -* ]]; then
            have_path=1
        fi
    done

    if [[ -n $value_of ]]; then
        _dirtally_value_of "$value_of"
        case $_dirtally_kind in
            languages)
                _dirtally_complete_lang "$cur"
                ;;
            words)
                # The program takes these words in any letter case.
                mapfile -t COMPREPLY < <(compgen -W "${_dirtally_words[*]}" -- "${cur,,}")
                ;;
            paths)
                # A pattern is tested against paths relative to the root, so
                # offering names from here is a reasonable start.
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                ;;
        esac
        return
    fi

    if [[ $cur == -* || ( -n $have_path && -z $cur ) ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${_dirtally_options[*]}" -- "$cur")
    elif [[ -z $have_path ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    fi
}

complete -F _dirtally dirtally

# ex: filetype=sh
