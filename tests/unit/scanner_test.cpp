/*
 * Checks the building blocks of a directory scan on small literal inputs, then runs whole scans
 * over temporary trees. In the scans, build_extensions turns languages and extra extensions into
 * the set a CountPlan carries, scan_tree returns the directories as one flat list linked by index,
 * and sum_subtrees rolls each directory's own tally up into its ancestors. The tests share no
 * state: those that touch the disk make their own directory under /tmp and delete it at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <random>
#include <set>

#include "detect/extension_table.h"
#include "filter/patterns.h"
#include "scan.h"

namespace dirtally {
namespace {

TEST(SimpleMatch, Rules) {
  struct Case {
    std::string text, pattern;
    bool match;
  };
  const Case cases[] = {
      {"anything/at/all", "*", true},
      {"doc", "doc/*", true},
      {"doc/a.md", "doc/*", true},
      {"doctor/x.md", "doc/*", true},
      {"src/doc", "doc/*", false},
      {"src/main.rs", "*.rs", true},
      {"src/bars", "*.rs", true},
      {"changelog", "*.log", true},
      {"main.rs.bak", "*.rs", false},
      {"tmp", "tmp/", true},
      {"libs/tmp", "tmp/", true},
      {"src/tmpfile.rs", "tmp/", true},
      {"tools/build.rs", "/build", true},
      {"tools/build.rs", "build/", true},
      {"keep.rs", "!keep.rs", false},
      {"a/!keep.rs", "!keep.rs", true},
      {"readme.md", "README", false},
      {"x", "/*", true},
      {"x", "*.", true},
      {"x", "", true},
      {"x", "///", true},
      {"src/main.rs", "src/*.rs", false},
      {"src/*.rs", "src/*.rs", true},
      {"a.rs", "*.rs/*", false},
      {"*.rs/x", "*.rs/*", true},
      {"abc", "b", true},
      {"abc", "d", false},
      {"a?c", "?", true},
  };
  for (const auto& c : cases) EXPECT_EQ(simple_match(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(ExtensionTable, Lookups) {
  // Enough entries that probes collide and wrap around the table.
  std::vector<std::pair<std::string, std::uint32_t>> entries = {{"c", 1}, {"h", 2}, {"", 3}, {"tar.gz", 4}, {"c", 9}};
  // Each value is 100 plus the number in the name, so x0 must give 100 and x199 must give 299,
  // while x200 is the first name left out.
  for (std::uint32_t i = 0; i < 200; ++i) entries.emplace_back("x" + std::to_string(i), 100 + i);
  const ExtensionTable table = make_extension_table(entries);
  struct Case {
    std::string ext;
    std::optional<std::uint32_t> value;
  };
  const std::vector<Case> cases = {
      {"c", 1},  // the first of a repeated extension
      {"C", 1},
      {"h", 2},
      {"", 3},  // a name ending in a dot
      {"TAR.GZ", 4},
      {"x0", 100},
      {"X199", 299},
      {"x200", std::nullopt},
      {"cc", std::nullopt},
      {"\xc3\x89", std::nullopt},
      {std::string(300, 'c'), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::uint32_t* found = find_extension(table, c.ext);
    if (c.value) {
      ASSERT_NE(found, nullptr) << c.ext;
      EXPECT_EQ(*found, *c.value) << c.ext;
    } else {
      EXPECT_EQ(found, nullptr) << c.ext;
    }
  }
  // The empty extension is a real key in the table above, so an empty table must still report it
  // as absent.
  EXPECT_EQ(find_extension(make_extension_table({}), ""), nullptr);
}

TEST(Gitignore, Parsing) {
  using V = std::vector<std::string>;
  EXPECT_EQ(parse_gitignore_patterns("target/\n  # comment\n\n*.tmp"), (V{"target/", "*.tmp"}));
  EXPECT_EQ(parse_gitignore_patterns("target/\r\n  # comment\r\n\r\n*.tmp\r\n"), (V{"target/", "*.tmp"}));
  // One byte that is not valid UTF-8 discards the whole list, the good line before it included.
  EXPECT_EQ(parse_gitignore_patterns("ok\n\xff\n"), V{});
  // A byte-order mark is not stripped, so the line does not begin with "#" and is kept as a
  // pattern.
  EXPECT_EQ(parse_gitignore_patterns("\xEF\xBB\xBF# not a comment\n"), (V{"\xEF\xBB\xBF# not a comment"}));
  // Trimming covers Unicode spaces such as U+00A0 and U+3000, not just ASCII ones.
  EXPECT_EQ(parse_gitignore_patterns("\u00a0 !keep \u3000\n/build\n"), (V{"!keep", "/build"}));
  EXPECT_EQ(parse_gitignore_patterns(""), V{});
}

TEST(Gitignore, OnlyARegularFileIsRead) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char base[] = "/tmp/dirtally-unit-XXXXXX";
  ASSERT_TRUE(mkdtemp(base));
  std::string root = base;
  EXPECT_TRUE(load_gitignore_patterns(root).empty());
  ASSERT_EQ(mkfifo((root + "/.gitignore").c_str(), 0644), 0);  // must not block
  EXPECT_TRUE(load_gitignore_patterns(root).empty());
  // The FIFO must go first: opening it for writing would wait for a reader that never comes.
  std::filesystem::remove(root + "/.gitignore");
  std::ofstream(root + "/.gitignore") << "a\nb\n";
  EXPECT_EQ(load_gitignore_patterns(root), (std::vector<std::string>{"a", "b"}));
  std::filesystem::remove_all(root);
}

TEST(Subtrees, SumEachDirectoryIntoItsAncestors) {
  ScanResult result;
  result.root = "/r";
  result.dirs = {DirData{"r", 0, false, {1}, {}}, DirData{"a", 0, false, {2, 3}, {1, 10}},
                 DirData{"b", 1, false, {}, {2, 5}}, DirData{"e", 1, false, {}, {}}};
  // Directory a adds its own {1, 10} to b's {2, 5} for {3, 15}, and the root, with nothing of its
  // own, gets the same.
  EXPECT_EQ(sum_subtrees(result), (SubtreeTallies{{3, 15}, {3, 15}, {2, 5}, {0, 0}}));
  // The root is its own parent (index 0), so its tally must not be added to itself: {4, 0} stays
  // {4, 0}.
  result.dirs = {DirData{"r", 0, false, {}, {4, 0}}};
  EXPECT_EQ(sum_subtrees(result), (SubtreeTallies{{4, 0}}));
}

// A random tree walked for real: the result must hold together and must not
// depend on the schedule.
TEST(ScanTree, InvariantsOnAGeneratedTree) {
  char base[] = "/tmp/dirtally-unit-XXXXXX";
  ASSERT_TRUE(mkdtemp(base));
  std::string root = base;
  // The fixed seed builds the same tree on every run.
  std::mt19937 random(42);
  std::vector<std::string> dirs{root};
  const char* names[] = {"a.c", "b.h", "c.rs", "d.txt", "E.C", "f.go", "g"};
  for (int i = 0; i < 400; ++i) {
    // Picking among all directories made so far gives both deep chains and wide levels, and the
    // parent always exists already.
    std::string parent = dirs[random() % dirs.size()];
    std::string dir = parent + "/d" + std::to_string(i);
    std::filesystem::create_directory(dir);
    dirs.push_back(dir);
    // Zero to four files each, so some directories stay empty; the number in front keeps names in
    // one directory distinct.
    for (auto f = random() % 5; f > 0; --f) std::ofstream(dir + "/" + std::to_string(f) + names[random() % 7]);
  }
  auto extensions = build_extensions({"c", "rust"}, {"txt"}, HeaderMode::Include);
  ASSERT_TRUE(extensions);
  const DiskPlan disk;
  const CountPlan count{.classify = {.extensions = *extensions}};
  auto first = scan_tree(root, disk, count);
  ASSERT_TRUE(first);
  const ScanResult& r = *first;
  // Directories without counted files are listed too: the 400 made above plus the root.
  EXPECT_EQ(r.dirs.size(), dirs.size());
  std::uint64_t files = 0, with_files = 0;
  for (size_t i = 0; i < r.dirs.size(); ++i) {
    files += r.dirs[i].own.files();
    if (i > 0 && r.dirs[i].own.files() > 0) ++with_files;
    for (size_t c = 0; c < r.dirs[i].children.size(); ++c) {
      DirIndex child = r.dirs[i].children[c];
      // Fatal on failure, because the next checks use child as an index.
      ASSERT_LT(child, r.dirs.size());
      // Parents come before their children, so a single backwards pass can finish each subtree
      // before its parent.
      EXPECT_GT(child, i);
      EXPECT_EQ(r.dirs[child].parent, i);
      if (c > 0) {
        EXPECT_LT(r.dirs[r.dirs[i].children[c - 1]].name, r.dirs[child].name);
      }
    }
  }
  EXPECT_EQ(files, r.total.files());
  EXPECT_EQ(with_files, r.dirs_with_files);
  std::uint64_t by_language = 0;
  for (const auto& counted : r.languages) by_language += counted.tally.files();
  // Not an equality: txt was requested as an extension, not a language, so its files need not
  // appear under any language.
  EXPECT_LE(by_language, r.total.files());
  const SubtreeTallies counts = sum_subtrees(r);
  EXPECT_EQ(counts[ROOT_DIR], r.total);

  for (int run = 0; run < 5; ++run) {
    auto again = scan_tree(root, disk, count);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->total, r.total);
    EXPECT_EQ(again->languages, r.languages);
    const SubtreeTallies again_counts = sum_subtrees(*again);
    // Compared as multisets, so directories may take other indexes from run to run while repeated
    // counts still have to match.
    std::multiset<std::uint64_t> a, b;
    for (const auto& tally : counts) a.insert(tally.files());
    for (const auto& tally : again_counts) b.insert(tally.files());
    EXPECT_EQ(a, b);
  }
  std::filesystem::remove_all(root);
}

TEST(ScanTree, EmptyRootAndFileSystemRootName) {
  char base[] = "/tmp/dirtally-unit-XXXXXX";
  ASSERT_TRUE(mkdtemp(base));
  auto rust = build_extensions({"rust"}, {}, HeaderMode::Include);
  ASSERT_TRUE(rust);
  auto result = scan_tree(base, DiskPlan{}, CountPlan{.classify = {.extensions = *rust}});
  ASSERT_TRUE(result);
  // The root is listed even when empty, but a language without files gets no entry.
  EXPECT_EQ(result->dirs.size(), 1u);
  EXPECT_EQ(result->total.files(), 0u);
  EXPECT_TRUE(result->languages.empty());
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace dirtally
