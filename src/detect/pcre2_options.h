#pragma once
// How Linguist's patterns are compiled, the same at build time (where the
// generator tries every heuristics pattern) and at run time. Ruby's ^ and $
// are always line anchors: multiline, with LF as the only newline, so that a
// CR is an ordinary character and . stops only at LF. Matching is on bytes,
// never UTF: \w, \d, \s, \b and caseless matching are ASCII only.
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dirtally {

inline constexpr std::uint32_t LINGUIST_PATTERN_OPTIONS =
    PCRE2_MULTILINE | PCRE2_DUPNAMES | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;

// The compiled pattern, or nullptr with PCRE2's error code and offset.
inline pcre2_code* compile_linguist_pattern(std::string_view source, std::uint32_t options, int& error,
                                            std::size_t& offset) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (!context) {
    error = PCRE2_ERROR_NOMEMORY;
    offset = 0;
    return nullptr;
  }
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                   LINGUIST_PATTERN_OPTIONS | options, &error, &offset, context);
  pcre2_compile_context_free(context);
  return code;
}

}  // namespace dirtally
