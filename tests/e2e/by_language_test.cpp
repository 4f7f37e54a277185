// --by-language: each directory's own languages beside its counts.
#include <gtest/gtest.h>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;

// Runs the program on a small git repository and checks the language counts that --by-language
// adds to each directory in tree, compare and history reports. Each test fills a GitTree through
// build and passes its arguments to run. Edits made after build stay uncommitted, so HEAD keeps
// the first state as the base. The expected strings are counted from build's files, so a change
// there means recounting them.
e2e::Outcome run(const GitTree& tree, std::vector<std::string> args) { return tree.report(std::move(args)); }

// Five of the six files match c, c++ and go; docs/n.txt matches none, which gives the tests a
// directory with a count of 0.
void build(GitTree& tree) {
  tree.file("a.c", "a\n").file("src/b.cpp", "b\n").file("src/c.cpp", "c\n").file("src/d.c", "d\n");
  tree.file("src/x/y.go", "package y\n").file("docs/n.txt", "n\n");
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm one");
}

TEST(ByLanguage, TextNodesInBothCountModes) {
  GitTree tree;
  build(tree);
  auto got = run(tree, {"--lang", "c,c++,go", "--by-language", "--show-empty"});
  EXPECT_EQ(got.status, 0) << got.err;
  // In the default mode a node counts everything below it: src/ has b.cpp, c.cpp, d.c and x/y.go,
  // hence 4, with the larger language count first.
  EXPECT_EQ(got.out,
            "c,c++,go file statistics (Tree View):\n"
            "============================================================\n"
            "proj/ (5)  c=2,c++=2,go=1\n"
            "├── docs/ (0)\n"
            "└── src/ (4)  c++=2,c=1,go=1\n"
            "    └── x/ (1)  go=1\n"
            "============================================================\n"
            "Total matching files: 5\n"
            "Directories containing files: 2\n"
            "Languages (Top 5): c=2,c++=2,go=1\n"
            "Scan time: <masked>\n");
  // In direct mode a node counts only its own files, so the root drops from 5 to 1 (a.c). Without
  // --show-empty, docs/ is gone too.
  auto direct = run(tree, {"--lang", "c,c++,go", "--by-language", "--count-mode", "direct"});
  EXPECT_NE(direct.out.find("proj/ (1)  c=1\n└── src/ (3)  c++=2,c=1\n    └── x/ (1)  go=1\n"), std::string::npos)
      << direct.out;
}

TEST(ByLanguage, CompareShowsEachNodesChangesAndJsonItsMembers) {
  GitTree tree;
  build(tree);
  tree.file("src/e.cpp", "e\n").file("src/x/z.go", "package y\n");
  tree.git("rm -q a.c");
  auto got = run(tree, {"--lang", "c,c++,go", "--by-language", "--compare", "HEAD"});
  EXPECT_EQ(got.status, 0) << got.err;
  // Two files added and one removed make 5 + 2 - 1 = 6 at the root. The d.c in src/ is unchanged,
  // so c is absent from that node's changes.
  EXPECT_NE(got.out.find("proj/ (6, +1)  c=-1,c++=+1,go=+1\n└── src/ (6, +2)  c++=+1,go=+1\n"
                         "    └── x/ (2, +1)  go=+1\n"),
            std::string::npos)
      << got.out;
  auto json = run(
      tree, {"--lang", "go", "--by-language", "--lines", "--compare", "HEAD", "--format", "json", "--max-depth", "0"});
  // Depth 0 leaves children empty, yet the root still counts both go files in src/x, one line
  // each, against one in the commit.
  EXPECT_NE(json.out.find("\"tree\":{\"name\":\"proj\",\"path\":\"/ROOT\",\"files\":2,\"base_files\":1,\"lines\":2,"
                          "\"base_lines\":1,\"language_counts\":{\"go\": 2},\"base_language_counts\":{\"go\": 1},"
                          "\"language_lines\":{\"go\": 2},\"base_language_lines\":{\"go\": 1},\"children\":[]}"),
            std::string::npos)
      << json.out;
}

TEST(ByLanguage, HistoryJsonNodesCarryThemAndTextStaysAsItWas) {
  GitTree tree;
  build(tree);
  auto json = run(tree, {"--lang", "go", "--by-language", "--history", "all", "--format", "json", "--max-depth", "0"});
  EXPECT_NE(json.out.find("\"files\":1,\"language_counts\":{\"go\": 1},\"children\":[]"), std::string::npos)
      << json.out;
  auto plain = run(tree, {"--lang", "go", "--history", "all"});
  auto with = run(tree, {"--lang", "go", "--history", "all", "--by-language"});
  EXPECT_EQ(with.out, plain.out);
}

}  // namespace
