#pragma once
// Glob matching as git's wildmatch does it, quirks included, for the ignore
// rules: `*`, `?`, `[...]` and `**`, with backslash escapes.
//
// Git's matcher backtracks, and patterns with several `**` (or `*` runs) can
// make it try exponentially many splits. This one runs git's steps with a
// budget of calls; past it, it runs them again remembering each (pattern,
// text) position's answer, which makes the work polynomial and the answers
// the same. Only that second run allocates.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dirtally {

enum WildFlags : std::uint8_t {
  WILD_NONE = 0,
  // `*`, `?` and classes do not match '/'; `**` next to slashes does.
  WILD_PATHNAME = 1,
  // ASCII letters match either case, as git does it: not in a backslash
  // escape, and not an upper-case letter listed in a class.
  WILD_CASEFOLD = 2,
};

// Calls of the plain run before the remembering one takes over.
inline constexpr std::size_t WILD_CALL_BUDGET = 4096;

// Whether text matches pattern. pattern is where git's matcher starts: a
// `**` at its very beginning counts as following a slash.
bool wildmatch(std::string_view pattern, std::string_view text, unsigned flags,
               std::size_t call_budget = WILD_CALL_BUDGET);

// git's "glob special" bytes: * ? [ and backslash.
constexpr bool is_glob_special(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

}  // namespace dirtally
