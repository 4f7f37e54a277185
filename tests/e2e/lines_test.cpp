// --lines: line counts per directory and language, in both reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"

namespace {

using e2e::Outcome;
using e2e::replace_all;
using e2e::run_dirtally;

// Puts the tree's root first and the extra options after it, then rewrites got.out so that the
// expected strings can be fixed text. got.err is returned as the program wrote it, so a test that
// checks a path there must build it with real_path itself.
Outcome run_on(const e2e::Tree& tree, std::vector<std::string> extra, const e2e::RunOptions& options = {}) {
  std::vector<std::string> args{tree.root()};
  args.insert(args.end(), extra.begin(), extra.end());
  Outcome got = run_dirtally(args, options);
  // The report shows the resolved path, so the text to replace is real_path(tree.root()), which
  // can differ from tree.root() when a temporary directory lies behind a link.
  got.out = replace_all(e2e::mask_scan_time(got.out), e2e::real_path(tree.root()), "/srv/proj");
  return got;
}

// Files of every shape: no final line feed, CRLF, empty, one line, a file
// with no language, and a binary one.
void build_tree(e2e::Tree& tree) {
  // A last line without a line feed still counts, so "a\nb" is 2, and CRLF ends one line, not two.
  // The blob needs its explicit length of 4, since a string built from the bare literal would stop
  // at the first NUL; its one line feed plus the bytes after it make 2 lines. readme.txt is not
  // selected, so docs/ must not appear in a report.
  tree.file("main.go", "package main\n\nfunc main() {}\n")  // 3
      .file("src/a.go", "a\nb")                             // 2
      .file("src/crlf.go", "x\r\ny\r\n")                    // 2
      .file("src/lib/one.rs", "fn f() {}\n")                // 1
      .file("src/lib/empty.rs", "")                         // 0
      .file("src/lib/kit.kit", "")                          // 0, language kit
      .file("data/blob.zz", std::string("\0\n\0\xff", 4))   // 2, no language
      .file("docs/readme.txt", "not counted\n");
}

// The languages stand out of order here and the reports must print them sorted, as go,kit,rust.
// The zz extension belongs to no language: its file is in the total of 7 but not in the language
// counts, which add up to 3 + 2 + 1 = 6.
const std::vector<std::string> SELECTION{"--lang", "go,rust,kit", "--ext", "zz"};

std::vector<std::string> with_selection(std::vector<std::string> extra) {
  extra.insert(extra.begin(), SELECTION.begin(), SELECTION.end());
  return extra;
}

TEST(Lines, TextReportInBothCountModes) {
  e2e::Tree tree;
  build_tree(tree);
  // Shared by all three runs, since neither the count mode nor --min-count may change the totals.
  // Go has 3 + 2 + 2 = 7 lines and rust 1; the blob's 2 bring the total to 10. The 3 directories
  // are data, src and src/lib; the root is left out although main.go lies in it.
  const std::string totals =
      "============================================================\n"
      "Total matching files: 7\n"
      "Total lines: 10\n"
      "Directories containing files: 3\n"
      "Languages (Top 5): go=3,rust=2,kit=1\n"
      "Lines by language (Top 5): go=7,rust=1,kit=0\n"
      "Scan time: <masked>\n";
  Outcome tree_mode = run_on(tree, with_selection({"--lines"}));
  EXPECT_EQ(tree_mode.status, 0) << tree_mode.err;
  // In tree mode a directory includes everything below it: src has its own 2 files and 4 lines
  // plus the 3 files and 1 line of lib, which gives 5 and 5. The nouns follow the number, so both
  // "1 file" and "1 line" are singular.
  EXPECT_EQ(tree_mode.out,
            "go,kit,rust file statistics (Tree View):\n"
            "============================================================\n"
            "proj/ (7 files, 10 lines)\n"
            "├── data/ (1 file, 2 lines)\n"
            "└── src/ (5 files, 5 lines)\n"
            "    └── lib/ (3 files, 1 line)\n" +
                totals);
  Outcome direct = run_on(tree, with_selection({"--lines", "--count-mode", "direct"}));
  // Direct counts leave out what lies in subdirectories, so the root keeps main.go alone and src
  // its 2 files with 2 + 2 lines.
  EXPECT_EQ(direct.out,
            "go,kit,rust file statistics (Tree View):\n"
            "============================================================\n"
            "proj/ (1 file, 3 lines)\n"
            "├── data/ (1 file, 2 lines)\n"
            "└── src/ (2 files, 4 lines)\n"
            "    └── lib/ (3 files, 1 line)\n" +
                totals);
  // Visibility stays a matter of files: lib holds 3 files and 1 line.
  Outcome limited = run_on(tree, with_selection({"--lines", "--min-count", "3"}));
  // data/ goes because it has 1 file, whatever its lines, yet its file and 2 lines stay in the
  // root's counts and in the totals.
  EXPECT_EQ(limited.out,
            "go,kit,rust file statistics (Tree View):\n"
            "============================================================\n"
            "proj/ (7 files, 10 lines)\n"
            "└── src/ (5 files, 5 lines)\n"
            "    └── lib/ (3 files, 1 line)\n" +
                totals);
}

TEST(Lines, JsonReportCarriesLinesBesideFiles) {
  e2e::Tree tree;
  build_tree(tree);
  Outcome compact = run_on(tree, with_selection({"--lines", "--format", "json", "--max-depth", "1"}));
  EXPECT_EQ(compact.status, 0) << compact.err;
  // Depth 1 cuts the output and not the counting: src has an empty children array but still
  // reports the 5 files and 5 lines that include lib.
  EXPECT_EQ(compact.out,
            R"({"root":"proj","path":"/srv/proj","count_mode":"tree","lang":"go,kit,rust",)"
            R"("language_counts":{"go": 3,"kit": 1,"rust": 2},"language_lines":{"go": 7,"kit": 0,"rust": 1},)"
            R"("max_depth":1,"total_files":7,"total_lines":10,"dirs_with_files":3,)"
            R"("tree":{"name":"proj","path":"/srv/proj","files":7,"lines":10,"children":[)"
            R"({"name":"data","path":"/srv/proj/data","files":1,"lines":2,"children":[]},)"
            R"({"name":"src","path":"/srv/proj/src","files":5,"lines":5,"children":[]}]}})");
  Outcome pretty = run_on(tree, with_selection({"--lines", "--format", "json", "--json-pretty", "--count-mode",
                                                "direct", "--min-count", "3"}));
  // src has only 2 direct files, below the minimum of 3, and stays because its child lib has 3;
  // data has 1 and no children, so it goes. The comparison is byte for byte, so the three spaces
  // after "tree": are part of the format.
  EXPECT_EQ(pretty.out, R"({
  "root": "proj",
  "path": "/srv/proj",
  "count_mode": "direct",
  "lang": "go,kit,rust",
  "language_counts": {"go": 3, "kit": 1, "rust": 2},
  "language_lines": {"go": 7, "kit": 0, "rust": 1},
  "max_depth": null,
  "total_files": 7,
  "total_lines": 10,
  "dirs_with_files": 3,
  "tree":   {
    "name":"proj",
    "path":"/srv/proj",
    "files":1,
    "lines":3,
    "children":[
    {
      "name":"src",
      "path":"/srv/proj/src",
      "files":2,
      "lines":4,
      "children":[
      {
        "name":"lib",
        "path":"/srv/proj/src/lib",
        "files":3,
        "lines":1,
        "children":[]
      }
      ]
    }
    ]
  }
})");
}

TEST(Lines, WithoutTheFlagNothingIsRead) {
  e2e::Tree tree;
  tree.file("a.go", "x\n");
  chmod(tree.path("a.go").c_str(), 0);
  // Permission bits do not stop root, so the run has to drop to another user for mode 0 to mean
  // anything. Status 0 then shows that the file was counted by its name without being opened.
  Outcome got = run_on(tree, {"--lang", "go"}, {.as_nobody = true});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out.find("lines"), std::string::npos);
}

TEST(Lines, UnreadableFileFailsTheRunUnlessExcluded) {
  e2e::Tree tree;
  tree.file("ok.go", "x\n").file("sub/locked.go", "y\n");
  chmod(tree.path("sub/locked.go").c_str(), 0);
  Outcome got = run_on(tree, {"--lang", "go", "--lines"}, {.as_nobody = true});
  EXPECT_EQ(got.status, 1);
  // One unreadable file fails the whole run: standard output stays empty, with no partial report
  // that could be taken for a full one.
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "error: failed to read " + e2e::real_path(tree.root()) +
                         "/sub/locked.go: Permission denied (os error 13)\n");
  // The pattern matches part of the file name, and an excluded file is never opened, so its mode
  // no longer matters and only the line of ok.go is counted.
  got = run_on(tree, {"--lang", "go", "--lines", "--exclude", "locked"}, {.as_nobody = true});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_NE(got.out.find("Total lines: 1\n"), std::string::npos);
}

TEST(Lines, LinksToFilesAndFifos) {
  e2e::Tree tree;
  // The link's target is relative to links/, hence the "../". The fifo has a matching name but
  // must not be opened for reading, which would block until a writer came.
  tree.file("real/a.go", "1\n2\n3\n").symlink("../real/a.go", "links/b.go").fifo("pipe.go");
  // Not followed, a link is no file; followed, it counts as its target.
  Outcome plain = run_on(tree, {"--lang", "go", "--lines"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("Total matching files: 1\nTotal lines: 3\n"), std::string::npos) << plain.out;
  Outcome followed = run_on(tree, {"--lang", "go", "--lines", "--follow-symlinks"});
  EXPECT_EQ(followed.status, 0) << followed.err;
  EXPECT_NE(followed.out.find("├── links/ (1 file, 3 lines)\n"), std::string::npos) << followed.out;
  // The same file is counted once under each name, so its 3 lines appear twice: 2 files and 6
  // lines.
  EXPECT_NE(followed.out.find("Total matching files: 2\nTotal lines: 6\n"), std::string::npos) << followed.out;
}

}  // namespace

namespace {

// A run long enough for the progress line: a large sparse file, read whole,
// with the program stopped for most of a second early on.
TEST(Progress, ShownOnATerminalOnlyAndErasedBeforeTheReport) {
  e2e::Tree tree;
  tree.file("small.c", "x\n").file("big.c");
  // truncate gives the file a size of 1 GiB without writing any data, so the test needs little
  // disk space. The shift is done in off_t, and the test stops here if the file cannot be made, as
  // the run would then be too short.
  ASSERT_EQ(truncate(tree.path("big.c").c_str(), off_t{1} << 30), 0);
  const std::vector<std::string> args{"--lang", "c", "--lines"};
  Outcome on_tty = run_on(tree, args, {.stderr_tty = true, .pause_after_ms = 20, .pause_for_ms = 700});
  // The same work without a terminal is the control: its error stream must stay empty, and its
  // report must equal the one from the terminal run.
  Outcome plain = run_on(tree, args);
  EXPECT_EQ(on_tty.status, 0);
  EXPECT_EQ(on_tty.out, plain.out);
  EXPECT_EQ(plain.err, "");
  // Updates of "\r{text}\x1b[K", then "\r\x1b[K" to erase the line.
  ASSERT_TRUE(on_tty.err.starts_with("\r")) << on_tty.err;
  ASSERT_TRUE(on_tty.err.ends_with("\x1b[K\r\x1b[K")) << on_tty.err;
  // Only the fixed words are looked for, since the numbers between them depend on when an update
  // happens to be written.
  EXPECT_NE(on_tty.err.find(" directories, "), std::string::npos) << on_tty.err;
  EXPECT_NE(on_tty.err.find(" matching files, "), std::string::npos) << on_tty.err;
  EXPECT_NE(on_tty.err.find(" read\x1b[K"), std::string::npos) << on_tty.err;
  // A line feed would move the cursor to a new line, and the erase at the end could no longer
  // reach the text above it.
  EXPECT_EQ(on_tty.err.find('\n'), std::string::npos);
}

// A short run shows nothing, terminal or not.
TEST(Progress, NotShownForAShortRun) {
  e2e::Tree tree;
  tree.file("a.c", "x\n");
  // Standard error is a terminal here, so only the shortness of the run can keep the progress line
  // away.
  Outcome got = run_on(tree, {"--lang", "c"}, {.stderr_tty = true});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
}

}  // namespace
