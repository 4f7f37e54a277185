# Writes an HTML page as a C++ header: the pages' common template with the
# page's body, style sheet, d3 modules and script filled in, cut where the
# report's data goes.
#
#   cmake -DPAGE_DIR=<dir> -DD3_JS=<file>[;<file>...] -DOUTPUT=<file> -P embed_page.cmake
#
# What the pages share is in src/render/pages: page.html, the template, whose
# markers @TITLE@, @STYLE_HASH@, @SCRIPT_HASHES@, @CSS@, @BODY@, @DATA@, @D3@
# and @JS@ each occur once, in that order; base.css, which comes before the
# page's style sheet; and helpers.js, which takes the place of the line that
# holds @HELPERS@ in the page's script. PAGE_DIR holds the page's body,
# style sheet and script: by default body.html, map.css and map.js (the map),
# else as BODY, STYLE and SCRIPT say; TITLE is the page's title. D3_JS lists
# the d3 modules' browser builds, which go into one script element in that
# order. The header defines <NAME>_HEAD and <NAME>_TAIL (NAME defaults to
# HTML_PAGE), the text before and after @DATA@, as std::string_view
# constants. The page's Content-Security-Policy admits exactly the inline
# style sheet and scripts, by their SHA-256 hashes.

cmake_minimum_required(VERSION 3.25)

foreach(var PAGE_DIR D3_JS OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_page.cmake: ${var} is not set")
  endif()
endforeach()

set(defaults BODY body.html STYLE map.css SCRIPT map.js TITLE dirtally NAME HTML_PAGE SOURCE src/render/map)
while(defaults)
  list(POP_FRONT defaults var value)
  if(NOT DEFINED ${var})
    set(${var} "${value}")
  endif()
endwhile()

# Each module comes from its Debian package, node-<module>.
foreach(file IN LISTS D3_JS)
  if(NOT EXISTS "${file}")
    get_filename_component(module "${file}" NAME)
    string(REGEX REPLACE "(\\.min)?\\.js$" "" module "${module}")
    message(FATAL_ERROR "embed_page.cmake: ${module} is missing: ${file} does not exist. "
      "Install Debian's node-${module} (scripts/deps.sh does) or point the build at its browser build.")
  endif()
endforeach()

function(read_part file out_var)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "embed_page.cmake: ${file} does not exist")
  endif()
  file(READ "${file}" text)
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Text that would end its <style> or <script> element early, or switch the
# HTML parser into its escaped script states, must not occur in it.
function(check_inline name text)
  string(TOLOWER "${text}" lower)
  foreach(bad ${ARGN})
    string(FIND "${lower}" "${bad}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "embed_page.cmake: ${name} contains \"${bad}\" and cannot be inlined")
    endif()
  endforeach()
endfunction()

# The base64 form of a hexadecimal digest, as Content-Security-Policy wants it.
function(hex_to_base64 hex out_var)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(i 0)
  while(i LESS length)
    math(EXPR left "${length} - ${i}")
    if(left GREATER 6)
      set(left 6)
    endif()
    string(SUBSTRING "${hex}" ${i} ${left} group)
    # Pad the group to three bytes; the padding's characters become "=".
    math(EXPR pad "(6 - ${left}) / 2")
    math(EXPR bits "0x${group} << (8 * ${pad})")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${bits} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 char)
      string(APPEND result "${char}")
    endforeach()
    if(pad GREATER 0)
      string(LENGTH "${result}" kept)
      math(EXPR kept "${kept} - ${pad}")
      string(SUBSTRING "${result}" 0 ${kept} result)
      foreach(unused RANGE 1 ${pad})
        string(APPEND result "=")
      endforeach()
    endif()
    math(EXPR i "${i} + 6")
  endwhile()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

function(csp_hash text out_var)
  string(SHA256 hex "${text}")
  hex_to_base64("${hex}" base64)
  set(${out_var} "'sha256-${base64}'" PARENT_SCOPE)
endfunction()

# Puts `text` in place of the one occurrence of `marker` in the variable
# named `var`, read from file `where`; with LINE, in place of the whole line
# that holds it.
function(fill_once var marker text where)
  string(FIND "${${var}}" "${marker}" first)
  string(FIND "${${var}}" "${marker}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "embed_page.cmake: ${where} must hold ${marker} exactly once")
  endif()
  if("LINE" IN_LIST ARGN)
    string(REGEX MATCH "[^\n]*${marker}[^\n]*\n?" marker "${${var}}")
  endif()
  string(REPLACE "${marker}" "${text}" filled "${${var}}")
  set(${var} "${filled}" PARENT_SCOPE)
endfunction()

set(PAGES_DIR "${CMAKE_CURRENT_LIST_DIR}/../src/render/pages")
read_part("${PAGES_DIR}/page.html" template)
read_part("${PAGE_DIR}/${BODY}" body)
fill_once(template "@TITLE@" "${TITLE}" page.html)
fill_once(template "@BODY@" "${body}" page.html LINE)
read_part("${PAGES_DIR}/base.css" base_css)
read_part("${PAGE_DIR}/${STYLE}" css)
set(css "${base_css}\n${css}")
read_part("${PAGE_DIR}/${SCRIPT}" js)
read_part("${PAGES_DIR}/helpers.js" helpers)
fill_once(js "@HELPERS@" "${helpers}" ${SCRIPT} LINE)
check_inline("base.css and ${STYLE}" "${css}" "</style")
check_inline("helpers.js and ${SCRIPT}" "${js}" "</script" "<!--")
# The modules run one after the other in one script element.
set(d3 "")
foreach(file IN LISTS D3_JS)
  read_part("${file}" module)
  check_inline("${file}" "${module}" "</script" "<!--")
  if(NOT d3 STREQUAL "" AND NOT d3 MATCHES "\n$")
    string(APPEND d3 "\n")
  endif()
  string(APPEND d3 "${module}")
endforeach()

csp_hash("${css}" style_hash)
csp_hash("${d3}" d3_hash)
csp_hash("${js}" js_hash)

# Fills the markers in order, each from the rest of the template, so text
# filled in is never searched again.
set(rest "${template}")
set(page "")
foreach(part STYLE_HASH:style_hash SCRIPT_HASHES:script_hashes CSS:css DATA: D3:d3 JS:js)
  string(REPLACE ":" ";" part "${part}")
  list(GET part 0 marker)
  string(FIND "${rest}" "@${marker}@" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "embed_page.cmake: page.html lacks @${marker}@ (or has it out of order)")
  endif()
  string(SUBSTRING "${rest}" 0 ${at} before)
  string(LENGTH "@${marker}@" marker_length)
  math(EXPR after "${at} + ${marker_length}")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  string(APPEND page "${before}")
  if(marker STREQUAL "DATA")
    set(head "${page}")
    set(page "")
  elseif(marker STREQUAL "SCRIPT_HASHES")
    string(APPEND page "${d3_hash} ${js_hash}")
  else()
    list(GET part 1 var)
    string(APPEND page "${${var}}")
  endif()
endforeach()
string(FIND "${rest}" "@DATA@" again)
if(NOT again EQUAL -1)
  message(FATAL_ERROR "embed_page.cmake: page.html has @DATA@ more than once")
endif()
string(APPEND page "${rest}")
set(tail "${page}")

# A raw string's delimiter that occurs in neither piece.
set(n 0)
while(TRUE)
  set(delimiter "page${n}")
  string(FIND "${head}" ")${delimiter}\"" in_head)
  string(FIND "${tail}" ")${delimiter}\"" in_tail)
  if(in_head EQUAL -1 AND in_tail EQUAL -1)
    break()
  endif()
  math(EXPR n "${n} + 1")
endwhile()

set(header "// Generated by cmake/embed_page.cmake from ${SOURCE} and src/render/pages; edit those files instead.\n")
string(APPEND header "inline constexpr std::string_view ${NAME}_HEAD = R\"${delimiter}(${head})${delimiter}\";\n")
string(APPEND header "inline constexpr std::string_view ${NAME}_TAIL = R\"${delimiter}(${tail})${delimiter}\";\n")

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
file(WRITE "${OUTPUT}.tmp" "${header}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
