# Writes the manual page with the version and the options filled in.
#
#   cmake -DPAGE=<dirtally.1.in> -DCLI_DOCS=<file> -DVERSION=<version>
#         -DOUTPUT=<file> -P bake_manpage.cmake
#
# CLI_DOCS sets the option list and the lists of options that the page
# names (see tools/gen_cli_docs.cpp); each @NAME@ of them must appear in the
# page exactly once.

foreach(var PAGE CLI_DOCS VERSION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "bake_manpage.cmake: ${var} is not set")
  endif()
endforeach()

include("${CLI_DOCS}")
set(PROJECT_VERSION "${VERSION}")

file(READ "${PAGE}" text)
foreach(part DIRTALLY_MAN_OPTIONS DIRTALLY_MAN_CASELESS DIRTALLY_MAN_REPEATABLE)
  string(FIND "${text}" "@${part}@" first)
  string(FIND "${text}" "@${part}@" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "bake_manpage.cmake: ${PAGE} must hold @${part}@ exactly once")
  endif()
endforeach()
string(CONFIGURE "${text}" text @ONLY)
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
