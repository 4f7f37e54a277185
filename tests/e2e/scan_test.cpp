// The walk: which entries are seen, entered and counted.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using e2e::Outcome;
using e2e::run_dirtally;

// Every recorded directory with its direct count: the walk's result laid bare.
Outcome scan(const e2e::Tree& tree, std::vector<std::string> extra, const e2e::RunOptions& options = {}) {
  // --show-empty also lists directories without a match, and direct counts keep each number to the
  // directory itself, so a wrong skip shows up exactly where it happened.
  std::vector<std::string> args{tree.root(), "--show-empty", "--count-mode", "direct"};
  args.insert(args.end(), extra.begin(), extra.end());
  Outcome got = run_dirtally(args, options);
  got.out = e2e::mask_scan_time(got.out);
  return got;
}

// Builds the whole expected report around the tree lines. total counts the root's files as well,
// while dirs leaves out the root itself.
std::string report(const std::string& caption, const std::string& tree, int total, int dirs, const std::string& langs) {
  return caption +
         " file statistics (Tree View):\n"
         "============================================================\n" +
         tree +
         "============================================================\n"
         "Total matching files: " +
         std::to_string(total) + "\nDirectories containing files: " + std::to_string(dirs) +
         "\nLanguages (Top 5): " + langs + "\nScan time: <masked>\n";
}

// One tree that shows every skip rule of the walk.
void build_rules_tree(e2e::Tree& tree) {
  // The names come in pairs: build and Build, node_modules at the top and below sub, target.d and
  // dist.rs, which only begin like directory names one might skip. This shows that skipping goes
  // by the whole name, minds its case and works at any depth.
  tree.files({"main.rs", "Main.RS", ".rs", "notes.", "archive.tar.gz", ".eslintrc.js", ".hidden/a.rs", "Build/a.rs",
              "build/a.rs", "sub/build/a.rs", "sub/node_modules/a.rs", "target.d/a.rs", "node_modules/a.rs",
              "src/lib.rs", "out", "dist.rs"});
  // A fifo has a matching name but is not a regular file, so it is not counted in any of the runs.
  tree.fifo("x.rs");
  tree.symlink("main.rs", "link.rs");
  tree.symlink("nowhere.rs", "dangling.rs");
  // These two links lead back to the root, one from the root itself and one from src/, so a walk
  // that follows links has to notice directories it has already seen.
  tree.symlink(".", "loop");
  tree.symlink("..", "src/up");
  // outside/ lies next to the root and not in it, so its file can be reached only through linkdir.
  tree.dir("../outside").file("../outside/a.rs");
  tree.symlink(tree.base() + "/outside", "linkdir");
}

TEST(Walk, SkipRules) {
  e2e::Tree tree;
  build_rules_tree(tree);
  Outcome got = scan(tree, {"--lang", "rust"});
  // The root's 3 files are main.rs, Main.RS and dist.rs. sub/ is entered and shown with 0, since
  // both of its subdirectories are skipped. The 3 directories with files are Build, src and
  // target.d.
  EXPECT_EQ(got.out, report("rust",
                            "proj/ (3)\n"
                            "├── Build/ (1)\n"
                            "├── src/ (1)\n"
                            "├── sub/ (0)\n"
                            "└── target.d/ (1)\n",
                            6, 3, "rust=6"));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
}

TEST(Walk, HiddenEntries) {
  e2e::Tree tree;
  build_rules_tree(tree);
  Outcome got = scan(tree, {"--lang", "rust", "--hidden"});
  // Only .hidden/a.rs is added. The root stays at 3 although ".rs" is now seen: a name that is
  // just a dot and letters has no extension.
  EXPECT_EQ(got.out, report("rust",
                            "proj/ (3)\n"
                            "├── .hidden/ (1)\n"
                            "├── Build/ (1)\n"
                            "├── src/ (1)\n"
                            "├── sub/ (0)\n"
                            "└── target.d/ (1)\n",
                            7, 4, "rust=7"));
}

TEST(Walk, FollowSymlinks) {
  e2e::Tree tree;
  build_rules_tree(tree);
  Outcome got = scan(tree, {"--lang", "rust", "--follow-symlinks"});
  // link.rs raises the root to 4 and linkdir adds 1, which makes 8. loop and up are listed with 0
  // but not walked again, and the dangling link counts nowhere.
  EXPECT_EQ(got.out, report("rust",
                            "proj/ (4)\n"
                            "├── Build/ (1)\n"
                            "├── linkdir/ (1)\n"
                            "├── loop/ (0)\n"
                            "├── src/ (1)\n"
                            "│   └── up/ (0)\n"
                            "├── sub/ (0)\n"
                            "└── target.d/ (1)\n",
                            8, 4, "rust=8"));
  EXPECT_EQ(got.status, 0);
}

TEST(Walk, PatternsFromExcludeAndGitignore) {
  e2e::Tree tree;
  build_rules_tree(tree);
  // Line ends are CRLF to show that the carriage return does not become part of a pattern. The
  // blank line must not turn into an empty pattern either, which would exclude everything, as the
  // last case here shows. "*.RS" removes Main.RS and leaves main.rs.
  tree.file(".gitignore", "Build/\r\n  # comment\r\n\r\n*.RS\r\n");
  Outcome got = scan(tree, {"--lang", "rust", "--exclude", "target"});
  EXPECT_EQ(got.out, report("rust",
                            "proj/ (2)\n"
                            "├── src/ (1)\n"
                            "└── sub/ (0)\n",
                            3, 1, "rust=3"));
  // Without .gitignore, Main.RS and Build/ are back. The pattern has slashes at both ends and
  // still removes the directory src: 3 + 1 + 1 = 5.
  got = scan(tree, {"--lang", "rust", "--no-gitignore", "--exclude", "/src/"});
  EXPECT_EQ(got.out, report("rust",
                            "proj/ (3)\n"
                            "├── Build/ (1)\n"
                            "├── sub/ (0)\n"
                            "└── target.d/ (1)\n",
                            5, 2, "rust=5"));
  // An empty pattern matches everything: the root is all that is left.
  got = scan(tree, {"--lang", "rust", "--exclude", ""});
  EXPECT_EQ(got.out, report("rust", "proj/ (0)\n", 0, 0, ""));
}

TEST(Walk, ExtensionsAndLanguages) {
  e2e::Tree tree;
  tree.files({"a.c", "b.h", "c.hpp", "d.cc", "e.H", "f.weird", "g.tar.gz", "h.gz"});
  // x.hpp comes in through the header rule and is tallied under c++; an
  // extension without a language counts in the totals only.
  Outcome got = scan(tree, {"--lang", "c", "--ext", "weird,.GZ"});
  // .c and .h in either case make c=3, and c.hpp makes c++=1. The extensions may be given with a
  // dot and in capitals, and only the last part of g.tar.gz is compared, so three more files bring
  // the total to 7; d.cc is not selected.
  EXPECT_EQ(got.out, report("c", "proj/ (7)\n", 7, 0, "c=3,c++=1"));
}

TEST(Walk, UnreadableDirectoryFailsTheRun) {
  e2e::Tree tree;
  tree.files({"a.rs", "locked/b.rs", "open/c.rs"});
  // No class of user has the read bit, so the directory can be entered but not listed. The run
  // needs as_nobody because root is not held back by modes.
  tree.chmod_path("locked", 0311);
  Outcome got = run_dirtally({tree.root(), "--lang", "rust"}, {.as_nobody = true});
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "error: failed to read " + e2e::real_path(tree.root()) + "/locked: Permission denied (os error 13)\n");
  EXPECT_EQ(got.status, 1);
  // Not entered, so not a failure.
  got = run_dirtally({tree.root(), "--lang", "rust", "--exclude", "locked"}, {.as_nobody = true});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
}

TEST(Walk, ListableButNotSearchableDirectoryDropsItsEntries) {
  e2e::Tree tree;
  tree.files({"a.rs", "noexec/b.rs", "noexec/sub/c.rs"});
  // The reverse case: the names can be listed, but without the search bit nothing can be learned
  // about the entries. They are dropped without an error, sub/ included, and the directory itself
  // stays with 0.
  tree.chmod_path("noexec", 0644);
  Outcome got = scan(tree, {"--lang", "rust"}, {.as_nobody = true});
  EXPECT_EQ(got.out, report("rust",
                            "proj/ (1)\n"
                            "└── noexec/ (0)\n",
                            1, 0, "rust=1"));
  EXPECT_EQ(got.status, 0);
}

TEST(Walk, DeepChainPastPathMax) {
  e2e::Tree tree;
  // Each level adds two bytes; the file at depth 2900 lies past PATH_MAX and
  // is dropped, as the system could not name it.
  tree.chain("", 3000, {{10, "a.rs"}, {1000, "b.rs"}, {2900, "c.rs"}});
  Outcome got = run_dirtally({tree.root(), "--lang", "rust", "--format", "json"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  // The files at depths 10 and 1000 are counted, and so are their two directories; the one at 2900
  // is missing without an error message.
  EXPECT_NE(got.out.find("\"total_files\":2,\"dirs_with_files\":2"), std::string::npos);
  got = run_dirtally({tree.root(), "--lang", "rust"});
  EXPECT_EQ(got.status, 0);
}

TEST(Walk, WideDirectory) {
  e2e::Tree tree;
  tree.dir("wide");
  // Files are created relative to this descriptor, which spares looking up the whole path 200000
  // times.
  int fd = open(tree.path("wide").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 200000; ++i) {
    // Odd numbers get .rs and even ones .txt, so exactly half of the entries, 100000, must be
    // counted.
    std::string name = std::to_string(i) + (i % 2 ? ".rs" : ".txt");
    close(openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644));
  }
  close(fd);
  Outcome got = run_dirtally({tree.root(), "--lang", "rust"});
  EXPECT_EQ(e2e::mask_scan_time(got.out), report("rust",
                                                 "proj/ (100000)\n"
                                                 "└── wide/ (100000)\n",
                                                 100000, 1, "rust=100000"));
}

}  // namespace
