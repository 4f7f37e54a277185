#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "git/index.h"
#include "git/index_trees.h"
#include "git_scratch.h"

namespace dirtally::git_test {
namespace {

// The index's trees, as a walk that matches the index reads them.
std::expected<IndexTrees, std::string> read_index_trees(const std::string& path) {
  auto tracked = read_git_index(path, IndexDetail::Modes);
  if (!tracked) return std::unexpected(std::move(tracked.error()));
  return tracked->trees();
}

TrackedPaths read_index(const fs::path& repo) {
  auto paths = read_git_index((repo / ".git/index").string());
  if (!paths) throw std::runtime_error(paths.error());
  return std::move(*paths);
}

// git ls-files --stage: each path once, with whether it is a gitlink.
std::map<std::string, bool> git_tracked(const fs::path& repo, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {"ls-files", "--stage", "-z"};
  args.insert(args.end(), options.begin(), options.end());
  std::string out = git(repo, args);
  std::map<std::string, bool> tracked;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\0', start);
    std::string line = out.substr(start, end - start);
    start = end + 1;
    std::string path = line.substr(line.find('\t') + 1);
    if (line.starts_with("040000")) continue;  // a sparse directory
    tracked[path] = line.starts_with("160000");
  }
  return tracked;
}

std::map<std::string, bool> ours(const TrackedPaths& paths) {
  std::map<std::string, bool> tracked;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto [it, added] = tracked.emplace(paths.path(i), paths.is_gitlink(i));
    EXPECT_TRUE(added) << "twice: " << it->first;
    if (i > 0) {
      EXPECT_LT(paths.path(i - 1), paths.path(i));
    }
  }
  return tracked;
}

// Every path is found by going down directory by directory, and every
// directory's range holds exactly the paths below it.
void expect_lookups_agree(const TrackedPaths& paths, const std::map<std::string, bool>& tracked) {
  std::map<std::string, std::size_t> below;
  for (const auto& [path, gitlink] : tracked) {
    TrackedRange range = paths.root();
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
      ++below[path.substr(0, slash)];
      range = range.sub_range(std::string_view(path).substr(start, slash - start));
    }
    std::string name = path.substr(start);
    EXPECT_EQ(range.contains_file(name), !gitlink) << path;
    EXPECT_EQ(range.contains_gitlink(name), gitlink) << path;
  }
  for (const auto& [dir, count] : below) {
    TrackedRange range = paths.root();
    std::size_t start = 0;
    for (std::size_t slash; (slash = dir.find('/', start)) != std::string::npos; start = slash + 1) {
      range = range.sub_range(std::string_view(dir).substr(start, slash - start));
    }
    EXPECT_EQ(range.sub_range(std::string_view(dir).substr(start)).size(), count) << dir;
  }
}

// A work tree whose names sort around '/': "a-b", "a.b" and "a0" fall on
// both sides of "a/", and a directory "ab" shares a's first letter.
void write_tricky_tree(const fs::path& repo) {
  for (const char* path : {"a/x", "a/sub/y", "a/sub/deeper/z", "a-b", "a.b", "a0", "ab/c", "top",
                           "spaced dir/file name", "\xff\xfe-not-utf8/\xe9t\xe9.txt"}) {
    write_file(repo / path, path);
  }
  fs::create_symlink("top", repo / "link");
}

// A repository of the tricky tree, added to its index.
fs::path tricky_repo(const ScratchDir& scratch) {
  fs::path repo = scratch / "repo";
  init_repo(repo);
  write_tricky_tree(repo);
  git(repo, {"add", "-A"});
  return repo;
}

class GitIndexVersions : public testing::TestWithParam<int> {};

TEST_P(GitIndexVersions, ReadsWhatGitLists) {
  ScratchDir scratch;
  fs::path repo = scratch / "repo";
  init_repo(repo);
  write_tricky_tree(repo);
  commit_all(repo, "tree");
  // A submodule's gitlink and an intent-to-add entry (extended flags).
  git(repo, {"update-index", "--add", "--cacheinfo", "160000," + git_line(repo, {"rev-parse", "HEAD"}) + ",a/sub/mod"});
  write_file(repo / "a/new", "new");
  git(repo, {"add", "-N", "a/new"});
  git(repo, {"update-index", "--index-version", std::to_string(GetParam())});

  TrackedPaths paths = read_index(repo);
  auto expected = git_tracked(repo);
  EXPECT_EQ(ours(paths), expected);
  EXPECT_TRUE(expected.at("a/sub/mod"));
  expect_lookups_agree(paths, expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, GitIndexVersions, testing::Values(2, 3, 4));

// The reader takes the index in reads of 256 KiB, the first from its start,
// each next one from where the last ran out. A version 2 entry is 62 fixed
// bytes and its path, NUL-padded to a multiple of 8: 64 bytes for "0", 80
// for the paths "a/%08d" and "c/%08d", 128 for the one under b/. So the
// first read ends inside the path of the 3,277th entry (a/00003275), and the
// second in the padding of the 6,553rd (c/00003274), with more of the file
// to come: a path must not be taken from a buffer that the read of its
// padding refills.
TEST(GitIndex, PathsAcrossTheReadBufferAreWhole) {
  ScratchDir scratch;
  fs::path repo = scratch / "repo";
  init_repo(repo);
  const std::string entry = "100644 " + git_line(repo, {"hash-object", "-w", "--stdin"}) + "\t";
  std::string info = entry + "0\n";
  auto add = [&](const char* prefix, int count) {
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%08d", prefix, i);
      info += entry + name + "\n";
    }
  };
  add("a/", 3276);
  info += entry + "b/" + std::string(58, 'y') + "\n";
  add("c/", 7000);
  git(repo, {"update-index", "--index-info"}, info);
  git(repo, {"update-index", "--index-version", "2"});

  TrackedPaths paths = read_index(repo);
  EXPECT_EQ(ours(paths), git_tracked(repo));
}

TEST(GitIndex, ConflictedPathAppearsOnce) {
  ScratchDir scratch;
  fs::path repo = scratch / "repo";
  init_repo(repo);
  write_file(repo / "dir/clash.txt", "base\n");
  commit_all(repo, "base");
  git(repo, {"checkout", "-q", "-b", "side"});
  write_file(repo / "dir/clash.txt", "side\n");
  commit_all(repo, "side");
  git(repo, {"checkout", "-q", "main"});
  write_file(repo / "dir/clash.txt", "main\n");
  commit_all(repo, "main");
  EXPECT_NE(run_git(repo, {"merge", "-q", "side"}).status, 0);
  ASSERT_NE(git(repo, {"ls-files", "--unmerged"}), "");

  TrackedPaths paths = read_index(repo);
  EXPECT_EQ(ours(paths), git_tracked(repo));
  EXPECT_TRUE(paths.root().sub_range("dir").contains_file("clash.txt"));
}

TEST(GitIndex, RangesAreExactAroundSlashes) {
  ScratchDir scratch;
  const fs::path repo = tricky_repo(scratch);
  TrackedPaths paths = read_index(repo);
  TrackedRange a = paths.root().sub_range("a");
  EXPECT_EQ(a.size(), 3u);
  EXPECT_TRUE(a.contains_file("x"));
  EXPECT_FALSE(a.contains_file("sub"));  // a directory, not a file
  EXPECT_FALSE(paths.root().contains_file("a"));
  EXPECT_TRUE(paths.root().contains_file("a-b"));
  EXPECT_TRUE(paths.root().contains_file("link"));
  EXPECT_EQ(a.sub_range("sub").sub_range("deeper").size(), 1u);
  EXPECT_EQ(a.sub_range("sub/deeper").size(), 1u);
  EXPECT_TRUE(a.sub_range("missing").empty());
  EXPECT_TRUE(paths.root().sub_range("top").empty());  // a file has no range
  EXPECT_TRUE(paths.root().sub_range("").empty());
  EXPECT_TRUE(a.sub_range("missing").sub_range("x").empty());
}

TEST(GitIndex, SparseDirectoriesAreLeftOut) {
  ScratchDir scratch;
  fs::path repo = scratch / "repo";
  init_repo(repo);
  for (const char* path : {"out/of/cone.txt", "in/cone.txt", "top.txt"}) write_file(repo / path, path);
  commit_all(repo, "tree");
  git(repo, {"sparse-checkout", "set", "--cone", "--sparse-index", "in"});
  ASSERT_NE(git(repo, {"ls-files", "--sparse"}).find("out/\n"), std::string::npos);

  TrackedPaths paths = read_index(repo);
  EXPECT_EQ(ours(paths), git_tracked(repo, {"--sparse"}));
  EXPECT_TRUE(paths.root().sub_range("out").empty());
}

TEST(GitIndex, MissingIndexIsEmpty) {
  ScratchDir scratch;
  init_repo(scratch / "repo");
  TrackedPaths paths = read_index(scratch / "repo");
  EXPECT_EQ(paths.size(), 0u);
  EXPECT_TRUE(paths.root().empty());
  EXPECT_FALSE(paths.root().contains_file("x"));
  EXPECT_TRUE(paths.root().sub_range("x").empty());
}

struct Damage {
  const char* name;
  // Turns a good index into a bad one.
  std::string (*apply)(std::string index);
  const char* reason;
};

const Damage damages[] = {
    {"empty", [](std::string) { return std::string(); }, "the file is truncated"},
    {"signature", [](std::string index) { return index.replace(0, 4, "CRID"); }, "not an index file"},
    {"version", [](std::string index) { return index.replace(4, 4, std::string("\0\0\0\5", 4)); },
     "unsupported index version 5"},
    {"count", [](std::string index) { return index.replace(8, 4, "\x7f\xff\xff\xff"); }, "the entry count is corrupt"},
    // The entries take 72 bytes each: this cuts the last one's name.
    {"cut in an entry", [](std::string index) { return index.substr(0, 12 + 3 * 72 - 1); }, "the file is truncated"},
    {"no checksum", [](std::string index) { return index.substr(0, index.size() - 10); }, "the file is truncated"},
    {"required extension",
     [](std::string index) { return index.insert(index.size() - 20, std::string("abcd\0\0\0\0", 8)); },
     "unsupported index extension \"abcd\""},
};

TEST(GitIndex, DamagedIndexIsAnError) {
  ScratchDir scratch;
  fs::path repo = scratch / "repo";
  init_repo(repo);
  for (const char* path : {"one", "two/three", "four"}) write_file(repo / path, path);
  git(repo, {"add", "-A"});
  std::string good = read_file(repo / ".git/index");
  std::string path = (scratch / "index").string();
  for (const Damage& damage : damages) {
    write_file(path, damage.apply(good));
    auto paths = read_git_index(path);
    ASSERT_FALSE(paths) << damage.name;
    EXPECT_EQ(paths.error(), "failed to read " + path + ": " + damage.reason) << damage.name;
  }
  // An optional extension (upper-case) is skipped.
  write_file(path, std::string(good).insert(good.size() - 20, std::string("ABCD\0\0\0\2xy", 10)));
  EXPECT_TRUE(read_git_index(path));
}

TEST(GitIndex, OutOfOrderEntriesAreAnError) {
  ScratchDir scratch;
  fs::path repo = scratch / "repo";
  init_repo(repo);
  // Two entries of equal length: swapping their names breaks the order.
  write_file(repo / "aa", "1");
  write_file(repo / "bb", "2");
  git(repo, {"add", "-A"});
  std::string index = read_file(repo / ".git/index");
  // Version 2: 12 bytes of header, then 62 bytes before each name, and each
  // entry padded to 72 bytes.
  ASSERT_EQ(index.substr(12 + 62, 2), "aa");
  ASSERT_EQ(index.substr(12 + 72 + 62, 2), "bb");
  index.replace(12 + 62, 2, "bb").replace(12 + 72 + 62, 2, "aa");
  write_file(scratch / "index", index);
  auto paths = read_git_index((scratch / "index").string());
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), "failed to read " + (scratch / "index").string() + ": the entries are out of order");
}

TEST(GitIndex, SplitIndexIsRefused) {
  ScratchDir scratch;
  fs::path repo = scratch / "repo";
  init_repo(repo);
  write_file(repo / "file", "x");
  git(repo, {"add", "-A"});
  git(repo, {"update-index", "--split-index"});
  auto paths = read_git_index((repo / ".git/index").string());
  ASSERT_FALSE(paths);
  EXPECT_TRUE(paths.error().ends_with(": split indexes are not supported")) << paths.error();
}

TEST(GitIndex, UnreadableIndexIsAnError) {
  ScratchDir scratch;
  fs::create_directories(scratch / "index");  // a directory cannot be read as a file
  auto paths = read_git_index((scratch / "index").string());
  ASSERT_FALSE(paths);
  EXPECT_TRUE(paths.error().starts_with("failed to read " + (scratch / "index").string() + ": ")) << paths.error();
}

// The index's trees are git's own: each directory's id is the commit's
// tree there, and its count the index entries below it. A directory that
// git add changed since has none, nor have its parents.
TEST(GitIndexTrees, AreTheTreesGitWrote) {
  ScratchDir scratch;
  const fs::path repo = tricky_repo(scratch);
  git(repo, {"commit", "-qm", "one"});
  const std::string index = (repo / ".git/index").string();
  auto trees = read_index_trees(index);
  ASSERT_TRUE(trees) << trees.error();
  std::string dirs = git(repo, {"ls-tree", "-r", "-d", "--name-only", "-z", "HEAD"});
  std::vector<std::string> all{""};
  for (std::size_t start = 0, end; (end = dirs.find('\0', start)) != std::string::npos; start = end + 1)
    all.push_back(dirs.substr(start, end - start));
  for (const std::string& dir : all) {
    const IndexTree* tree = trees->find(dir);
    ASSERT_NE(tree, nullptr) << dir;
    EXPECT_EQ(to_hex(tree->id), git(repo, {"rev-parse", "HEAD:" + dir}).substr(0, 40)) << dir;
    const std::string files = git(repo, {"ls-files", "-z", "--", dir.empty() ? "." : dir});
    EXPECT_EQ(tree->entries, std::count(files.begin(), files.end(), '\0')) << dir;
  }
  EXPECT_EQ(trees->find("a/x"), nullptr);
  write_file(repo / "a/sub/new", "n");
  git(repo, {"add", "a/sub/new"});
  trees = read_index_trees(index);
  ASSERT_TRUE(trees) << trees.error();
  for (const char* changed : {"", "a", "a/sub"}) EXPECT_EQ(trees->find(changed), nullptr) << changed;
  for (const char* kept : {"a/sub/deeper", "ab"}) EXPECT_NE(trees->find(kept), nullptr) << kept;
}

// Entries other than files checked out make every tree unknown.
TEST(GitIndexTrees, NoneBesideUnusualEntries) {
  for (const std::vector<std::string>& marking :
       {std::vector<std::string>{"add", "-N", "later"}, {"update-index", "--skip-worktree", "one"}}) {
    ScratchDir scratch;
    fs::path repo = scratch / "repo";
    init_repo(repo);
    write_file(repo / "one", "1");
    write_file(repo / "dir/two", "2");
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-qm", "one"});
    write_file(repo / "later", "3");
    git(repo, marking);
    git(repo, {"write-tree"});
    auto trees = read_index_trees((repo / ".git/index").string());
    ASSERT_TRUE(trees) << trees.error();
    EXPECT_TRUE(trees->empty()) << marking[0];
    auto tracked = read_git_index((repo / ".git/index").string(), IndexDetail::Modes);
    ASSERT_TRUE(tracked);
    EXPECT_FALSE(tracked->plain()) << marking[0];
  }
}

}  // namespace
}  // namespace dirtally::git_test
