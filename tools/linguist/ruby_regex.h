#pragma once
// Linguist writes its regular expressions in Ruby's syntax (Onigmo); the
// program matches with PCRE2. This rewrites one Ruby pattern, as
// Regexp.new(text) compiles it (no flags), into PCRE2 syntax that means the
// same when compiled as detect/pcre2_options.h says: PCRE2_MULTILINE (Ruby's
// ^ and $ are always line anchors), newline LF, no UTF or UCP (matching is on
// bytes, ASCII classes and case folding).
//
// What changes:
// - (?m) is Ruby's dot-matches-newline: it becomes (?s), in every option group.
// - An option group standing alone, "(?i)", reaches to the end of its
//   enclosing group in Ruby, alternatives included ("a(?i)b|c" is
//   "a(?i:b|c)"); it is written as that scoped group.
// - (?x) is applied here: white space and comments are dropped, and the
//   output never uses extended mode.
// - \h and \H are hex digits (not horizontal space); \v is the VT character.
// - Nested classes and class intersection (&&) become lookaheads over
//   one-character classes; "{,n}" becomes "{0,n}"; a quantifier that follows a
//   complete quantifier ("x{2}?", "x{1,3}+", "x**") applies to the repeated
//   atom as a whole, as in Ruby.
// Anything with no certain PCRE2 equivalent (\p, \u, \X, \R, absence
// operators, conditionals, unknown escapes and options) is refused.
#include <expected>
#include <string>
#include <string_view>

namespace linguist {

// The PCRE2 text of a Ruby pattern; on failure, what could not be rewritten
// and its byte offset in the pattern.
std::expected<std::string, std::string> ruby_regex_to_pcre2(std::string_view ruby);

}  // namespace linguist
