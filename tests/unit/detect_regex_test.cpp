// Ruby patterns in PCRE2: the rewriting, and what the rewritten patterns
// match where Ruby and PCRE2 read the same text differently.
#include <gtest/gtest.h>

#include <string>

#include "detect/pcre2_options.h"
#include "linguist/ruby_regex.h"

namespace dirtally {
namespace {

TEST(RubyRegex, Rewrites) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"abc", "abc"},
      {"(?m)a.b", "(?s:a.b)"},
      {"(?im)a", "(?is:a)"},
      {"(?-m)^a.*$", "(?-s:^a.*$)"},
      {"x(?i:a|b)y", "x(?i:a|b)y"},
      {"a(?i)b|c", "a(?i:b|c)"},
      {"(a(?i)b|c)d", "(a(?i:b|c))d"},
      {"\\h+\\H", "[0-9A-Fa-f]+[^0-9A-Fa-f]"},
      {"[\\h_]", "[[:xdigit:]_]"},
      {"\\v", "\\x{0b}"},
      {"^[\\s&&[^\\r\\n]]*=", "^[^\\S\\r\\n]*="},
      {"[a-z&&[^aeiou]]", "(?:(?=[a-z])[^aeiou])"},
      {"[a[bc]]", "[abc]"},
      {"[a[^bc]]", "(?:[a]|[^bc])"},
      {"[[:alpha:]-]", "[[:alpha:]\\-]"},
      {"[]a]", "[\\]a]"},
      {"a{,3}", "a{0,3}"},
      {"a{2}?", "(?:a{2})?"},
      {"a{1,3}?", "a{1,3}?"},
      {"a{1,3}+", "(?:a{1,3})+"},
      {"a*+b++c?+", "a*+b++c?+"},
      {"a**", "(?:a*)*"},
      {"{a}", "\\{a\\}"},
      {"a{2}{", "a{2}\\{"},
      {"a{x", "a\\{x"},
      {"(?x) a b # comment\n c", "(?:abc)"},
      {"(?x)[ a]\\ #", "(?:[ a] )"},
      {"(?xi) ^ (?<v> a ) \\g<v>", "(?i:^(?<v>a)\\g<v>)"},
      {"(?#note)a", "a"},
      {"\\A\\z\\Z\\b\\B\\G", "\\A\\z\\Z\\b\\B\\G"},
      {"(?<=a)(?<!b)(?>c)(?=d)(?!e)", "(?<=a)(?<!b)(?>c)(?=d)(?!e)"},
      {"\\x41\\0\\07\\cA", "\\x{41}\\x{00}\\x{07}\\x{01}"},
      {"(a)\\1\\k<n>", "(a)\\1\\k<n>"},
      {"\\/\\\"\\'", "/\"'"},
  };
  for (const auto& [ruby, pcre] : cases) {
    const auto got = linguist::ruby_regex_to_pcre2(ruby);
    ASSERT_TRUE(got) << ruby << ": " << got.error();
    EXPECT_EQ(*got, pcre) << ruby;
  }
}

TEST(RubyRegex, RefusesWhatItCannotRewrite) {
  for (const std::string_view ruby :
       {"\\p{Alpha}", "\\u00e9", "\\X", "\\R", "(?~abc)",    "(?(1)a|b)", "(?a)x", "\\y",   "[\\q]", "(",      "a)",
        "[a",         "*a",      "^*",  "\\",  "[[:nope:]]", "(?<1a>x)",  "\\12",  "[a&&]", "\\x",   "(*FAIL)"}) {
    const auto got = linguist::ruby_regex_to_pcre2(ruby);
    EXPECT_FALSE(got) << ruby << " gave " << (got ? *got : "");
  }
}

// Whether the rewritten pattern, compiled as detection compiles it, is found
// in the subject.
bool found(std::string_view ruby, std::string_view subject) {
  const auto pcre = linguist::ruby_regex_to_pcre2(ruby);
  if (!pcre) {
    ADD_FAILURE() << ruby << ": " << pcre.error();
    return false;
  }
  int error = 0;
  std::size_t offset = 0;
  pcre2_code* code = compile_linguist_pattern(*pcre, 0, error, offset);
  if (!code) {
    ADD_FAILURE() << ruby << " does not compile as " << *pcre;
    return false;
  }
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data, nullptr);
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return rc >= 0;
}

TEST(RubyRegex, MatchesAsRubyDoes) {
  // ^ and $ are line anchors; only LF ends a line, and . stops only there.
  EXPECT_TRUE(found("^b$", "a\nb\nc"));
  EXPECT_FALSE(found("^b", "a\rb"));
  EXPECT_TRUE(found("a.b", "a\rb"));
  EXPECT_FALSE(found("a.b", "a\nb"));
  EXPECT_TRUE(found("(?m)a.b", "a\nb"));
  EXPECT_FALSE(found("^$", "a\n"));  // no empty line after a final newline
  EXPECT_TRUE(found("\\A\\z", ""));
  // An option standing alone takes in the alternatives after it.
  EXPECT_TRUE(found("a(?i)b|c", "aC"));
  EXPECT_FALSE(found("a(?i)b|c", "c"));
  // ASCII only: no UTF, no Unicode classes or case folding.
  EXPECT_FALSE(found("(?i)\xc3\xa9", "\xc3\x89"));
  EXPECT_FALSE(found("\\w", "\xc3\xa9"));
  EXPECT_TRUE(found("\\h{2}", "aF"));
  EXPECT_FALSE(found("\\h", "g "));
  EXPECT_TRUE(found("[\\s&&[^\\r\\n]]x", " x"));
  EXPECT_FALSE(found("[\\s&&[^\\r\\n]]x", "\rx"));
  EXPECT_TRUE(found("[a-z&&[^aeiou]]", "b"));
  EXPECT_FALSE(found("[a-z&&[^aeiou]]", "a"));
  EXPECT_TRUE(found("[^a-z&&[^aeiou]]", "a"));
  EXPECT_TRUE(found("^a{2}?b", "b"));
}

}  // namespace
}  // namespace dirtally
