# fish completion for dirtally
#
# Installed as share/fish/vendor_completions.d/dirtally.fish, where fish
# loads it on first use.

# Words that --lang accepts: Linguist language names and aliases in lower
# case, and "all". The build replaces the next line with the full list.
set -g __dirtally_languages all

# Completes the last item of a comma-separated --lang value.
function __dirtally_complete_lang
    set -l token (commandline -ct | string unescape)
    set -l head (string match -r -- '^.*,' $token)
    printf '%s\n' "$head"$__dirtally_languages
end

# Only the root directory is a positional argument.
complete -c dirtally -f
complete -c dirtally -a '(__fish_complete_directories (commandline -ct) "root directory")'

# The options. The build replaces the next line with the program's options.
# (options)
