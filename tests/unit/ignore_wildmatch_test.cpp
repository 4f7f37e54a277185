// git's glob matcher: its rules on their own, and the remembering run that
// takes over from the plain one on patterns that would backtrack too long.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ignore/wildmatch.h"

namespace dirtally {
namespace {

struct WildCase {
  std::string text;
  std::string pattern;
  bool path;       // with WILD_PATHNAME
  bool path_fold;  // with WILD_PATHNAME | WILD_CASEFOLD
  bool plain;      // with neither
};

TEST(Wildmatch, Rules) {
  const std::vector<WildCase> cases = {
      {"foo", "foo", true, true, true},
      {"foo", "bar", false, false, false},
      {"", "", true, true, true},
      {"foo", "???", true, true, true},
      {"foo", "??", false, false, false},
      {"foo", "*", true, true, true},
      {"foo", "f*", true, true, true},
      {"foo", "*f", false, false, false},
      {"foobar", "*ob*a*r*", true, true, true},
      {"aaaaaaabababab", "*ab", true, true, true},
      {"foo*", "foo\\*", true, true, true},
      {"foobar", "foo\\*bar", false, false, false},
      {"f\\oo", "f\\\\oo", true, true, true},
      {"ball", "*[al]?", true, true, true},
      {"ten", "[ten]", false, false, false},
      {"ten", "t[a-g]n", true, true, true},
      {"ton", "t[!a-g]n", true, true, true},
      {"ton", "t[^a-g]n", true, true, true},
      {"a]b", "a[]]b", true, true, true},
      {"a-b", "a[]-]b", true, true, true},
      {"aab", "a[]-]b", false, false, false},
      {"]", "]", true, true, true},
      // A slash is matched only by itself and by a ** between slashes.
      {"foo/baz/bar", "foo*bar", false, false, true},
      {"foo/baz/bar", "foo**bar", false, false, true},
      {"foobazbar", "foo**bar", true, true, true},
      {"foo/baz/bar", "foo/**/bar", true, true, true},
      {"foo/b/a/z/bar", "foo/**/**/bar", true, true, true},
      {"foo/bar", "foo/**/bar", true, true, false},
      {"foo/bar", "foo?bar", false, false, true},
      {"foo/bar", "foo[/]bar", false, false, true},
      {"foo", "**/foo", true, true, false},
      {"bar/baz/foo", "**/foo", true, true, true},
      {"bar/baz/foo", "*/foo", false, false, true},
      {"deep/foo/bar/baz", "**/bar/*", true, true, true},
      {"deep/foo/bar/baz/", "**/bar/*", false, false, true},
      {"deep/foo/bar/baz/", "**/bar/**", true, true, true},
      {"deep/foo/bar", "**/bar/*", false, false, false},
      {"foo/bar/baz/x", "*/bar/**", true, true, true},
      {"deep/foo/bar/baz/x", "*/bar/**", false, false, true},
      // Case folding, with git's blind spots.
      {"FOO", "foo", false, true, false},
      {"foo", "[A-Z]oo", false, true, false},
      {"Foo", "[F]oo", true, false, true},
      {"Foo", "\\Foo", true, false, true},
      {"foo", "[[:upper:]]oo", false, true, false},
      // Classes, and what is not one.
      {"a1", "a[[:digit:]]", true, true, true},
      {"a\v", "a[[:space:]]", false, false, false},
      {"a[", "a[[:bogus]", true, true, true},
      {"ax", "a[[:bogus:]]", false, false, false},
      {"a", "[a", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\" pattern \"" + c.pattern + "\"");
    EXPECT_EQ(wildmatch(c.pattern, c.text, WILD_PATHNAME), c.path);
    EXPECT_EQ(wildmatch(c.pattern, c.text, WILD_PATHNAME | WILD_CASEFOLD), c.path_fold);
    EXPECT_EQ(wildmatch(c.pattern, c.text, WILD_NONE), c.plain);
  }
}

// Random patterns and texts from a small alphabet: the remembering run (no
// budget at all) answers as the plain one does.
TEST(Wildmatch, RememberingRunAgrees) {
  std::mt19937 random(20240611);
  const std::string pattern_bytes = "ab/*?[]!-\\";
  const std::string text_bytes = "abAB/-";
  const auto draw = [&](const std::string& from, std::size_t max_length) {
    std::string out(std::uniform_int_distribution<std::size_t>(0, max_length)(random), ' ');
    for (char& c : out) c = from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    return out;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string pattern = draw(pattern_bytes, 10);
    const std::string text = draw(text_bytes, 12);
    const unsigned flags = static_cast<unsigned>(i % 4);
    ASSERT_EQ(wildmatch(pattern, text, flags, 0), wildmatch(pattern, text, flags, SIZE_MAX))
        << "pattern \"" << pattern << "\" text \"" << text << "\" flags " << flags;
  }
}

// Patterns on which a backtracking matcher tries exponentially many splits
// finish, with the answers they must give.
TEST(Wildmatch, BacktrackingPatternsFinish) {
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "d/";
  std::string stars;
  for (int i = 0; i < 12; ++i) stars += "**/";
  EXPECT_FALSE(wildmatch(stars + "x", deep + "y", WILD_PATHNAME));
  EXPECT_TRUE(wildmatch(stars + "y", deep + "y", WILD_PATHNAME));
  std::string segments;
  for (int i = 0; i < 12; ++i) segments += "**/d*/";
  EXPECT_FALSE(wildmatch(segments + "x", deep + "y", WILD_PATHNAME));
  const std::string long_a(200, 'a');
  EXPECT_FALSE(wildmatch("*a*a*a*a*a*a*a*a*a*a*a*b", long_a, WILD_PATHNAME));
  EXPECT_TRUE(wildmatch("*a*a*a*a*a*a*a*a*a*a*a*b", long_a + "b", WILD_NONE));
}

// A pattern nesting more stars than the matcher's depth matches nothing
// instead of running out of stack.
TEST(Wildmatch, VeryDeepPatternsMatchNothing) {
  std::string pattern;
  for (int i = 0; i < 5000; ++i) pattern += "*a";
  EXPECT_FALSE(wildmatch(pattern, std::string(6000, 'a'), WILD_PATHNAME));
  EXPECT_TRUE(wildmatch("*a*a", std::string(10, 'a'), WILD_PATHNAME));
}

}  // namespace
}  // namespace dirtally
