# Writes the shell completion files with the list of --lang words filled in.
#
#   cmake -DLANGUAGE_LIST=<file> -DSOURCE_DIR=<dir> -DOUTPUT_DIR=<dir>
#         -P bake_completions.cmake
#
# LANGUAGE_LIST holds one word per line (see tools/gen_language_tables.cpp). Each source
# file carries a one-line placeholder assignment of the list, which is
# replaced by the whole list, quoted for the shell in question. Everything
# else in the files is copied unchanged.

foreach(var LANGUAGE_LIST SOURCE_DIR OUTPUT_DIR)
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

function(bake source output placeholder replacement)
  file(READ "${SOURCE_DIR}/${source}" text)
  string(LENGTH "${placeholder}" plen)
  string(FIND "${text}" "${placeholder}" first)
  string(FIND "${text}" "${placeholder}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "bake_completions.cmake: ${source} must hold the line \"${placeholder}\" exactly once")
  endif()
  string(REPLACE "${placeholder}" "${replacement}" text "${text}")
  file(WRITE "${OUTPUT_DIR}/${output}.tmp" "${text}")
  file(RENAME "${OUTPUT_DIR}/${output}.tmp" "${OUTPUT_DIR}/${output}")
endfunction()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
bake(dirtally.bash dirtally
  "\n_dirtally_languages=(all)\n" "\n_dirtally_languages=(${sh_list})\n")
bake(_dirtally _dirtally
  "\nlocal -a _dirtally_languages=(all)\n" "\nlocal -a _dirtally_languages=(${sh_list})\n")
bake(dirtally.fish dirtally.fish
  "\nset -g __dirtally_languages all\n" "\nset -g __dirtally_languages${fish_list}\n")
