// The path rules are compiled regrouped for speed (tools/gen_path_rules.cpp,
// linguist_stats/generated_name.cpp). Here each rule is searched alone, as
// Linguist lists it, over paths built from pieces of the rules, and any path
// must match the regrouped patterns exactly when it matches one rule alone.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <random>
#include <string>
#include <vector>

#include "detect/pcre2_options.h"
#include "detect/regex.h"
#include "linguist/ruby_regex.h"
#include "linguist_stats/generated.h"
#include "linguist_stats/path_rules.h"

namespace dirtally::linguist_stats {
namespace {

// A list of rules, each compiled on its own. It owns the codes and frees them at the end; the copy
// constructor is deleted because a copy would free the same codes again, so the helpers below fill
// it by reference.
struct Compiled {
  std::vector<pcre2_code*> codes;
  Compiled() = default;
  Compiled(const Compiled&) = delete;
  ~Compiled() {
    for (auto* code : codes) pcre2_code_free(code);
  }
  // A pattern that does not compile fails the test and returns before the push, so the list never
  // holds a null code. ASSERT leaves only this function: the caller goes on with its next rule.
  void add(const std::string& pcre) {
    int error = 0;
    std::size_t offset = 0;
    pcre2_code* code = compile_linguist_pattern(pcre, 0, error, offset);
    ASSERT_NE(code, nullptr) << pcre;
    codes.push_back(code);
  }
  // Stops at the first rule that matches. A result other than Yes counts as no match for that rule
  // and the search moves on, and an empty list matches nothing.
  bool any(std::string_view path) const {
    for (const auto* code : codes)
      if (detect::search(code, path) == detect::Found::Yes) return true;
    return false;
  }
};

// Reads a YAML list of Ruby regular expressions and converts each to PCRE2 syntax before compiling
// it. A rule that cannot be converted stops the loading with a failure, because leaving it out
// quietly would make the reference list shorter than the one under test. A missing file makes
// LoadFile throw, which also fails the test.
void add_yml(Compiled& out, const char* file) {
  for (const auto& item : YAML::LoadFile(std::string(DIRTALLY_LINGUIST_DIR) + "/" + file)) {
    const auto pcre = linguist::ruby_regex_to_pcre2(item.as<std::string>());
    ASSERT_TRUE(pcre) << item.as<std::string>();
    out.add(*pcre);
  }
}

// Linguist's name rules of generated? as it writes them.
void add_generated_rules(Compiled& out) {
  // These are already in a syntax PCRE2 accepts, so they skip the Ruby conversion. Details that
  // look like slips are part of the rules and must stay: the dot in esy.lock is not escaped and
  // takes other characters too, and the zep rule wants a character before its first dot, so
  // "a.zep.c" matches and ".zep.c" alone does not. The lookarounds in the vendor rule refuse a
  // host label that starts or ends with a hyphen: "vendor/github.com/" matches, "vendor/-x-.org"
  // does not.
  for (const char* rule : {R"((?:^|/)\.idea/)",
                           R"((^Pods|/Pods)/)",
                           R"((^|/)Carthage/Build/)",
                           R"((?i)\.designer\.(cs|vb)$)",
                           R"((?i)\.feature\.cs$)",
                           R"((?i)_tlb\.pas$)",
                           R"((^|/)flake\.lock$)",
                           R"((^|/)MODULE\.bazel\.lock$)",
                           R"((^|/)(\w+\.)?esy.lock$)",
                           R"((?:^|/)bun\.lockb?$)",
                           R"((?:^|/)\.terraform\.lock\.hcl$)",
                           R"((^|/)\.pnp\..*$)",
                           R"(.\.zep\.(?:c|h|php)$)",
                           R"((?:^|/)htmlcov/)",
                           R"((?i)(?:^|/)gradlew(?:\.bat)?$)",
                           R"((?i)(?:^|/)mvnw(?:\.cmd)?$)",
                           R"((?:^|/)\.sqlx/query-[a-f\d]{64}\.json$)",
                           R"(vendor/((?!-)[-0-9A-Za-z]+(?<!-)\.)+(com|edu|gov|in|me|net|org|fm|io))",
                           "__generated__/",
                           "node_modules/",
                           "Godeps/",
                           R"(composer\.lock)",
                           R"(Cargo\.lock)",
                           R"(Cargo\.toml\.orig)",
                           R"(deno\.lock)",
                           R"(Gopkg\.lock)",
                           R"(glide\.lock)",
                           R"(Package\.resolved)",
                           R"(poetry\.lock)",
                           R"(pdm\.lock)",
                           R"(uv\.lock)",
                           R"(pixi\.lock)",
                           R"(npm-shrinkwrap\.json)",
                           R"(package-lock\.json)",
                           R"(pnpm-lock\.yaml)",
                           R"(Pipfile\.lock)"})
    out.add(rule);
}

std::vector<std::string> random_paths(std::size_t count) {
  // Besides parts that match, the list has near misses, such as "iPods/" for the Pods rule,
  // "-x-.org" for the host labels and "Docs/" for case. The line feed tests anchors and dots,
  // whose meaning around line breaks a regrouping could change. A new piece must not end in an
  // extension that generated_by_name knows by itself: with ".nib" it would say yes while no rule
  // in the reference list does.
  const std::vector<std::string> pieces = {"/",
                                           "a",
                                           "\n",
                                           ".",
                                           "-",
                                           "vendor/",
                                           "vendors/",
                                           "docs/",
                                           "Docs/",
                                           "doc/",
                                           "examples/",
                                           "README",
                                           "readme.md",
                                           "LICENSE",
                                           "dist/",
                                           "deps/",
                                           "cache/",
                                           "Chart.js",
                                           ".min.js",
                                           "-min.css",
                                           ".d.ts",
                                           "jquery",
                                           "-1.2.3",
                                           ".js",
                                           ".css",
                                           "node_modules/",
                                           "3rdparty/",
                                           "Third-Party/",
                                           "test/fixtures/",
                                           ".github/",
                                           "Pods/",
                                           "iPods/",
                                           ".idea/",
                                           "Carthage/Build/",
                                           "x.Designer.cs",
                                           "flake.lock",
                                           "foo.esy.lock",
                                           "bun.lockb",
                                           ".pnp.cjs",
                                           ".zep.c",
                                           "htmlcov/",
                                           "gradlew",
                                           "MVNW.cmd",
                                           "github.com/",
                                           "-x-.org",
                                           "Cargo.lock",
                                           "package-lock.json",
                                           "d3.v4.js",
                                           "bootstrap",
                                           ".less",
                                           "import.scss",
                                           "font-awesome/",
                                           "configure",
                                           "Godeps/",
                                           "samples/"};
  std::mt19937 random(4);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string path;
    // One to five pieces are joined as they come, so "vendor/", "jquery", "-1.2.3" and ".js" can
    // make "vendor/jquery-1.2.3.js". Paths may repeat, and the fixed seed keeps a failure
    // repeatable with the same standard library.
    const int parts = std::uniform_int_distribution<int>(1, 5)(random);
    for (int p = 0; p < parts; ++p)
      path += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    out.push_back(path);
  }
  return out;
}

TEST(LinguistPathsRegrouped, SameAsEachRuleAlone) {
  Compiled vendor, documentation, generated;
  add_yml(vendor, "vendor.yml");
  add_yml(documentation, "documentation.yml");
  add_generated_rules(generated);
  // Counts the matches, because two sides that both say no to everything would agree as well. Each
  // list has to match more than 1000 of the 20000 paths, over 5 percent, so a change to the pieces
  // that starves one list is noticed.
  std::size_t vendored = 0, documented = 0, named = 0;
  for (const auto& path : random_paths(20000)) {
    // ASSERT ends the test at the first path that differs, since one wrong rule would otherwise
    // report a long run of similar paths.
    ASSERT_EQ(is_vendored(path), vendor.any(path)) << path;
    ASSERT_EQ(is_documentation(path), documentation.any(path)) << path;
    // The name rules on extensions are not patterns; paths ending in one are
    // not drawn.
    ASSERT_EQ(generated_by_name(path), generated.any(path)) << path;
    vendored += is_vendored(path);
    documented += is_documentation(path);
    named += generated_by_name(path);
  }
  // The pieces reach every list often.
  EXPECT_GT(vendored, 1000u);
  EXPECT_GT(documented, 1000u);
  EXPECT_GT(named, 1000u);
}

}  // namespace
}  // namespace dirtally::linguist_stats
