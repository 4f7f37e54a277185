// The linguist-* attributes against git check-attr: the same attribute
// files in a scratch repository's work tree (and its info/attributes), the
// same paths, the same five answers.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "ignore_git.h"
#include "lang.h"
#include "linguist_stats/attributes.h"

namespace dirtally::linguist_stats {
namespace {

using ignore_test::GitRepo;

// One comparison with git. The paths are only names to ask about and need not exist, since
// check-attr matches names; files holds what is written to the work tree.
struct Scenario {
  const char* name;
  std::map<std::string, std::string> files;  // path to content; .gitattributes among them
  std::string info;                          // $GIT_DIR/info/attributes
  std::vector<std::string> paths;
};

// Puts a value into the words git check-attr prints, so that both sides compare as strings:
// "linguist-vendored" gives "set", "-linguist-vendored" gives "unset", and "linguist-vendored=no"
// gives its own text, "no".
std::string describe(const AttributeValue& value) {
  switch (value.state) {
    case AttributeState::Unspecified:
      return "unspecified";
    case AttributeState::Set:
      return "set";
    case AttributeState::Unset:
      return "unset";
    case AttributeState::Value:
      return std::string(value.value);
  }
  return "?";
}

// git check-attr's answers, path by path, in LINGUIST_ATTRIBUTE_NAMES order.
std::vector<std::vector<std::string>> git_answers(const GitRepo& repo, const std::vector<std::string>& paths) {
  // With -z the fields are separated by NUL and paths come unquoted, which matters for a name such
  // as "q\x.c".
  std::vector<std::string> args = {"check-attr", "-z"};
  for (auto name : LINGUIST_ATTRIBUTE_NAMES) args.emplace_back(name);
  args.emplace_back("--");
  args.insert(args.end(), paths.begin(), paths.end());
  const auto fields = ignore_test::split_nul(repo.git(args));
  std::vector<std::vector<std::string>> out(paths.size());
  EXPECT_EQ(fields.size(), paths.size() * LINGUIST_ATTRIBUTES * 3);
  // An answer is three fields: path, attribute, value. With five attributes, field 48 starts
  // answer 16, and 16 / 5 puts its value, field 50, under path 3.
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) out[i / 3 / LINGUIST_ATTRIBUTES].push_back(fields[i + 2]);
  return out;
}

AttributeRules compile(const Scenario& scenario) {
  std::vector<AttributeFile> files;
  // Keeps just the attribute files and passes each with its directory, "" for the top. The suffix
  // "/.gitattributes" is 15 characters, so "sub/deep/.gitattributes", 23 long, leaves "sub/deep".
  // That directory is a view into the map's key, so the loop must bind by reference and the
  // scenario must outlive the list.
  for (const auto& [path, content] : scenario.files) {
    if (path == ".gitattributes")
      files.push_back({"", content});
    else if (path.ends_with("/.gitattributes"))
      files.push_back({std::string_view(path).substr(0, path.size() - 15), content});
  }
  return compile_attribute_rules(files, scenario.info);
}

void check_against_git(const Scenario& scenario) {
  GitRepo repo;
  for (const auto& [path, content] : scenario.files) repo.write(path, content);
  if (!scenario.info.empty()) repo.write(".git/info/attributes", scenario.info);
  const AttributeRules rules = compile(scenario);
  const auto expected = git_answers(repo, scenario.paths);
  for (std::size_t p = 0; p < scenario.paths.size(); ++p) {
    const auto values = linguist_attribute_values(rules, scenario.paths[p]);
    // The second bound keeps a short reply from git from being read past its end; git_answers has
    // already failed the test for it by the field count.
    for (std::size_t a = 0; a < LINGUIST_ATTRIBUTES && a < expected[p].size(); ++a)
      EXPECT_EQ(describe(values[a]), expected[p][a])
          << scenario.name << ": " << scenario.paths[p] << " " << LINGUIST_ATTRIBUTE_NAMES[a];
  }
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"each override in both directions",
       {{".gitattributes",
         "*.js linguist-vendored\n"
         "vendor/** -linguist-vendored\n"
         "gen/* linguist-generated=true\n"
         "gen/keep.c linguist-generated=false\n"
         "docs/** -linguist-documentation\n"
         "notes.txt linguist-documentation\n"
         "*.md linguist-detectable\n"
         "*.c -linguist-detectable\n"
         "x.c linguist-vendored=false\n"
         "y.c linguist-vendored=no\n"}},
       "",
       {"a.js", "vendor/a.js", "vendor/b.c", "gen/a.c", "gen/keep.c", "gen/sub/a.c", "docs/a.md", "notes.txt",
        "sub/notes.txt", "x.c", "y.c", "README.md"}},
      {"nested files and precedence",
       {{".gitattributes", "*.rb linguist-language=Ruby\na.* linguist-generated\na.txt -linguist-generated\n"},
        {"sub/.gitattributes", "*.rb linguist-language=Crystal\n/top.c linguist-vendored\n"},
        {"sub/deep/.gitattributes", "*.rb !linguist-language\ndeep.c linguist-documentation\n"},
        {"other/.gitattributes", "*.rb linguist-language=Python\n"}},
       "",
       {"a.rb", "a.txt", "a.c", "sub/a.rb", "sub/deep/a.rb", "sub/deep/more/a.rb", "sub/top.c", "sub/x/top.c", "top.c",
        "sub/deep/deep.c", "deep.c", "other/a.rb", "subother/a.rb"}},
      {"info/attributes comes first",
       {{".gitattributes", "*.rb linguist-vendored=top\n"}, {"sub/.gitattributes", "*.rb -linguist-vendored\n"}},
       "*.rb linguist-vendored=info\n*.c -linguist-generated\n",
       {"a.rb", "sub/a.rb", "sub/a.c"}},
      {"linguist-language values",
       {{".gitattributes",
         "*.foo linguist-language=obj-c++\n"
         "*.bar linguist-language=NoSuchLanguage\n"
         "*.baz linguist-language\n"
         "*.qux -linguist-language\n"
         "*.vb linguist-language=vb.net\n"
         "*.plist linguist-language=OpenStep-Property-List\n"
         "*.e linguist-language=\n"}},
       "",
       {"a.foo", "a.bar", "a.baz", "a.qux", "a.vb", "a.plist", "a.e", "a.none"}},
      {"macros",
       {{".gitattributes",
         "[attr]thirdparty linguist-vendored -linguist-detectable\n"
         "[attr]binary linguist-generated\n"
         "[attr]twice thirdparty linguist-language=C\n"
         "lib/** thirdparty\n"
         "lib/own/** -thirdparty\n"
         "lib/mixed.m thirdparty linguist-vendored=false\n"
         "*.bin binary\n"
         "*.tw twice\n"
         "*.val thirdparty=yes\n"},
        {"sub/.gitattributes", "[attr]local linguist-documentation\n*.x local\n*.y thirdparty\n"}},
       "[attr]infomacro linguist-documentation=info\n*.im infomacro\n",
       {"lib/a.c", "lib/own/a.c", "lib/mixed.m", "a.bin", "a.tw", "a.val", "sub/a.x", "sub/a.y", "a.im", "a.c"}},
      {"the built-in binary macro",
       {{".gitattributes", "*.dat binary linguist-vendored\n*.bin binary\n"}},
       "",
       {"a.dat", "a.bin"}},
      {"pattern and line syntax",
       {{".gitattributes",
         "# a comment\n"
         "   *.h linguist-vendored   \r\n"
         "\"with space.c\" linguist-generated\n"
         "\"q\\\\x.c\"linguist-generated\n"
         "/anchored.c linguist-documentation\n"
         "sub/*.c linguist-detectable\n"
         "**/gen/** linguist-generated\n"
         "*.[ch] linguist-language=C\n"
         "dir/ linguist-vendored\n"
         "!neg.c linguist-vendored\n"
         "\\!bang.c linguist-vendored\n"
         "*.c linguist-generated bad@name\n"
         "ab?.c linguist-documentation\n"
         "\t*.cc\tlinguist-vendored=tab\n" +
             std::string("long.c linguist-vendored ") + std::string(2100, 'x') + "\n"},
        {"sub/.gitattributes", "deep/*.c linguist-vendored=sub\n*.c linguist-detectable=false\n"}},
       "",
       {"a.h", "with space.c", "q\\x.c", "anchored.c", "x/anchored.c", "sub/a.c", "sub/deep/a.c", "sub/deep/more/a.c",
        "x/gen/y/z.c", "gen/z.c", "dir", "dir/a.c", "neg.c", "!bang.c", "abc.c", "ab/.c", "a.cc", "long.c"}},
  };
  return all;
}

TEST(LinguistAttributes, AgreeWithGit) {
  for (const auto& scenario : scenarios()) check_against_git(scenario);
}

// Random patterns over a few names, in three files and info/attributes, each
// line giving a value that names it.
TEST(LinguistAttributes, RandomPatternsAgreeWithGit) {
  // The fixed seed makes a failure repeatable with the same standard library; the distributions
  // may draw differently in another one.
  std::mt19937 random(29);
  const std::vector<std::string> pieces = {"*", "**", "?", "a", "b", "[ab]", "/", "*.c", "a*", "[!a]", "\\a"};
  const std::vector<std::string> dirs = {"", "a", "a/b"};
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const std::vector<std::string> states = {"linguist-vendored", "-linguist-vendored", "!linguist-vendored",
                                           "linguist-generated", "-linguist-documentation"};
  for (int round = 0; round < 6; ++round) {
    Scenario scenario{"random", {}, "", {}};
    int line_number = 0;
    for (const auto& dir : dirs) {
      std::string content;
      for (int line = 0; line < 12; ++line) {
        std::string pattern;
        const int parts = std::uniform_int_distribution<int>(1, 4)(random);
        for (int part = 0; part < parts; ++part) pattern += pick(pieces);
        // The number runs on over the three files, so v1 to v36 are distinct within a round. Where
        // the picked state names linguist-vendored again, the line gives that attribute twice,
        // which tests the order within a line; with the other two states the number stays as the
        // line's value.
        content += pattern + " linguist-vendored=v" + std::to_string(++line_number) + " " + pick(states) + "\n";
      }
      scenario.files[dir.empty() ? ".gitattributes" : dir + "/.gitattributes"] = content;
    }
    scenario.info = "b/** linguist-generated=info\n";
    for (const auto& dir : dirs)
      for (const std::string name : {"a", "b", "a.c", "ab.c", "ba", "c"})
        scenario.paths.push_back(dir.empty() ? name : dir + "/" + name);
    // One path lies below the deepest directory with attributes, the other outside a and inside b,
    // where the info pattern applies.
    scenario.paths.push_back("a/b/c/a.c");
    scenario.paths.push_back("b/a/a.c");
    check_against_git(scenario);
  }
}

TEST(LinguistAttributes, WhatLinguistMakesOfThem) {
  const std::string top =
      "*.a linguist-vendored\n*.b -linguist-vendored\n*.c linguist-vendored=false\n*.d linguist-vendored=0\n"
      "*.e !linguist-vendored\n*.f linguist-language=bash\n*.g linguist-language=Nope\n*.h linguist-language\n"
      "*.i -linguist-language\n*.j linguist-detectable=false linguist-generated linguist-documentation=1\n";
  const AttributeFile files[] = {{"", top}};
  const AttributeRules rules = compile_attribute_rules(files);
  EXPECT_TRUE(has_linguist_rules(rules));
  EXPECT_EQ(linguist_attributes(rules, "x.a").vendored, true);
  EXPECT_EQ(linguist_attributes(rules, "x.b").vendored, false);
  EXPECT_EQ(linguist_attributes(rules, "x.c").vendored, false);
  // Unset and the text "false" both make false, but "0" is just another value and so counts as
  // true. The "!" form below takes the attribute back to unspecified, which gives no answer at
  // all.
  EXPECT_EQ(linguist_attributes(rules, "x.d").vendored, true);
  EXPECT_EQ(linguist_attributes(rules, "x.e").vendored, std::nullopt);
  EXPECT_EQ(linguist_attributes(rules, "x.f").language, language_id("shell"));
  EXPECT_TRUE(linguist_attributes(rules, "x.g").unknown_language);
  // A bare linguist-language names no language and is handled like an unknown name, while
  // "-linguist-language" below counts as no language given.
  EXPECT_TRUE(linguist_attributes(rules, "x.h").unknown_language);
  const LinguistAttributes normal = linguist_attributes(rules, "x.i");
  EXPECT_FALSE(normal.language_given());
  const LinguistAttributes j = linguist_attributes(rules, "x.j");
  EXPECT_EQ(j.detectable, false);
  EXPECT_EQ(j.generated, true);
  EXPECT_EQ(j.documentation, true);
}

TEST(LinguistAttributes, FilesWithoutLinguistLinesCostNothing) {
  // No line here sets a linguist attribute. The built-in binary macro does not touch them, and git
  // honours macro definitions only in the top file and info/attributes, so "late" in sub is a
  // plain attribute of that name.
  const AttributeFile files[] = {{"", "*.png binary\n*.sh text eol=lf\n[attr]mine -text\n"},
                                 {"sub", "[attr]late linguist-vendored\n*.c late\n"}};
  const AttributeRules rules = compile_attribute_rules(files);
  EXPECT_FALSE(has_linguist_rules(rules));
  // The field is an optional, so this asserts that no value was given, not that the value is
  // false.
  EXPECT_FALSE(linguist_attributes(rules, "sub/a.c").vendored);
}

}  // namespace
}  // namespace dirtally::linguist_stats
