// The ignore rules against git on whole trees: random small trees with
// nested .gitignore files, info/exclude and core.excludesFile, listed by git
// (ls-files) and by a reference walk built on the ignore module, which does
// what a walk must: it does not enter ignored directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ignore/chain.h"
#include "ignore/file.h"
#include "ignore_git.h"

namespace dirtally {
namespace {

using Paths = std::set<std::string>;

// Names that differ in more than case, so that core.ignoreCase changes no
// file's identity.
const std::vector<std::string> DIR_NAMES = {"a", "b", "src", "build", "Doc", "x y", "keep"};
// Several names are awkward as patterns. "#note" and "!bang" need an escape to be matched, "trail
// " ends in a space, and "a[1]" used as a pattern is a class that matches "a1" and not the file of
// that name.
const std::vector<std::string> FILE_NAMES = {"a.o",    "b.c", "main.c", "x",    "foo",     "Foo.TXT",  "#note", "!bang",
                                             "trail ", "ab",  "q.O",    "a[1]", "log.log", "keep.log", "README"};

// One line of an ignore file, from a small grammar of the shapes people write.
std::string draw_line(std::mt19937& random) {
  // Both bounds of the distribution are inclusive, hence the minus one. The list must not be
  // empty, or the upper bound would wrap around.
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const std::vector<std::string> shapes = {
      "{f}",      "{d}",           "*.o",       "*.c",       "*.log",
      "*.txt",    "*.O",           "{d}/",      "/{f}",      "/{d}",
      "/{d}/",    "{d}/{f}",       "{d}/*",     "{d}/*.c",   "{d}/**/{f}",
      "**/{f}",   "**/{d}/",       "{d}/**",    "[ab].o",    "[!a]*.c",
      "?.o",      "[[:upper:]]*",  "[a-c]*",    "\\#note",   "\\!bang",
      "trail\\ ", "trail ",        "# comment", "",          "*",
      "!*/",      "{d}**",         "*/{f}",     "{d}/*/{f}", "FOO",
      "[ab]",     "*[[:digit:]]*", "a?",        "{d}/[km]*", "/**/{f}",
      "**",       "{d}/**/",       "*/",        "/*/*",      "[[:alpha:]]*/",
      "{f}/",     "\\*",
  };
  std::string line = pick(shapes);
  // Runs until no placeholder is left. It ends because no name contains one itself, which must
  // stay true of both lists.
  for (std::size_t at; (at = line.find("{f}")) != std::string::npos;) line.replace(at, 3, pick(FILE_NAMES));
  for (std::size_t at; (at = line.find("{d}")) != std::string::npos;) line.replace(at, 3, pick(DIR_NAMES));
  if (!line.empty() && line[0] != '#' && std::uniform_int_distribution<int>(0, 3)(random) == 0) line = "!" + line;
  return line;
}

// About one file in six has CR LF at every line end. max_lines must be at least 1, as it is the
// upper bound of a draw that starts there.
std::string draw_ignore_file(std::mt19937& random, int max_lines) {
  const bool crlf = std::uniform_int_distribution<int>(0, 5)(random) == 0;
  std::string content;
  const int lines = std::uniform_int_distribution<int>(1, max_lines)(random);
  for (int i = 0; i < lines; ++i) content += draw_line(random) + (crlf ? "\r\n" : "\n");
  return content;
}

struct Tree {
  std::vector<std::string> files;  // every file and symbolic link made
  std::string info_exclude;
  std::string excludes_file;
  bool ignore_case = false;
};

// Fills one directory and calls itself for those below. All choices come from the one generator in
// turn, so adding or moving a draw changes everything after it, and a seed then stands for another
// tree.
void fill_dir(const ignore_test::GitRepo& repo, std::mt19937& random, const std::string& rel, int depth, Tree& tree) {
  const auto chance = [&](int in) { return std::uniform_int_distribution<int>(0, in - 1)(random) == 0; };
  const auto join = [&](const std::string& name) { return rel.empty() ? name : rel + "/" + name; };
  std::vector<std::string> files = FILE_NAMES;
  std::shuffle(files.begin(), files.end(), random);
  // Cutting a shuffled copy gives distinct names, at least one of them, so no directory is left
  // without a file. The list must keep five names or more, or resize would add empty ones.
  files.resize(std::uniform_int_distribution<std::size_t>(1, 5)(random));
  for (const auto& name : files) {
    repo.write(join(name), "x\n");
    tree.files.push_back(join(name));
  }
  if (chance(2)) {
    // Now and then a symbolic link in place of the file: git reads no
    // .gitignore through one.
    if (chance(8)) {
      repo.write(join("rules.txt"), draw_ignore_file(random, 4));
      // The target is relative to the directory of the link, so it means the rules.txt beside it
      // at any depth. That file holds real patterns, so following the link could change the
      // listing.
      std::filesystem::create_symlink("rules.txt", repo.root() / join(".gitignore"));
      tree.files.push_back(join("rules.txt"));
    } else {
      repo.write(join(".gitignore"), draw_ignore_file(random, 6));
    }
    tree.files.push_back(join(".gitignore"));
  }
  // The top has depth 0, so directories three levels down get files but no directories of their
  // own.
  if (depth == 3) return;
  std::vector<std::string> dirs = DIR_NAMES;
  std::shuffle(dirs.begin(), dirs.end(), random);
  dirs.resize(std::uniform_int_distribution<std::size_t>(0, depth == 0 ? 3 : 2)(random));
  for (const auto& name : dirs) {
    repo.make_dir(join(name));
    fill_dir(repo, random, join(name), depth + 1, tree);
  }
  // A link to a directory is no directory to a "dir/" pattern.
  if (!dirs.empty() && chance(4)) {
    // Recorded among the files, because the link is listed as one entry and nothing is listed
    // through it.
    std::filesystem::create_directory_symlink(dirs.front(), repo.root() / join("link"));
    tree.files.push_back(join("link"));
  }
}

// A seed gives the same tree again with the same standard library. The standard does not fix the
// results of shuffle and the distributions, so another library may draw a different one.
Tree make_tree(const ignore_test::GitRepo& repo, unsigned seed) {
  std::mt19937 random(seed);
  repo.clear_work_tree();
  Tree tree;
  tree.ignore_case = seed % 5 == 0;
  fill_dir(repo, random, "", 0, tree);
  if (seed % 2 == 0) tree.info_exclude = draw_ignore_file(random, 3);
  if (seed % 3 == 0) tree.excludes_file = draw_ignore_file(random, 3);
  // Both files are written even when their text is empty, so that the rules of the previous seed
  // do not stay in force.
  repo.write(".git/info/exclude", tree.info_exclude);
  std::ofstream(repo.outside() / "excludes", std::ios::binary) << tree.excludes_file;
  return tree;
}

// Shared by all calls of one walk. The results gather in listed because walk_dir has to return
// void for its ASSERT checks. The tracked set is borrowed and must outlive the walk; null means
// that no file counts as tracked.
struct Walk {
  IgnoreOptions options;
  const Paths* tracked = nullptr;
  Paths listed;
};

// The set is sorted, so the first path not below "a/" in order lies in that directory if any does.
// With "a.o" and "b/x" tracked, the search for "a/" lands on "b/x" and the answer is no. Without
// the slash, "a.o" would count as inside "a".
bool holds_tracked(const Walk& walk, const std::string& dir) {
  const std::string prefix = dir + "/";
  const auto next = walk.tracked->lower_bound(prefix);
  return next != walk.tracked->end() && next->starts_with(prefix);
}

// The walk a lister does: an ignored directory is not entered, unless it
// holds tracked files, and then only they count below it.
void walk_dir(Walk& walk, const std::filesystem::path& dir, const std::string& rel, IgnoreScopePtr scope,
              bool excluded) {
  // Needed only to load the .gitignore, and closed before the entries are visited, so it is not
  // held during the recursion.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << dir;
  // Below an ignored directory no .gitignore is read, as a negation there must not bring anything
  // back.
  if (!excluded) {
    auto rules = load_gitignore_at(fd, dir.string(), rel, walk.options);
    ASSERT_TRUE(rules.has_value()) << rules.error();
    // scope is this call's own parameter, so the push reaches the directories below but not the
    // neighbours of this one.
    scope = push_ignore_scope(scope, std::move(*rules));
  }
  ::close(fd);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == ".git") continue;
    const std::string path = rel.empty() ? name : rel + "/" + name;
    // is_directory follows links, so the second test is what makes a link to a directory count as
    // a file.
    const bool is_dir = entry.is_directory() && !entry.is_symlink();
    // Once a directory above is ignored, the rules are not asked again. The value is handed down
    // as excluded, which leaves tracked paths as the only ones that can still be listed.
    const bool ignored = excluded || is_ignored(scope.get(), path, is_dir);
    if (is_dir) {
      if (!ignored || (walk.tracked && holds_tracked(walk, path))) walk_dir(walk, entry.path(), path, scope, ignored);
    } else if (!ignored || (walk.tracked && walk.tracked->contains(path))) {
      walk.listed.insert(path);
    }
  }
}

// Reads both files back from disk instead of using the strings in the tree, so the loader is part
// of the comparison with git.
IgnoreScopePtr global_scope(const ignore_test::GitRepo& repo, const IgnoreOptions& options) {
  auto excludes = load_ignore_file((repo.outside() / "excludes").string(), options);
  auto info = load_ignore_file((repo.root() / ".git/info/exclude").string(), options);
  // An ASSERT cannot be used in a function that returns a value. The failure is recorded here, and
  // the next line leaves before an error result is dereferenced.
  EXPECT_TRUE(excludes && info);
  if (!excludes || !info) return nullptr;
  return global_ignore_scope(std::move(*excludes), std::move(*info));
}

// Starts with the global rules alone; walk_dir pushes the .gitignore of the top like that of any
// other directory.
Paths walk_tree(const ignore_test::GitRepo& repo, const Tree& tree, const Paths* tracked) {
  Walk walk{IgnoreOptions{tree.ignore_case}, tracked, {}};
  walk_dir(walk, repo.root(), "", global_scope(repo, walk.options), false);
  return walk.listed;
}

// The last argument says which files to list, while the options pass the same settings that the
// walk uses. Turning the output into a set drops its order, so only the paths are compared.
Paths git_list(const ignore_test::GitRepo& repo, const Tree& tree, const std::vector<std::string>& what) {
  std::vector<std::string> args = {"-c",
                                   std::string("core.ignoreCase=") + (tree.ignore_case ? "true" : "false"),
                                   "-c",
                                   "core.excludesFile=" + (repo.outside() / "excludes").string(),
                                   "ls-files",
                                   "-z",
                                   "--exclude-standard"};
  args.insert(args.end(), what.begin(), what.end());
  const auto fields = ignore_test::split_nul(repo.git(args));
  return Paths(fields.begin(), fields.end());
}

// The tree's ignore files, to show with a difference.
std::string describe(const ignore_test::GitRepo& repo, const Tree& tree) {
  std::string text = tree.ignore_case ? "core.ignoreCase\n" : "";
  for (const auto& file : tree.files) {
    if (!file.ends_with(".gitignore")) continue;
    // Opening follows links, so for one marked "(link)" the text shown is that of its target,
    // which should have had no effect as rules.
    std::ifstream in(repo.root() / file, std::ios::binary);
    text += file + (std::filesystem::is_symlink(repo.root() / file) ? " (link)" : "") + ":\n" +
            std::string(std::istreambuf_iterator<char>(in), {});
  }
  return text + "info/exclude:\n" + tree.info_exclude + "core.excludesFile:\n" + tree.excludes_file;
}

// Seeds 1 to 40 include 30, the first that is divisible by 2, 3 and 5, where make_tree uses both
// global files and ignores case at once.
constexpr unsigned TREES = 40;

// Nothing is added to the index here, so the walk gets no tracked set and lists just what the
// rules leave.
TEST(IgnoreWalk, UntrackedFilesAsGitListsThem) {
  const ignore_test::GitRepo repo;
  for (unsigned seed = 1; seed <= TREES; ++seed) {
    const Tree tree = make_tree(repo, seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + describe(repo, tree));
    EXPECT_EQ(walk_tree(repo, tree, nullptr), git_list(repo, tree, {"--others"}));
  }
}

TEST(IgnoreWalk, TrackedFilesCountEvenWhenIgnored) {
  const ignore_test::GitRepo repo;
  for (unsigned seed = 1; seed <= TREES; ++seed) {
    // The offset gives other trees than the test above. The failure message names the seed with
    // the offset included, as make_tree needs it.
    const Tree tree = make_tree(repo, 1000 + seed);
    // A separate generator picks about one file in four, ignored or not, and .gitignore files and
    // links may be among them.
    std::mt19937 random(seed);
    Paths tracked;
    for (const auto& file : tree.files) {
      if (std::uniform_int_distribution<int>(0, 3)(random) == 0) tracked.insert(file);
    }
    // Without -f, git add refuses paths that the rules ignore, and those are the ones this test is
    // about.
    std::vector<std::string> add = {"add", "-f", "--"};
    add.insert(add.end(), tracked.begin(), tracked.end());
    if (!tracked.empty()) repo.git(add);
    SCOPED_TRACE("seed " + std::to_string(1000 + seed) + "\n" + describe(repo, tree));
    // The --cached list is whatever the index holds, so it must contain the files added for this
    // seed and no others. A file both tracked and ignored has to appear on both sides.
    EXPECT_EQ(walk_tree(repo, tree, &tracked), git_list(repo, tree, {"--cached", "--others"}));
  }
}

}  // namespace
}  // namespace dirtally
