#pragma once
// Matching a syntax entry's tokens at a place in a line.
#include <cstring>
#include <span>
#include <string_view>

#include "sloc/syntax.h"

namespace dirtally::sloc {

// The white space that a trimmed line loses: 0x20 and 0x09-0x0D.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether token is at p, with end the limit of what may be read.
// Tokens are short and most tries fail on the first byte, so a loop beats
// a call to memcmp.
inline bool at(const char* p, const char* end, std::string_view token) {
  if (static_cast<std::size_t>(end - p) < token.size() || *p != token[0]) return false;
  for (std::size_t i = 1; i < token.size(); ++i)
    if (p[i] != token[i]) return false;
  return true;
}

inline bool ends_with(const char* begin, const char* end, std::string_view token) {
  return static_cast<std::size_t>(end - begin) >= token.size() &&
         std::memcmp(end - token.size(), token.data(), token.size()) == 0;
}

// The first pair whose start is at p.
inline const TokenPair* start_at(std::span<const TokenPair> list, const char* p, const char* end) {
  for (const auto& pair : list)
    if (at(p, end, text(pair.start))) return &pair;
  return nullptr;
}

inline bool starts_with_line_comment(const Syntax& syntax, const char* begin, const char* end) {
  for (auto token : tokens(syntax.line_comments))
    if (at(begin, end, text(token))) return true;
  return false;
}

}  // namespace dirtally::sloc
