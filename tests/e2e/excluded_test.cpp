// --format excluded: every entry a run left out, with the first reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;

// The root goes in front as the first argument; args is taken by value, so the caller's list stays
// as it was.
e2e::Outcome run(const GitTree& tree, std::vector<std::string> args) {
  args.insert(args.begin(), tree.root());
  return e2e::run_dirtally(args, e2e::RunOptions{.env = tree.env()});
}

// One entry per reason a walk or a commit can give.
void build(GitTree& tree) {
  tree.file(".gitignore", "*.log\n").file("a.c", "int a;\n").file("notes.rs", "fn f() {}\n");
  tree.file(".hidden/h.c").file("build/b.c").file("gen/x.c").file("run.log").file("blob.zz", "z");
  // The length 3 is given because the literal starts with a zero byte, where a plain string
  // conversion would stop and leave the file empty.
  tree.file("data.bin", std::string("\0\1\2", 3)).file("tab\tname.c", "t\n");
  tree.symlink("a.c", "link.c");
  tree.git("init -q");
  // The pattern *.log keeps run.log out of the index, so the commit can't report it.
  tree.git("add -A");
  tree.git("commit -qm one");
  ::mkfifo(tree.path("pipe").c_str(), 0644);
}

TEST(Excluded, EachReasonOfAWalkAndACommit) {
  GitTree tree;
  build(tree);
  auto walk = run(tree, {"--lang", "c", "--exclude", "gen", "--format", "excluded"});
  EXPECT_EQ(walk.status, 0) << walk.err;
  // A directory left out is one entry ending in a slash, and nothing below it is listed. The
  // middle field is filled only for unselected, which names the language found.
  EXPECT_EQ(walk.out,
            "hidden\t\t.gitignore\n"
            "hidden\t\t.hidden/\n"
            "nolanguage\t\tblob.zz\n"
            "skipped\t\tbuild/\n"
            "nolanguage\t\tdata.bin\n"
            "excluded\t\tgen/\n"
            "link\t\tlink.c\n"
            "unselected\trust\tnotes.rs\n"
            "special\t\tpipe\n"
            "ignored\t\trun.log\n");
  // With --hidden, .gitignore gets as far as the language check and .hidden/h.c is counted. The
  // committed build/ is not skipped here either.
  auto commit = run(tree, {"--lang", "c", "--exclude", "gen", "--format", "excluded", "--rev", "HEAD", "--hidden"});
  EXPECT_EQ(commit.status, 0) << commit.err;
  EXPECT_EQ(commit.out,
            "nolanguage\t\t.gitignore\n"
            "nolanguage\t\tblob.zz\n"
            "nolanguage\t\tdata.bin\n"
            "excluded\t\tgen/\n"
            "link\t\tlink.c\n"
            "unselected\trust\tnotes.rs\n");
  // The zero byte file is now binary instead of nolanguage.
  auto linguist = run(tree, {"--lang", "c", "--detect", "linguist", "--git", "--format", "excluded"});
  EXPECT_NE(linguist.out.find("binary\t\tdata.bin\n"), std::string::npos) << linguist.out;
  EXPECT_NE(linguist.out.find("unselected\trust\tnotes.rs\n"), std::string::npos) << linguist.out;
  EXPECT_NE(linguist.out.find("ignored\t\trun.log\n"), std::string::npos) << linguist.out;
}

TEST(Excluded, CannotBeCombinedWithCompareOrHistory) {
  GitTree tree;
  build(tree);
  for (const auto& other : {"--compare", "--history"}) {
    auto got = run(tree, {"--format", "excluded", other, "HEAD"});
    // --history is run again with all, replacing the first result. The std::string makes this
    // compare text, not pointers.
    if (std::string(other) == "--history") got = run(tree, {"--format", "excluded", other, "all"});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err,
              "error: --format excluded cannot be combined with " + std::string(other) + "\nuse --help for usage.\n");
  }
}

}  // namespace
