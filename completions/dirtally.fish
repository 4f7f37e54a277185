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

complete -c dirtally -s h -l help -d 'Print the help text and exit'
complete -c dirtally -s V -l version -d 'Print the version and exit'
complete -c dirtally -l lang -x -a '(__dirtally_complete_lang)' -d 'Languages by Linguist name or alias'
complete -c dirtally -l ext -x -d 'File extensions to count, comma-separated'
complete -c dirtally -l headers -x -a 'include\t"Add the header extensions" exclude\t"Remove the header extensions" only\t"Keep only the header extensions"' -d 'C and C++ header extensions'
complete -c dirtally -l count-mode -x -a 'direct\t"Files directly in each directory" tree\t"Files in each whole subtree"' -d 'Count shown for each directory'
complete -c dirtally -l max-depth -x -d 'Deepest level of the tree that is shown'
complete -c dirtally -l min-count -x -d 'Hide directories whose count is below this'
complete -c dirtally -l show-empty -d 'Also show directories without matching files'
complete -c dirtally -l follow-symlinks -d 'Follow symbolic links'
complete -c dirtally -l exclude -r -d 'Leave out entries whose relative path matches'
complete -c dirtally -l no-gitignore -d 'Do not read the root .gitignore'
complete -c dirtally -l hidden -d 'Include entries whose names begin with a dot'
complete -c dirtally -l lines -d 'Count the lines of every matching file'
complete -c dirtally -l format -x -a 'text\t"Text report" json\t"JSON document" html\t"HTML treemap page"' -d 'Report format'
complete -c dirtally -l json-pretty -d 'Indent the JSON report'
