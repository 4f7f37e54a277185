/*
 * Checks revision lookup, tree listing, blob reading and first-parent history, mostly against what
 * git prints for the same repository. The fixture builds one small repository for the suite and
 * opens it anew for each test; from there a revision resolves to a commit, the commit leads to a
 * tree, and tree entries give the ids of blobs to read. Failures are checked as closely as
 * successes, down to the message text and whether an object is missing or damaged. The last two
 * tests build repositories of their own, a shallow clone and one with an overwritten object.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "git/blob.h"
#include "git/discovery.h"
#include "git/repository.h"
#include "git/tree.h"
#include "git_scratch.h"

namespace dirtally::git_test {
namespace {

// main: A (tagged v1, annotated) - B - M, where M merges side: A - S.
class GitObjects : public testing::Test {
 protected:
  // The order of steps makes the graph: v1 is set while A is the tip, side leaves main before B
  // exists, and the merge runs on main, which makes B the first parent of M and S the second. The
  // tests depend on this through HEAD^2, main~10 and the paths missing at v1.
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir;
    fs::path repo = scratch_->path() / "repo";
    init_repo(repo);
    write_file(repo / "dir/sub/code.c", "int main(void) { return 0; }\n");
    write_file(repo / "dir/readme", "read me\n");
    // The length of 14 keeps the bytes after the embedded NUL; without it the string would end
    // after "bytes ".
    write_file(repo / "top.txt", std::string("bytes \0 and \xff\n", 14));
    commit_all(repo, "A");
    git(repo, {"tag", "-a", "-m", "release", "v1"});
    git(repo, {"checkout", "-q", "-b", "side"});
    write_file(repo / "side.txt", "side\n");
    commit_all(repo, "S");
    git(repo, {"checkout", "-q", "main"});
    write_file(repo / "dir/sub/more.c", "int more;\n");
    commit_all(repo, "B");
    git(repo, {"merge", "-q", "--no-ff", "-m", "M", "side"});
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  void SetUp() override {
    auto location = discover_git_repository(repo_path().string());
    // The result has two layers: the first test rules out an error, the second a search that found
    // no repository. A fatal failure here makes gtest skip the test body, so repo_ is set whenever
    // a test runs.
    ASSERT_TRUE(location && *location);
    auto opened = open_git_repository(**location);
    ASSERT_TRUE(opened) << opened.error();
    repo_ = std::make_unique<GitRepository>(std::move(*opened));
  }

  static fs::path repo_path() { return scratch_->path() / "repo"; }
  static std::string rev_parse(const std::string& rev) { return git_line(repo_path(), {"rev-parse", rev}); }

  // For revisions that must resolve: a failure becomes an exception carrying the message. Tests of
  // failing revisions call resolve_git_revision directly.
  GitCommit resolve(const std::string& rev) {
    auto commit = resolve_git_revision(*repo_, rev);
    if (!commit) throw std::runtime_error(commit.error());
    return std::move(*commit);
  }

  static ScratchDir* scratch_;
  std::unique_ptr<GitRepository> repo_;
};

ScratchDir* GitObjects::scratch_ = nullptr;

TEST_F(GitObjects, RevisionsResolveToCommitsAsGitSays) {
  std::string a = rev_parse("v1^{commit}");
  // Covers branches, HEAD, an annotated tag, ancestor and second-parent syntax, and an id both
  // shortened to 7 digits and in full.
  for (const std::string& rev :
       std::vector<std::string>{"main", "HEAD", "v1", "HEAD~1", "HEAD^2", "side", a.substr(0, 7), a}) {
    GitCommit commit = resolve(rev);
    EXPECT_EQ(to_hex(commit.id), rev_parse(rev + "^{commit}")) << rev;
    // The commit keeps the revision as it was typed, not the id it resolved to; the messages
    // ending in "at v1" show that text.
    EXPECT_EQ(commit.rev, rev);
    EXPECT_EQ(std::to_string(commit.time), git_line(repo_path(), {"log", "-1", "--format=%ct", rev})) << rev;
  }
  EXPECT_NE(rev_parse("v1"), a);  // the tag object itself was peeled
}

TEST_F(GitObjects, RevisionsThatNameNoCommitFail) {
  const std::string tree = rev_parse("HEAD^{tree}");
  const std::string blob = rev_parse("HEAD:top.txt");
  // Two kinds of failure: a revision that finds nothing, which includes the empty one and a
  // well-formed id of no object, and one that finds an object other than a commit. Messages repeat
  // the revision as given, so a shortened id stays short.
  const std::pair<std::string, std::string> cases[] = {
      {"nope", "unknown revision: nope"},
      {"main~10", "unknown revision: main~10"},
      {"", "unknown revision: "},
      {std::string(40, 'a'), "unknown revision: " + std::string(40, 'a')},
      {"HEAD:top.txt", "not a commit: HEAD:top.txt is a blob"},
      {tree, "not a commit: " + tree + " is a tree"},
      {blob.substr(0, 8), "not a commit: " + blob.substr(0, 8) + " is a blob"},
  };
  for (const auto& [rev, message] : cases) {
    auto commit = resolve_git_revision(*repo_, rev);
    ASSERT_FALSE(commit) << rev;
    EXPECT_EQ(commit.error(), message);
  }
}

TEST_F(GitObjects, SubtreeEntriesMatchLsTree) {
  GitCommit commit = resolve("main");
  auto tree = subtree_at(*repo_, commit, "dir/sub");
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(to_hex(tree->id()), rev_parse("main:dir/sub"));
  std::string listed;
  for (std::size_t i = 0; i < tree->size(); ++i) {
    GitTreeEntry entry = tree->entry(i);
    char mode[8];
    // Six octal digits with leading zeros, as ls-tree prints them: 100644 for a plain file, 040000
    // for a directory. The buffer has room for them and the final NUL.
    std::snprintf(mode, sizeof mode, "%06o", entry.mode);
    listed += std::string(mode) + (entry.mode == GIT_MODE_TREE ? " tree " : " blob ") + to_hex(entry.id) + "\t" +
              std::string(entry.name) + '\0';
  }
  // One comparison of the whole listing checks modes, ids and names, and also the order and number
  // of entries.
  EXPECT_EQ(listed, git(repo_path(), {"ls-tree", "-z", "main:dir/sub"}));

  // An empty path means the commit's root tree, and a leading "./" or trailing slash makes no
  // difference.
  auto top = subtree_at(*repo_, commit, "");
  ASSERT_TRUE(top);
  EXPECT_EQ(to_hex(top->id()), rev_parse("main^{tree}"));
  auto same = subtree_at(*repo_, commit, "./dir/");
  ASSERT_TRUE(same);
  EXPECT_EQ(to_hex(same->id()), rev_parse("main:dir"));
}

TEST_F(GitObjects, SubtreeThatIsNotADirectoryFails) {
  // v1 resolves to A, whose tree holds only dir/sub/code.c, dir/readme and top.txt.
  GitCommit commit = resolve("v1");
  const std::pair<const char*, const char*> cases[] = {
      {"dir/sub/more.c", "dir/sub/more.c does not exist at v1"},  // only from B on
      {"side.txt", "side.txt does not exist at v1"},
      {"dir/readme", "dir/readme is not a directory at v1"},
      {"dir/readme/x", "dir/readme/x does not exist at v1"},
  };
  for (const auto& [path, message] : cases) {
    auto tree = subtree_at(*repo_, commit, path);
    ASSERT_FALSE(tree) << path;
    EXPECT_EQ(tree.error(), message);
  }
}

TEST_F(GitObjects, BlobsReadWholeAndMissingObjectsFail) {
  GitCommit commit = resolve("main");
  auto tree = root_tree(*repo_, commit);
  ASSERT_TRUE(tree);
  // Without this flag the test would pass even if no entry were named top.txt and the checks in
  // the loop never ran.
  bool seen = false;
  for (std::size_t i = 0; i < tree->size(); ++i) {
    GitTreeEntry entry = tree->entry(i);
    if (entry.name != "top.txt") continue;
    seen = true;
    auto blob = read_git_blob(*repo_, entry.id);
    ASSERT_TRUE(blob) << describe(blob.error(), "");
    EXPECT_EQ(blob->content(), std::string("bytes \0 and \xff\n", 14));
    EXPECT_EQ(blob->size(), 14u);
  }
  EXPECT_TRUE(seen);

  GitObjectId missing;
  missing.bytes.fill(0xab);
  auto blob = read_git_blob(*repo_, missing);
  ASSERT_FALSE(blob);
  EXPECT_EQ(to_hex(missing), "abababababababababababababababababababab");
  EXPECT_EQ(describe(blob.error(), "x in HEAD"), "no such object " + to_hex(missing) + " at x in HEAD");
  // The root tree's id names an object that exists but has the wrong type. It is reported as
  // corrupt, in contrast to the absent id above.
  auto not_blob = read_git_blob(*repo_, tree->id());
  ASSERT_FALSE(not_blob);
  EXPECT_EQ(describe(not_blob.error(), "x in HEAD"),
            "corrupt object " + to_hex(tree->id()) + " at x in HEAD: not a blob");
  auto no_tree = lookup_git_tree(*repo_, missing);
  ASSERT_FALSE(no_tree);
  EXPECT_TRUE(no_tree.error().missing);
}

// A loose blob is inflated no further than the limit; libgit2 inflates a
// packed one whole.
TEST_F(GitObjects, BlobReadWithALimitKeepsItsHeadAndKnowsItsSize) {
  GitCommit commit = resolve("main");
  auto tree = root_tree(*repo_, commit);
  ASSERT_TRUE(tree);
  GitObjectId top;
  for (std::size_t i = 0; i < tree->size(); ++i)
    if (tree->entry(i).name == "top.txt") top = tree->entry(i).id;
  const std::string content("bytes \0 and \xff\n", 14);
  // Nothing, a part and exactly the whole: limit 5 gives "bytes", while size() stays 14 each time.
  for (const std::size_t limit : {0, 5, 14}) {
    auto blob = read_git_blob(*repo_, top, limit);
    ASSERT_TRUE(blob) << describe(blob.error(), "");
    EXPECT_EQ(blob->content(), content.substr(0, limit));
    EXPECT_EQ(blob->size(), 14u);
  }
  // Only blobs are cut: a tree read with a limit is read whole, then refused.
  auto not_blob = read_git_blob(*repo_, tree->id(), 4);
  ASSERT_FALSE(not_blob);
  EXPECT_EQ(not_blob.error().detail, "not a blob");
  // The refused read must leave nothing cut short behind: the same tree still loads from the same
  // repository.
  EXPECT_TRUE(lookup_git_tree(*repo_, tree->id()));

  ScratchDir scratch;
  fs::path packed = scratch / "packed";
  // Going through the transport makes the clone receive its objects as a pack, so the same blob,
  // under the same id, is now read from packed storage.
  git(scratch.path(), {"clone", "-q", "--no-local", repo_path().string(), packed.string()});
  auto location = discover_git_repository(packed.string());
  ASSERT_TRUE(location && *location);
  auto opened = open_git_repository(**location);
  ASSERT_TRUE(opened);
  auto whole = read_git_blob(*opened, top, 5);
  ASSERT_TRUE(whole);
  // All 14 bytes come back despite the limit of 5, so a caller must not take the limit as a bound
  // on content().
  EXPECT_EQ(whole->content(), std::string("bytes \0 and \xff\n", 14));
  EXPECT_EQ(whole->size(), 14u);
}

TEST_F(GitObjects, FirstParentChainFollowsMainThroughTheMerge) {
  GitCommit head = resolve("main");
  auto chain = first_parent_chain(*repo_, head);
  ASSERT_TRUE(chain) << chain.error();
  std::string ids;
  std::string times;
  for (const GitHistoryEntry& entry : *chain) {
    ids += to_hex(entry.id) + "\n";
    times += std::to_string(entry.time) + "\n";
  }
  // The chain starts with the given commit and runs from newest to oldest, in the order of
  // rev-list, so the joined ids can be compared directly.
  EXPECT_EQ(ids, git(repo_path(), {"rev-list", "--first-parent", "main"}));
  EXPECT_EQ(times, git(repo_path(), {"log", "--first-parent", "--format=%ct", "main"}));
  EXPECT_EQ(chain->size(), 3u);  // M, B, A: S is on the side

  // The count includes the starting commit: 2 gives M and B, the first two entries of the full
  // chain.
  auto two = first_parent_chain(*repo_, head, 2);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ(two->back().id, chain->at(1).id);
}

TEST_F(GitObjects, ObjectIdsHashAndPrint) {
  std::unordered_set<GitObjectId> ids;
  // The tag v1 resolves to commit A, side to S, and main and HEAD both to M, so four insertions
  // leave three ids.
  for (const char* rev : {"main", "HEAD", "side", "v1"}) ids.insert(resolve(rev).id);
  EXPECT_EQ(ids.size(), 3u);  // main and HEAD are one commit
  EXPECT_TRUE(ids.contains(resolve("HEAD^2").id));
}

TEST(GitHistory, ShallowCloneEndsAtItsEdge) {
  ScratchDir scratch;
  fs::path origin = scratch / "origin";
  init_repo(origin);
  for (int i = 0; i < 4; ++i) commit_all(origin, "c" + std::to_string(i));
  git(scratch.path(), {"clone", "-q", "--depth", "2", "file://" + origin.string(), "clone"});
  auto location = discover_git_repository((scratch / "clone").string());
  ASSERT_TRUE(location && *location);
  auto repo = open_git_repository(**location);
  ASSERT_TRUE(repo) << repo.error();
  auto head = resolve_git_revision(*repo, "HEAD");
  ASSERT_TRUE(head) << head.error();
  auto chain = first_parent_chain(*repo, *head);
  ASSERT_TRUE(chain) << chain.error();
  // The oldest commit present still names a parent that the clone doesn't have. The walk must end
  // there with two entries instead of failing on the absent parent.
  EXPECT_EQ(chain->size(), 2u);
}

TEST(GitObjectsDamage, CorruptLooseObjectFails) {
  ScratchDir scratch;
  fs::path repo = scratch / "repo";
  init_repo(repo);
  write_file(repo / "file", "content\n");
  git(repo, {"add", "file"});
  // The file is only staged, never committed, so its id is read from the index through ":file".
  std::string hex = git_line(repo, {"rev-parse", ":file"});
  // A loose object is stored under its id, with the first 2 hex digits as directory and the other
  // 38 as file name.
  fs::path object = repo / ".git/objects" / hex.substr(0, 2) / hex.substr(2);
  // Git creates loose objects read-only, so the owner needs write permission before the content
  // can be replaced.
  fs::permissions(object, fs::perms::owner_write, fs::perm_options::add);
  write_file(object, "not zlib at all");

  auto location = discover_git_repository(repo.string());
  ASSERT_TRUE(location && *location);
  // Opened only after the damage, so no earlier read through this repository can have cached the
  // good content.
  auto opened = open_git_repository(**location);
  ASSERT_TRUE(opened);
  GitObjectId id;
  for (std::size_t i = 0; i < id.bytes.size(); ++i) {
    id.bytes[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  EXPECT_EQ(to_hex(id), hex);
  auto blob = read_git_blob(*opened, id);
  ASSERT_FALSE(blob);
  EXPECT_FALSE(blob.error().missing);
  // This is zlib's message for a bad stream header: the first two bytes, read as one big-endian
  // number, must be divisible by 31. Here "no" is 0x6e6f = 28271, which leaves 30. As the file is
  // there, missing stays false.
  EXPECT_EQ(blob.error().detail, "incorrect header check");
}

}  // namespace
}  // namespace dirtally::git_test
