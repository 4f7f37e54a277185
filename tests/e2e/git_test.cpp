// --git: the counted files are the ones git itself lists with
// `git ls-files --cached --others --exclude-standard`, checked against git on
// generated repositories, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;
using e2e::run_dirtally;

// What the hidden rule leaves of git's listing: git's file set knows no
// list of skipped names.
std::set<std::string> without_hidden(const std::string& listing) {
  std::set<std::string> kept;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line, '\0');) {
    if (line.empty() || line.back() == '/') continue;
    bool keep = true;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, '/');)
      if (part.front() == '.') keep = false;
    if (keep) kept.insert(line);
  }
  return kept;
}

// The paths of a --format files listing.
std::set<std::string> listed_paths(const std::string& files) {
  std::set<std::string> paths;
  std::istringstream lines(files);
  // Tabs inside a path are escaped in this format, so the last tab on a line is the one before the
  // path, with or without a line count column. Collecting into a set means the comparison ignores
  // order.
  for (std::string line; std::getline(lines, line);) paths.insert(line.substr(line.rfind('\t') + 1));
  return paths;
}

// Covers the extension of each name that generate() draws, so a missing file there can only come
// from the ignore rules and not from the file type.
const std::string ALL_EXTS = "c,o,log,txt,md,tmp";

std::set<std::string> git_listing(const GitTree& tree) {
  return without_hidden(tree.git("ls-files -z --cached --others --exclude-standard"));
}

std::set<std::string> dirtally_listing(const GitTree& tree) {
  auto got = tree.dirtally({"--git", "--ext", ALL_EXTS, "--lang", "c", "--format", "files"});
  EXPECT_EQ(got.status, 0) << got.err;
  return listed_paths(got.out);
}

// Trees of a few directories with .gitignore files drawn from a small
// grammar, some files tracked though ignored.
void generate(GitTree& tree, unsigned seed) {
  std::mt19937 random(seed);
  const char* const dirs[] = {"", "a", "a/b", "a/b/c", "d", "d/a", "lib", "lib/x", "a/lib", "build", "a/third_party"};
  const char* const names[] = {"main.c", "x.o", "notes.md", "debug.log", "a.c", "b.txt", "keep.tmp", "lib.c"};
  const char* const patterns[] = {
      "*.o",      "*.log",   "lib/",     "/d",     "a/**/c", "**/x",    "b/**",  "!important.log",
      "!*.log",   "a.c",     "[ab].c",   "?.c",    "/a.c",   "!lib.c",  "d/a",   "c/",
      "*.t[mx]*", "\\#x",    "notes.*",  "!/lib/", "x/",     "main.c ", "**",    "!b.txt",
      "*.c",      "!main.c", "lib/**/y", "a/b/",   "*",      "!*/",     "/*.md", "**/b/*.txt"};
  for (const char* dir : dirs) {
    for (const char* name : names)
      if (random() % 3 == 0) tree.file(std::string(dir) + (*dir ? "/" : "") + name, "x\n");
    if (random() % 2 == 0) {
      std::string ignore;
      for (auto n = random() % 4 + 1; n > 0; --n)
        ignore += std::string(patterns[random() % std::size(patterns)]) + "\n";
      tree.file(std::string(dir) + (*dir ? "/" : "") + ".gitignore", ignore);
    }
  }
}

TEST(GitFileSet, EqualsGitsOwnListingOnGeneratedTrees) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    GitTree tree;
    generate(tree, seed);
    tree.git("init -q");
    // The repository's exclude file ranks below any .gitignore, so this adds a second level of
    // precedence for a third of the seeds.
    if (seed % 3 == 0) tree.file(".git/info/exclude", "*.md\n!notes.md\n");
    // Some files tracked, ignored or not: every third that exists.
    std::mt19937 random(seed * 7);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root())) {
      // Relative to the root, as git wants it. The test for ".git/" with its slash keeps out the
      // repository's own files but lets .gitignore files be tracked too.
      const std::string rel = entry.path().string().substr(tree.root().size() + 1);
      if (entry.is_regular_file() && rel.find(".git/") != 0 && random() % 3 == 0) tree.git("add -f -- '" + rel + "'");
    }
    // A commit leaves the index as it was, so the listing must not depend on whether one exists.
    if (seed % 4 == 0) tree.git("commit -qm one");
    EXPECT_EQ(dirtally_listing(tree), git_listing(tree)) << "seed " << seed;
  }
}

// The rules of the parent directory drop x.log and skipped/b.c, while tracked.c stays because it
// is in the index. Paths are printed relative to the scanned directory, not to the repository.
TEST(GitFileSet, FromASubdirectoryTheRulesAboveApply) {
  GitTree tree;
  tree.file(".gitignore", "*.log\nsub/skipped/\n")
      .file("sub/a.c")
      .file("sub/x.log")
      .file("sub/skipped/b.c")
      .file("sub/skipped/tracked.c");
  tree.git("init -q");
  // Without -f git refuses to add a file below an ignored directory.
  tree.git("add -f sub/skipped/tracked.c");
  auto got = run_dirtally({tree.path("sub"), "--git", "--ext", ALL_EXTS, "--format", "files"},
                          e2e::RunOptions{.env = tree.env()});
  EXPECT_EQ(got.out, "c\ta.c\nc\tskipped/tracked.c\n");
  // Even when the scanned root is itself ignored, its tracked files count and its untracked b.c
  // does not.
  auto ignored_root =
      run_dirtally({tree.path("sub/skipped"), "--git", "--format", "files"}, e2e::RunOptions{.env = tree.env()});
  EXPECT_EQ(ignored_root.out, "c\ttracked.c\n");
}

TEST(GitFileSet, OutsideARepositoryTheTreesOwnRulesAndTheGlobalFileApply) {
  GitTree tree;
  tree.file(".gitignore", "*.log\n").file("a.c").file("b.log").file("gen/c.c").file("keep/d.c");
  tree.file("keep/.gitignore", "d.c\n");
  // The fixture sets XDG_CONFIG_HOME to this .config, where git looks for git/ignore as the global
  // ignore file. The home folder lies beside the scanned root, so it never shows up in a listing.
  std::filesystem::create_directories(tree.home() + "/.config/git");
  std::ofstream(tree.home() + "/.config/git/ignore") << "gen/\n";
  // Each of the other files falls to a different source: b.log to the root's .gitignore, keep/d.c
  // to the one in keep, gen/c.c to the global file.
  auto got = tree.dirtally({"--git", "--ext", ALL_EXTS, "--format", "files"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "c\ta.c\n");
  // A fresh repository of the same tree lists the same.
  tree.git("init -q");
  EXPECT_EQ(dirtally_listing(tree), git_listing(tree));
}

TEST(GitFileSet, NestedRepositoryAndSubmoduleUseTheirOwnIndexAndRules) {
  GitTree tree;
  tree.file("top.c").file("nested/in.c").file("nested/x.o").file("nested/.gitignore", "*.o\n");
  tree.file("lib/src/s.c").file("lib/s.log");
  tree.git("init -q");
  tree.git("init -q", "nested");
  tree.git("init -q", "lib");
  tree.file("lib/.gitignore", "*.log\n");
  tree.git("add -A", "lib");
  // The commit has to come before the outer add: git can record lib as a submodule entry only if
  // lib has a commit to point to.
  tree.git("commit -qm lib", "lib");
  tree.git("add top.c lib");
  // The outer rules say nothing about *.log, so lib/s.log can be left out only through lib's own
  // .gitignore. The nested repository is never added to the outer index, yet its in.c is still
  // expected.
  tree.file(".gitignore", "*.o\n");
  auto got = tree.dirtally({"--git", "--ext", ALL_EXTS, "--format", "files"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "c\tlib/src/s.c\nc\tnested/in.c\nc\ttop.c\n");
}

// The walk tells from a directory's listing whether it holds a .gitignore or
// a .git; a listing too long for that asks the system, with the same answer.
TEST(GitFileSet, LongListingsFindTheirIgnoreFileAndRepository) {
  GitTree tree;
  tree.file("top.c").file("big/.gitignore", "*.o\n").file("big/x.o").file("big/sub/y.o").file("small/z.o");
  tree.file("small/.gitignore", "*.o\n!keep.o\n").file("small/keep.o");
  std::set<std::string> expected = {"top.c", "small/keep.o"};
  for (int i = 0; i < 6000; ++i) {
    const std::string name = "big/a_file_with_a_rather_long_name_" + std::to_string(i) + ".c";
    tree.file(name);
    expected.insert(name);
  }
  tree.git("init -q");
  tree.git("init -q", "big");
  EXPECT_EQ(dirtally_listing(tree), expected);
}

// An index of more than a megabyte is read in chunks on the pool: tracked
// files under ignore rules, in every part of it, are still found.
TEST(GitFileSet, ALargeIndexGivesGitsOwnListing) {
  GitTree tree;
  for (int dir = 0; dir < 24; ++dir) {
    const std::string top = "dir" + std::to_string(dir);
    tree.file(top + "/.gitignore", dir % 2 == 0 ? "*.o\n" : "sub1/\n*.log\n");
    for (int i = 0; i < 520; ++i) {
      const std::string name = "/sub" + std::to_string(i % 3) + "/a_file_with_a_rather_long_name_" + std::to_string(i);
      tree.file(top + name + (i % 50 == 7 ? ".o" : i % 50 == 9 ? ".log" : ".c"));
    }
  }
  tree.git("init -q");
  tree.git("add -A");
  // Ignored files tracked all the same, spread over the index.
  tree.git(
      "add -f dir0/sub1/a_file_with_a_rather_long_name_7.o dir11/sub1/a_file_with_a_rather_long_name_4.c "
      "dir23/sub0/a_file_with_a_rather_long_name_9.log dir17/sub1/a_file_with_a_rather_long_name_259.log");
  ASSERT_GT(std::filesystem::file_size(tree.root() + "/.git/index"), std::uintmax_t{1} << 20);
  EXPECT_EQ(dirtally_listing(tree), git_listing(tree));
}

// A nested repository's index is read in the middle of the walk, on one of
// its threads; read in chunks, it must leave the walk's other directories
// as they were.
TEST(GitFileSet, ALargeNestedIndexReadDuringTheWalk) {
  GitTree tree;
  std::set<std::string> expected;
  for (int dir = 0; dir < 60; ++dir) {
    for (int i = 0; i < 40; ++i) {
      const std::string name =
          "outer" + std::to_string(dir) + "/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".c";
      tree.file(name);
      expected.insert(name);
    }
  }
  tree.file("nested/.gitignore", "*.o\n");
  for (int i = 0; i < 10400; ++i) {
    const std::string name =
        "nested/sub" + std::to_string(i % 13) + "/a_file_with_a_rather_long_name_" + std::to_string(i);
    tree.file(name + (i % 100 == 3 ? ".o" : ".c"));
  }
  tree.git("init -q");
  tree.git("init -q", "nested");
  tree.git("add -A", "nested");
  tree.git("add -f sub5/a_file_with_a_rather_long_name_603.o", "nested");
  ASSERT_GT(std::filesystem::file_size(tree.root() + "/nested/.git/index"), std::uintmax_t{1} << 20);
  for (const std::string& path : without_hidden(tree.git("ls-files -z --cached --others --exclude-standard", "nested")))
    expected.insert("nested/" + path);
  for (int run = 0; run < 5; ++run) EXPECT_EQ(dirtally_listing(tree), expected) << "run " << run;
}

// Here the result differs on purpose from ls-files --cached, which would still print b.c from the
// index.
TEST(GitFileSet, TrackedFilesMissingOnDiskAreNotCounted) {
  GitTree tree;
  tree.file("a.c").file("b.c");
  tree.git("init -q");
  tree.git("add a.c b.c");
  std::filesystem::remove(tree.path("b.c"));
  EXPECT_EQ(tree.dirtally({"--git", "--format", "files"}).out, "c\ta.c\n");
}

TEST(GitFileSet, WithoutGitTheRootDialectStaysAsItWas) {
  GitTree tree;
  tree.file(".gitignore", "*.s\n").file("docs/a.c").file("src/b.c");
  tree.git("init -q");
  // Without --git the pattern *.s also takes out the directory docs, though its name has no dot.
  // Git's rules match only names ending in ".s", so docs/a.c comes back below.
  EXPECT_EQ(tree.dirtally({"--format", "files"}).out, "c\tsrc/b.c\n");
  EXPECT_EQ(tree.dirtally({"--git", "--format", "files"}).out, "c\tdocs/a.c\nc\tsrc/b.c\n");
}

TEST(GitFailures, CorruptIndexAndUnreadableIgnoreFiles) {
  GitTree tree;
  tree.file("a.c").file("sub/b.c");
  tree.git("init -q");
  tree.git("add a.c");
  // The first four bytes are the valid index signature, so reading fails on what follows it. Only
  // the start of the message is checked, up to the reader's own wording.
  tree.file(".git/index", "DIRC garbage");
  auto corrupt = tree.dirtally({"--git"});
  EXPECT_EQ(corrupt.status, 1);
  EXPECT_EQ(corrupt.out, "");
  EXPECT_TRUE(corrupt.err.starts_with("error: failed to read " + e2e::real_path(tree.root()) + "/.git/index: "))
      << corrupt.err;

  // The broken index must go first, or its error would be reported again instead of the one for
  // the ignore file.
  std::filesystem::remove(tree.path(".git/index"));
  tree.file("sub/.gitignore", "x\n").chmod_path("sub/.gitignore", 0);
  // Root could read a file of mode 0, so the run drops to nobody to get the permission error.
  auto unreadable = run_dirtally({tree.root(), "--git"}, e2e::RunOptions{.as_nobody = true, .env = tree.env()});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err, "error: failed to read " + e2e::real_path(tree.root()) +
                                "/sub/.gitignore: Permission denied (os error 13)\n");
}

TEST(GitFileSet, ARepositoryOfAnotherOwnerIsReadAnyway) {
  GitTree tree;
  tree.file(".gitignore", "*.o\n").file("a.c").file("b.o").file("sub/c.c");
  tree.git("init -q");
  tree.git("add a.c");
  // As nobody, the repository belongs to someone else: git itself refuses it
  // ("dubious ownership"), dirtally only reads it.
  auto got = run_dirtally({tree.root(), "--git", "--ext", ALL_EXTS, "--format", "files"},
                          e2e::RunOptions{.as_nobody = true, .env = tree.env()});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "c\ta.c\nc\tsub/c.c\n");
}

// Conflicting options end with status 2 and a usage hint, unlike the status 1 of a failed read, so
// no fixture is needed.
TEST(GitFailures, CannotBeCombinedWithNoGitignore) {
  auto got = run_dirtally({".", "--git", "--no-gitignore"});
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "error: --git cannot be combined with --no-gitignore\nuse --help for usage.\n");
}

}  // namespace

namespace {

// A clone-like repository: tracked files under names a plain walk skips,
// a tracked hidden file, and build output that git ignores.
void build_clone(GitTree& tree) {
  tree.file(".gitignore", "*.o\n/out/\n").file("src/a.c", "a\n").file("build/gen.c", "g\n");
  tree.file("third_party/lib/x.c", "x\n").file(".ci/check.c", "c\n").file("node_modules/m.js", "m\n");
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm one");
  tree.file("out/built.c", "b\n").file("src/a.o", "o\n");
}

}  // namespace

TEST(GitFileSet, CountsTrackedFilesUnderSkippedNames) {
  GitTree tree;
  build_clone(tree);
  auto got = tree.dirtally({"--git", "--lang", "c", "--format", "files"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "c\tbuild/gen.c\nc\tsrc/a.c\nc\tthird_party/lib/x.c\n");
  auto hidden = tree.dirtally({"--git", "--hidden", "--lang", "c", "--format", "files"});
  EXPECT_EQ(hidden.out, "c\t.ci/check.c\nc\tbuild/gen.c\nc\tsrc/a.c\nc\tthird_party/lib/x.c\n");
  // A plain walk still skips them, and .git is never entered.
  auto plain = tree.dirtally({"--no-gitignore", "--hidden", "--lang", "c", "--format", "files"});
  EXPECT_EQ(plain.out, "c\t.ci/check.c\nc\tsrc/a.c\n");
}

TEST(Compare, ACleanCloneAgainstHeadShowsNoChange) {
  GitTree tree;
  build_clone(tree);
  for (const auto& extra : std::vector<std::vector<std::string>>{{}, {"--hidden"}, {"--lines"}, {"--git"}}) {
    auto args = extra;
    args.insert(args.end(), {"--compare", "HEAD", "--lang", "all"});
    auto got = tree.dirtally(args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out.find(", +"), std::string::npos) << got.out;
    EXPECT_EQ(got.out.find(", -"), std::string::npos) << got.out;
    EXPECT_NE(got.out.find("Changed languages (Top 5): \n"), std::string::npos) << got.out;
  }
  // Without ignore rules the disk side is every file, so the build output
  // counts as added.
  auto everything = tree.dirtally({"--compare", "HEAD", "--no-gitignore", "--lang", "c"});
  EXPECT_NE(everything.out.find("Total matching files: 4 (+1)\n"), std::string::npos) << everything.out;
  EXPECT_NE(everything.out.find("├── out/ (1, +1)\n"), std::string::npos) << everything.out;
}
