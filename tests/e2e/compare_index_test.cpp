// --compare of the disk with a commit, where the index's trees let the
// commit's counts come from the disk's. Each case changes a clean checkout
// as users do, and the report must equal the one made where no index can
// help: a copy of the work tree whose index is gone, so that its base is
// read from the commit whole. Where the disk still matches, the commit's
// objects there are not read at all: removing them changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;

// Two commits; every file dated long ago, so that no entry is racily clean.
void build_repo(GitTree& tree) {
  tree.file("src/a.c", "int a;\n").file("src/b.c", "1\n2\n").file("src/deep/d.c", "d\n");
  tree.file("lib/x.py", "x = 1\n").file("lib/y.py", "y = 2\n# two\n").file("docs/guide.md", "# Guide\n\ntext\n");
  tree.file("top.c", "int main() { return 0; }\n").file(".hidden.c", "h\n").symlink("x.py", "lib/link.py");
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm one");
  tree.git("tag v1");
  tree.file("src/c.c", "c\n").file("lib/x.py", "x = 1\nz = 3\n");
  tree.git("add -A");
  tree.git("commit -qm two");
  std::system(("find '" + tree.root() + "' -path '*/.git' -prune -o -exec touch -h -d @1000000000 {} +").c_str());
  tree.git("update-index -q --refresh");
}

// A file checked out again, dated long ago, and the index told so: git
// finds it unchanged.
void check_out_again(GitTree& tree, const std::string& rel) {
  std::filesystem::remove(tree.path(rel));
  tree.git("checkout -- " + rel);
  std::system(("touch -d @1000000000 '" + tree.path(rel) + "'").c_str());
  tree.git("update-index -q --refresh");
}

// The id of the object rev:path, and its file among the loose objects.
std::string object_file(const GitTree& tree, const std::string& object) {
  const std::string id = tree.git("rev-parse " + object).substr(0, 40);
  return tree.path(".git/objects/" + id.substr(0, 2) + "/" + id.substr(2));
}

e2e::Outcome report(const GitTree& tree, const std::string& at, std::vector<std::string> args) {
  args.insert(args.begin(), at);
  auto got = e2e::run_dirtally(args, e2e::RunOptions{.env = tree.env()});
  got.out = e2e::mask_scan_time(got.out);
  return got;
}

// The same run on a copy without an index, with its paths made the tree's.
e2e::Outcome without_index(const GitTree& tree, const std::string& rel, const std::vector<std::string>& args) {
  const std::string copy = tree.base() + "/copy";
  std::filesystem::remove_all(copy);
  std::filesystem::create_directories(copy);
  std::system(("cp -a '" + tree.root() + "' '" + copy + "/' && rm '" + copy + "/proj/.git/index'").c_str());
  const std::string at = rel.empty() ? copy + "/proj" : copy + "/proj/" + rel;
  auto got = report(tree, at, args);
  got.out = e2e::replace_all(got.out, e2e::real_path(copy + "/proj"), e2e::real_path(tree.root()));
  return got;
}

struct Change {
  const char* name;
  std::function<void(GitTree&)> apply;
  // Objects of the base commit that the run must not need.
  std::vector<std::string> unread;
};

const std::vector<Change>& changes() {
  static const std::vector<Change> all = {
      {"a clean checkout", [](GitTree&) {}, {"v1:docs", "v1:docs/guide.md", "v1:src/deep", "v1:src/deep/d.c"}},
      {"a modified file", [](GitTree& tree) { tree.file("lib/y.py", "y = 22\n"); }, {"v1:docs", "v1:src/deep"}},
      {"a file touched but unchanged",
       [](GitTree& tree) { std::system(("touch '" + tree.path("src/a.c") + "'").c_str()); },
       {"v1:docs"}},
      // Git's check finds it through its inode's change time.
      {"a file changed with its size and time kept",
       [](GitTree& tree) {
         tree.file("src/deep/d.c", "\n\n");
         std::system(("touch -d @1000000000 '" + tree.path("src/deep/d.c") + "'").c_str());
       },
       {"v1:docs"}},
      {"a new untracked file", [](GitTree& tree) { tree.file("src/deep/new.c", "n\n"); }, {"v1:docs"}},
      {"a deleted directory", [](GitTree& tree) { std::filesystem::remove_all(tree.path("src/deep")); }, {"v1:docs"}},
      {"a file renamed outside git",
       [](GitTree& tree) { std::filesystem::rename(tree.path("src/deep/d.c"), tree.path("src/deep/d.py")); },
       {"v1:docs"}},
      {"a new untracked directory", [](GitTree& tree) { tree.file("docs/more/m.md", "m\n"); }, {"v1:src/deep"}},
      {"a tracked file replaced by a link",
       [](GitTree& tree) {
         std::filesystem::remove(tree.path("src/b.c"));
         tree.symlink("a.c", "src/b.c");
       },
       {"v1:docs"}},
      // Checked out again with line ends converted: the index calls it
      // unchanged, but its bytes are not the blob's.
      {"line ends converted on checkout",
       [](GitTree& tree) {
         tree.git("config core.autocrlf true");
         check_out_again(tree, "docs/guide.md");
       },
       {}},
      {"an attribute that converts",
       [](GitTree& tree) {
         tree.file(".gitattributes", "*.md text eol=crlf\n");
         tree.git("add .gitattributes");
         tree.git("commit -qm attributes");
         check_out_again(tree, "docs/guide.md");
       },
       {}},
  };
  return all;
}

const std::vector<std::vector<std::string>>& runs() {
  static const std::vector<std::vector<std::string>> all = {
      {},
      {"--lines"},
      {"--sloc", "--format", "json"},
      {"--bytes", "--by-language"},
      {"--detect", "linguist", "--lang", "all", "--format", "json"},
      {"--hidden", "--exclude", "lib", "--lines"},
  };
  return all;
}

TEST(CompareIndex, EqualsTheBaseReadWholeAfterEveryChange) {
  for (const Change& change : changes()) {
    for (const std::string rel : {"", "src"}) {
      GitTree tree;
      build_repo(tree);
      change.apply(tree);
      for (const auto& extra : runs()) {
        auto args = extra;
        args.insert(args.begin(), {"--compare", "v1"});
        const auto expected = without_index(tree, rel, args);
        const auto got = report(tree, tree.path(rel), args);
        EXPECT_EQ(got.status, 0) << change.name << ": " << got.err;
        EXPECT_EQ(got.err, expected.err) << change.name;
        EXPECT_EQ(got.out, expected.out) << change.name << " at '" << rel << "' with " << testing::PrintToString(args);
      }
    }
  }
}

TEST(CompareIndex, LeavesUnreadWhatTheDiskStillMatches) {
  for (const Change& change : changes()) {
    GitTree tree;
    build_repo(tree);
    change.apply(tree);
    std::vector<e2e::Outcome> expected;
    for (const auto& extra : runs()) {
      auto args = extra;
      args.insert(args.begin(), {"--compare", "v1"});
      expected.push_back(report(tree, tree.root(), args));
    }
    // Named first: a blob is not found by its path once its tree is gone.
    std::vector<std::string> files;
    for (const std::string& object : change.unread) files.push_back(object_file(tree, object));
    for (const std::string& file : files) ASSERT_TRUE(std::filesystem::remove(file)) << file;
    for (std::size_t i = 0; i < runs().size(); ++i) {
      auto args = runs()[i];
      args.insert(args.begin(), {"--compare", "v1"});
      const auto got = report(tree, tree.root(), args);
      EXPECT_EQ(got.status, 0) << change.name << ": " << got.err;
      EXPECT_EQ(got.out, expected[i].out) << change.name << " with " << testing::PrintToString(args);
    }
  }
}

// A directory is shown where either side's count calls for it, and the
// base's count includes what it took from the disk below it.
TEST(CompareIndex, ShowsWhatTheBaseCountsIncludingWhatTheDiskGave) {
  GitTree tree;
  tree.file("a/m/1.c").file("a/m/2.c").file("a/r/1.c").file("a/r/2.c");
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm one");
  tree.git("tag v1");
  tree.git("rm -rq a/r");
  tree.git("commit -qm two");
  std::system(("find '" + tree.root() + "' -path '*/.git' -prune -o -exec touch -h -d @1000000000 {} +").c_str());
  tree.git("update-index -q --refresh");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--compare", "v1", "--min-count", "3"},
                                               {"--compare", "v1", "--min-count", "3", "--format", "json"}}) {
    const auto expected = without_index(tree, "", args);
    EXPECT_NE(expected.out.find(args.size() == 4 ? "a/" : "\"name\":\"a\""), std::string::npos) << expected.out;
    EXPECT_EQ(report(tree, tree.root(), args).out, expected.out);
  }
}

// A fresh clone, as git clone leaves it: its index holds the trees, though
// files written in the second its index was can only be trusted by name.
TEST(CompareIndex, AFreshCloneTakesFromTheDiskWhatTheIndexShows) {
  GitTree origin;
  build_repo(origin);
  GitTree tree;
  tree.git("clone -q '" + origin.root() + "' .");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--compare", "v1"}, {"--compare", "v1", "--lines", "--format", "json"}}) {
    const auto expected = without_index(tree, "", args);
    const auto got = report(tree, tree.root(), args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected.out) << testing::PrintToString(args);
  }
  const std::vector<std::string> names = {"--compare", "v1"};
  const auto expected = report(tree, tree.root(), names);
  ASSERT_TRUE(std::filesystem::remove(object_file(tree, "v1:docs")));
  EXPECT_EQ(report(tree, tree.root(), names).out, expected.out);
}

// Where git add has left the index without a directory's tree, the commit
// is read there, as before.
TEST(CompareIndex, ADirectoryAddedSinceIsReadFromTheCommit) {
  GitTree tree;
  build_repo(tree);
  tree.file("src/deep/new.c", "n\n");
  tree.git("add src/deep/new.c");
  const std::vector<std::string> args = {"--compare", "v1", "--lines"};
  const auto expected = without_index(tree, "", args);
  EXPECT_EQ(report(tree, tree.root(), args).out, expected.out);
  // Elsewhere the index still helps.
  std::filesystem::remove(object_file(tree, "v1:docs"));
  EXPECT_EQ(report(tree, tree.root(), args).out, expected.out);
  std::filesystem::remove(object_file(tree, "v1:src/deep"));
  const auto missing = report(tree, tree.root(), args);
  EXPECT_NE(missing.status, 0) << missing.out;
}

}  // namespace
