// --bytes: each counted file's size, in every report, on disk and in commits.
#include <gtest/gtest.h>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;

// Checks the sizes that --bytes reports for files on disk, in a commit, in a comparison and in the
// history. The tests share the repository made by build, whose a.c is larger on disk than in HEAD,
// so an expected size shows which of the two was read. The totals are sums of the literal contents
// written there, so editing a string changes several expectations.
e2e::Outcome run(const GitTree& tree, std::vector<std::string> args) { return tree.report(std::move(args)); }

// Committed, then one file grown on disk; a link to a file outside.
void build(GitTree& tree) {
  // The sizes are 7, 4, 11 and 0 bytes. m.rs has no final newline but still counts as one line;
  // e.c is empty and counts as a file only.
  tree.file("a.c", "int a;\n").file("src/b.c", "x\ny\n").file("src/m.rs", "fn main(){}").file("src/e.c", "");
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm one");
  // Left uncommitted: a.c is now 14 bytes on disk and still 7 in HEAD. The second file lands
  // outside the repository.
  tree.file("a.c", "int a;\nint b;\n").file("../outside.c", "0123456789");
  // The target is resolved from src/, so two steps up lead out of the work tree to outside.c.
  tree.symlink("../../outside.c", "src/link.c");
}

TEST(Bytes, EveryReportCarriesThemLast) {
  GitTree tree;
  build(tree);
  auto text = run(tree, {"--lang", "c,rust", "--bytes", "--lines"});
  EXPECT_EQ(text.status, 0) << text.err;
  // 14 + 4 + 11 + 0 = 29 bytes; the link is not followed here, so there are 4 files rather than 5.
  EXPECT_EQ(text.out,
            "c,rust file statistics (Tree View):\n"
            "============================================================\n"
            "proj/ (4 files, 5 lines, 29 bytes)\n"
            "└── src/ (3 files, 3 lines, 15 bytes)\n"
            "============================================================\n"
            "Total matching files: 4\n"
            "Total lines: 5\n"
            "Total bytes: 29\n"
            "Directories containing files: 1\n"
            "Languages (Top 5): c=3,rust=1\n"
            "Lines by language (Top 5): c=4,rust=1\n"
            "Bytes by language (Top 5): c=18,rust=11\n"
            "Scan time: <masked>\n");
  auto files = run(tree, {"--lang", "c", "--bytes", "--format", "files", "--follow-symlinks"});
  // With links followed, link.c is listed with its target's 10 bytes, not the length of the link's
  // own text.
  EXPECT_EQ(files.out, "c\t14\ta.c\nc\t4\tsrc/b.c\nc\t0\tsrc/e.c\nc\t10\tsrc/link.c\n");
  auto json = run(tree, {"--lang", "rust", "--bytes", "--format", "json"});
  EXPECT_NE(json.out.find("\"language_counts\":{\"rust\": 1},\"language_bytes\":{\"rust\": 11},\"max_depth\":null,"
                          "\"total_files\":1,\"total_bytes\":11,\"dirs_with_files\":1,"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"path\":\"/ROOT/src\",\"files\":1,\"bytes\":11,\"children\":[]"), std::string::npos)
      << json.out;
}

TEST(Bytes, CommitsTakeTheBlobsSizeAndCompareShowsTheChange) {
  GitTree tree;
  build(tree);
  auto rev = run(tree, {"--lang", "c", "--bytes", "--rev", "HEAD", "--format", "files"});
  EXPECT_EQ(rev.status, 0) << rev.err;
  // a.c has the committed 7 bytes, not the 14 on disk.
  EXPECT_EQ(rev.out, "c\t7\ta.c\nc\t4\tsrc/b.c\nc\t0\tsrc/e.c\n");
  auto compare = run(tree, {"--lang", "c", "--bytes", "--compare", "HEAD", "--max-depth", "1"});
  // The C files hold 14 + 4 + 0 = 18 bytes on disk against 11 in HEAD: +7 bytes with no change in
  // the number of files.
  EXPECT_NE(compare.out.find("proj/ (3 files, 18 bytes; +0, +7)\n"), std::string::npos) << compare.out;
  EXPECT_NE(compare.out.find("Total bytes: 18 (+7)\n"), std::string::npos) << compare.out;
  auto history = run(tree, {"--lang", "c", "--bytes", "--lines", "--history", "all"});
  // The columns checked are files, lines and bytes: 3 files, 1 + 2 + 0 lines and 7 + 4 + 0 bytes,
  // all from the commit.
  EXPECT_NE(history.out.find(" 3 3 11 c=3\n"), std::string::npos) << history.out;
}

}  // namespace
