# Writes the shell completion files with the options and the list of --lang
# words filled in.
#
#   cmake -DLANGUAGE_LIST=<file> -DCLI_DOCS=<file> -DSOURCE_DIR=<dir>
#         -DOUTPUT_DIR=<dir> -P bake_completions.cmake
#
# LANGUAGE_LIST holds one word per line (see tools/gen_language_tables.cpp);
# CLI_DOCS sets the options' part of each script (see tools/gen_cli_docs.cpp).
# Each source file carries one-line placeholders: an assignment of the list,
# which is replaced by the whole list, quoted for the shell in question, and
# the lines the options' parts replace. Everything else in the files is
# copied unchanged.

foreach(var LANGUAGE_LIST CLI_DOCS SOURCE_DIR OUTPUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "bake_completions.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${LANGUAGE_LIST}" words)
string(REGEX REPLACE "\n+$" "" words "${words}")
if(words STREQUAL "")
  message(FATAL_ERROR "bake_completions.cmake: ${LANGUAGE_LIST} is empty")
endif()

# bash and zsh: one single-quoted word per line; a quote inside a word
# becomes '\''.
string(REPLACE "'" "'\\''" sh_words "${words}")
string(REPLACE "\n" "'\n    '" sh_words "${sh_words}")
set(sh_list "\n    '${sh_words}'\n")

# fish: single-quoted words, continued with a backslash; inside the quotes
# a backslash and a quote are escaped with a backslash.
string(REPLACE "\\" "\\\\" fish_words "${words}")
string(REPLACE "'" "\\'" fish_words "${fish_words}")
string(REPLACE "\n" "' \\\n    '" fish_words "${fish_words}")
set(fish_list " \\\n    '${fish_words}'")

include("${CLI_DOCS}")

# Replaces the one line <placeholder> of the text in the variable <var>
# with <replacement>.
function(replace_line var placeholder replacement)
  set(text "${${var}}")
  string(FIND "${text}" "\n${placeholder}\n" first)
  string(FIND "${text}" "\n${placeholder}\n" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "bake_completions.cmake: ${source} must hold the line \"${placeholder}\" exactly once")
  endif()
  string(REPLACE "\n${placeholder}\n" "\n${replacement}\n" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

function(write_baked output text)
  file(WRITE "${OUTPUT_DIR}/${output}.tmp" "${text}")
  file(RENAME "${OUTPUT_DIR}/${output}.tmp" "${OUTPUT_DIR}/${output}")
endfunction()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")

set(source dirtally.bash)
file(READ "${SOURCE_DIR}/${source}" text)
replace_line(text "_dirtally_languages=(all)" "_dirtally_languages=(${sh_list})")
replace_line(text "_dirtally_options=()" "${DIRTALLY_BASH_OPTIONS}")
replace_line(text "_dirtally_value_of() { return 1; }" "${DIRTALLY_BASH_VALUE_OF}")
write_baked(dirtally "${text}")

set(source _dirtally)
file(READ "${SOURCE_DIR}/${source}" text)
replace_line(text "local -a _dirtally_languages=(all)" "local -a _dirtally_languages=(${sh_list})")
replace_line(text "local -a _dirtally_option_specs=()" "${DIRTALLY_ZSH_OPTIONS}")
write_baked(_dirtally "${text}")

set(source dirtally.fish)
file(READ "${SOURCE_DIR}/${source}" text)
replace_line(text "set -g __dirtally_languages all" "set -g __dirtally_languages${fish_list}")
replace_line(text "# (options)" "${DIRTALLY_FISH_OPTIONS}")
write_baked(dirtally.fish "${text}")
