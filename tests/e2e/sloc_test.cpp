// --sloc: code, comment and blank lines, worked out by hand for small files
// of a few syntax features each, on disk and in a commit.
#include <gtest/gtest.h>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;

// a.c: 3 code, 4 comment, 1 blank; src/b.py: 5 code (a doc string is code),
// 1 comment; src/c.rs: nested comments, 2 comment, 1 code; e.zz (no
// language): 2 code, 1 blank.
void build(GitTree& tree) {
  tree.file("a.c", "x = 1; // n\n// n\n   \nx; /* start\n  inside\n\nend */ y;\nz;\n");
  // The empty line inside the doc string counts as code, which is how five of the six lines are
  // code and none is blank.
  tree.file("src/b.py", "def f():\n  \"\"\"Doc\n\n  \"\"\"\n  \"\"\"one\"\"\"\n  # c\n");
  tree.file("src/c.rs", "/* a /* b */ still\n*/ let x = 1;\nlet y = 2;\n");
  // The last line has no newline at its end and still counts, giving three lines.
  tree.file("e.zz", "x\n\n y");
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm one");
}

const std::vector<std::string> ARGS{"--lang", "c,python,rust", "--ext", "zz", "--sloc"};

// Takes its argument by value, so the caller's list stays as it was; the shared options go in
// front.
std::vector<std::string> with(std::vector<std::string> extra) {
  extra.insert(extra.begin(), ARGS.begin(), ARGS.end());
  return extra;
}

TEST(Sloc, TextJsonAndFileListOnDiskAndInACommit) {
  GitTree tree;
  build(tree);
  // The totals take in e.zz, while the language rows leave it out: 8 + 6 + 3 = 17 of the 20 lines,
  // and 9 of the 11 code lines.
  const std::string text =
      "c,python,rust file statistics (Tree View):\n"
      "============================================================\n"
      "proj/ (4 files, 20 lines, 11 code, 7 comments, 2 blanks)\n"
      "└── src/ (2 files, 9 lines, 6 code, 3 comments, 0 blanks)\n"
      "============================================================\n"
      "Total matching files: 4\n"
      "Total lines: 20\n"
      "Total code lines: 11\n"
      "Total comment lines: 7\n"
      "Total blank lines: 2\n"
      "Directories containing files: 1\n"
      "Languages (Top 5): c=1,python=1,rust=1\n"
      "Lines by language (Top 5): c=8,python=6,rust=3\n"
      "Code lines by language (Top 5): python=5,c=3,rust=1\n"
      "Scan time: <masked>\n";
  // Columns are language, lines, code, comments, blanks and path; e.zz leaves the first one empty.
  const std::string files =
      "c\t8\t3\t4\t1\ta.c\n"
      "\t3\t2\t0\t1\te.zz\n"
      "python\t6\t5\t1\t0\tsrc/b.py\n"
      "rust\t3\t1\t2\t0\tsrc/c.rs\n";
  for (const bool commit : {false, true}) {
    // Nothing changes on disk after the commit, so both rounds must give the same report.
    const std::vector<std::string> rev =
        commit ? std::vector<std::string>{"--rev", "HEAD"} : std::vector<std::string>{};
    auto args = with(rev);
    auto got = tree.report(args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, text) << commit;
    args.insert(args.end(), {"--format", "files"});
    EXPECT_EQ(tree.report(args).out, files) << commit;
  }
  // The searched text stops at each bytes key, so byte counts are not compared here.
  auto json = tree.report(with({"--format", "json", "--max-depth", "0", "--bytes"}));
  EXPECT_NE(json.out.find("\"language_lines\":{\"c\": 8,\"python\": 6,\"rust\": 3},\"language_code\":{\"c\": 3,"
                          "\"python\": 5,\"rust\": 1},\"language_comments\":{\"c\": 4,\"python\": 1,\"rust\": 2},"
                          "\"language_blanks\":{\"c\": 1,\"python\": 0,\"rust\": 0},\"language_bytes\":"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"total_lines\":20,\"total_code\":11,\"total_comments\":7,\"total_blanks\":2,"
                          "\"total_bytes\":"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"files\":4,\"lines\":20,\"code\":11,\"comments\":7,\"blanks\":2,\"bytes\":"),
            std::string::npos)
      << json.out;
}

TEST(Sloc, LargerThanTheHeadAndCompared) {
  GitTree tree;
  build(tree);
  // Past the 128 KiB that detection reads: a comment block, then code.
  std::string big = "/*\n";
  while (big.size() < 200 * 1024) big += " * filler\n";
  big += "*/\nint x;\n";
  tree.file("big.c", big);
  const std::uint64_t filler = (big.size() - 12) / 10;
  auto files = tree.report({"--lang", "c", "--sloc", "--format", "files", "--detect", "linguist"});
  EXPECT_NE(files.out.find("c\textension\t" + std::to_string(filler + 3) + "\t1\t" + std::to_string(filler + 2) +
                           "\t0\tbig.c\n"),
            std::string::npos)
      << files.out;
  // big.c is not in the commit, so all its n + 2 comment lines are the increase; a.c adds its 4 to
  // the total, giving n + 6.
  auto compare = tree.report({"--lang", "c", "--sloc", "--compare", "HEAD", "--max-depth", "0"});
  EXPECT_NE(compare.out.find("Total comment lines: " + std::to_string(filler + 6) + " (+" + std::to_string(filler + 2) +
                             ")\n"),
            std::string::npos)
      << compare.out;
}

}  // namespace
