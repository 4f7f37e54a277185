/*
 * Checks repository discovery against the real git command, on repositories that git builds in
 * scratch directories. discover_git_repository climbs from a directory to the repository around
 * it, while open_git_repository_here looks at that one directory. Both keep failure apart from
 * absence: the outer result carries an error, and the optional inside it is empty when there is no
 * repository. The excludes file also depends on the environment and on git's global config, which
 * outlast a single check, so a test that changes them puts them back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "git/discovery.h"
#include "git_scratch.h"

namespace dirtally::git_test {
namespace {

// It throws because googletest's ASSERT macros work only in functions that return void. An
// exception still fails the test and keeps the message. The two stars at the end go through the
// result and then the optional.
GitLocation discovered(const fs::path& dir) {
  auto found = discover_git_repository(dir.string());
  if (!found) throw std::runtime_error(found.error());
  if (!*found) throw std::runtime_error("no repository found from " + dir.string());
  return **found;
}

// What git itself says about the repository of dir.
struct GitSays {
  std::string top;
  std::string git_dir;
  std::string common_dir;
};

GitSays git_says(const fs::path& dir) {
  GitSays says;
  says.top = git_line(dir, {"rev-parse", "--show-toplevel"});
  says.git_dir = git_line(dir, {"rev-parse", "--absolute-git-dir"});
  // Without --path-format=absolute git may print this path relative to dir, such as ".git".
  // canonical then resolves links and dots, because the paths are compared as plain strings.
  says.common_dir = fs::canonical(git_line(dir, {"rev-parse", "--path-format=absolute", "--git-common-dir"}));
  return says;
}

// This suits only repositories with a work tree, since git has no top level to report for a bare
// one. The index goes with the git directory and info/exclude with the common directory; the two
// differ in a linked worktree.
void expect_as_git_says(const GitLocation& location, const fs::path& dir) {
  GitSays says = git_says(dir);
  EXPECT_EQ(location.work_tree, says.top);
  EXPECT_EQ(location.git_dir, says.git_dir);
  EXPECT_EQ(location.common_dir, says.common_dir);
  EXPECT_FALSE(location.bare);
  EXPECT_EQ(location.index_file, says.git_dir + "/index");
  EXPECT_EQ(location.info_exclude, says.common_dir + "/info/exclude");
}

TEST(GitDiscovery, FromASubdirectoryFindsTheTop) {
  ScratchDir scratch;
  init_repo(scratch / "repo");
  fs::create_directories(scratch / "repo/a/b");
  GitLocation location = discovered(scratch / "repo/a/b");
  expect_as_git_says(location, scratch / "repo/a/b");
  EXPECT_EQ(location.work_tree, (scratch / "repo").string());
}

TEST(GitDiscovery, WorkTreeIsResolvedThroughSymbolicLinks) {
  ScratchDir scratch;
  init_repo(scratch / "repo");
  fs::create_directories(scratch / "repo/sub");
  fs::create_directory_symlink(scratch / "repo", scratch / "link");
  // The search starts below the link, yet the result must be spelled through the real directory.
  EXPECT_EQ(discovered(scratch / "link/sub").work_tree, (scratch / "repo").string());
}

TEST(GitDiscovery, LinkedWorktreeHasItsOwnIndexAndSharesInfo) {
  ScratchDir scratch;
  init_repo(scratch / "repo");
  // The commit gives the new worktree something to check out.
  commit_all(scratch / "repo", "first");
  git(scratch / "repo", {"worktree", "add", "-q", (scratch / "wt").string()});
  fs::create_directories(scratch / "wt/deep");
  GitLocation location = discovered(scratch / "wt/deep");
  expect_as_git_says(location, scratch / "wt/deep");
  EXPECT_EQ(location.work_tree, (scratch / "wt").string());
  // git keeps a linked worktree's own data under the main repository, in a directory named after
  // the worktree's last path component.
  EXPECT_EQ(location.git_dir, (scratch / "repo/.git/worktrees/wt").string());
  EXPECT_EQ(location.info_exclude, (scratch / "repo/.git/info/exclude").string());
}

TEST(GitDiscovery, SeparateGitDirectoryThroughADotGitFile) {
  ScratchDir scratch;
  init_repo(scratch / "repo", {"--separate-git-dir", (scratch / "store.git").string()});
  // Without this check the test could pass on an ordinary .git directory and prove nothing about
  // the file form.
  ASSERT_TRUE(fs::is_regular_file(scratch / "repo/.git"));
  GitLocation location = discovered(scratch / "repo");
  expect_as_git_says(location, scratch / "repo");
  EXPECT_EQ(location.git_dir, (scratch / "store.git").string());
}

TEST(GitDiscovery, BareRepositoryHasNoWorkTree) {
  ScratchDir scratch;
  git(scratch.path(), {"init", "-q", "--bare", "bare.git"});
  fs::create_directories(scratch / "bare.git/refs/heads/x");
  // Neither start has a .git entry in it or between it and the repository, so bare.git must be
  // recognised by its own contents, the second time after climbing three levels.
  for (const fs::path& start : {scratch / "bare.git", scratch / "bare.git/refs/heads/x"}) {
    GitLocation location = discovered(start);
    EXPECT_TRUE(location.bare);
    EXPECT_EQ(location.work_tree, "");
    EXPECT_EQ(location.git_dir, (scratch / "bare.git").string());
    EXPECT_EQ(location.info_exclude, (scratch / "bare.git/info/exclude").string());
  }
}

TEST(GitDiscovery, NoRepositoryIsNone) {
  ScratchDir scratch;
  // The scratch directory must not lie inside some other repository, or the upward search would
  // find that one. The git call at the end would show it, too.
  fs::create_directories(scratch / "plain/dir");
  auto found = discover_git_repository((scratch / "plain/dir").string());
  ASSERT_TRUE(found) << found.error();
  EXPECT_FALSE(found->has_value());
  // git agrees.
  EXPECT_NE(run_git(scratch / "plain/dir", {"rev-parse", "--git-dir"}).status, 0);
}

TEST(GitDiscovery, BrokenDotGitFileIsAnError) {
  ScratchDir scratch;
  write_file(scratch / "repo/.git", "gitdir: " + (scratch / "missing").string() + "\n");
  auto found = discover_git_repository((scratch / "repo").string());
  // A .git file that names a missing directory stops discovery with an error; it does not pass for
  // "no repository", nor does the search go on upward.
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("failed to open the repository of " + (scratch / "repo").string() + ": "))
      << found.error();
  // Met during a walk, such a directory is a plain one, as git takes it.
  auto here = open_git_repository_here((scratch / "repo").string());
  ASSERT_TRUE(here) << here.error();
  EXPECT_FALSE(here->has_value());
}

TEST(GitDiscovery, OpenHereTakesOnlyADotGitInTheDirectory) {
  ScratchDir scratch;
  fs::path outer = scratch / "outer";
  init_repo(outer);
  init_repo(outer / "nested");
  fs::create_directories(outer / "plain");
  // The bare repository lies inside outer's work tree. Both it and plain are within outer's
  // repository, so an upward search would find something where this call must find nothing.
  git(scratch.path(), {"init", "-q", "--bare", (outer / "kept.git").string()});

  auto nested = open_git_repository_here((outer / "nested").string());
  // The result and the optional are both checked first, because the arrow below reads through
  // them.
  ASSERT_TRUE(nested && *nested);
  EXPECT_EQ((*nested)->work_tree, (outer / "nested").string());
  for (const char* dir : {"plain", "kept.git"}) {
    auto none = open_git_repository_here((outer / dir).string());
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->has_value()) << dir;
  }
}

TEST(GitDiscovery, SubmoduleCheckoutIsItsOwnRepository) {
  ScratchDir scratch;
  init_repo(scratch / "lib");
  write_file(scratch / "lib/code.c", "int x;\n");
  // The submodule command clones lib and checks out a commit, so lib needs one.
  commit_all(scratch / "lib", "lib");
  init_repo(scratch / "app");
  // git may refuse to clone a submodule from a local path unless the file protocol is allowed; the
  // -c option allows it for this one command.
  git(scratch / "app",
      {"-c", "protocol.file.allow=always", "submodule", "add", "-q", (scratch / "lib").string(), "deps/lib"});

  auto here = open_git_repository_here((scratch / "app/deps/lib").string());
  ASSERT_TRUE(here && *here);
  expect_as_git_says(**here, scratch / "app/deps/lib");
  // A submodule's git directory lies inside the outer repository, under modules and the
  // submodule's path. The checkout itself holds just a .git file.
  EXPECT_EQ((*here)->git_dir, (scratch / "app/.git/modules/deps/lib").string());
  // From deps, the parent of the checkout, the search goes up to app and does not look down into
  // lib.
  EXPECT_EQ(discovered(scratch / "app/deps").work_tree, (scratch / "app").string());
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string at once, since the pointer from getenv may not survive
    // the setenv that follows.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that was not set before is removed again, because an empty value is not the same as
  // none.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // The pointer is borrowed, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(GitDiscovery, ExcludesFileFollowsGitsConfigRules) {
  ScratchDir scratch;
  fs::path repo = scratch / "repo";
  init_repo(repo);
  fs::path home = scratch_home();
  std::string repo_path = repo.string();

  // This default holds only while neither core.excludesFile nor XDG_CONFIG_HOME is set, so it has
  // to be checked before the config changes below.
  EXPECT_EQ(discovered(repo).excludes_file, (home / ".config/git/ignore").string());
  EXPECT_EQ(global_git_excludes_file(), (home / ".config/git/ignore").string());
  {
    // The inner block ends the override before the later checks, which expect the home directory
    // again.
    ScopedEnv xdg("XDG_CONFIG_HOME", (scratch / "xdg").string());
    EXPECT_EQ(discovered(repo).excludes_file, (scratch / "xdg/git/ignore").string());
  }
  // git expands a leading "~/" to the home directory, so the result is a full path.
  git(repo, {"config", "--global", "core.excludesFile", "~/global-ignore"});
  EXPECT_EQ(discovered(repo).excludes_file, (home / "global-ignore").string());
  EXPECT_EQ(global_git_excludes_file(), (home / "global-ignore").string());
  // The repository's own config wins; a relative path is from the top.
  git(repo, {"config", "core.excludesFile", "local-ignore"});
  EXPECT_EQ(discovered(repo).excludes_file, repo_path + "/local-ignore");
  // The global lookup takes no repository, so the local setting must not change it.
  EXPECT_EQ(global_git_excludes_file(), (home / "global-ignore").string());
  // The global config belongs to the scratch home, not to this test's ScratchDir, so it is not
  // removed with it.
  git(repo, {"config", "--global", "--unset", "core.excludesFile"});
}

TEST(GitDiscovery, IgnoreCaseComesFromConfig) {
  ScratchDir scratch;
  init_repo(scratch / "repo");
  // git init turns ignoreCase on when the file system ignores case, so this expects a
  // case-sensitive one.
  EXPECT_FALSE(discovered(scratch / "repo").ignore_case);
  git(scratch / "repo", {"config", "core.ignoreCase", "true"});
  EXPECT_TRUE(discovered(scratch / "repo").ignore_case);
  git(scratch / "repo", {"config", "core.ignoreCase", "maybe"});
  // "maybe" is not a git boolean. The whole discovery fails instead of falling back to false.
  EXPECT_FALSE(discover_git_repository((scratch / "repo").string()));
}

}  // namespace
}  // namespace dirtally::git_test
