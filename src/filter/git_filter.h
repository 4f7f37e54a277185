#pragma once
// The filter of --git: the entries git itself would list with
// `git ls-files --cached --others --exclude-standard`. A file is taken when
// it is tracked, or when no ignore rule hides it; an ignored directory is
// entered only when the index holds tracked files below it, and then only
// those count there. A directory that holds its own .git is the top of its
// own repository, with its own index and rules.
//
// Each directory's state carries the ignore files in force there (a chain,
// shared with its parent where it has no .gitignore of its own) and its
// range of the sorted index, so a check allocates nothing and a tracked
// lookup is a binary search within one directory's entries.
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "filter/entry_filter.h"
#include "filter/index_match.h"
#include "git/index.h"
#include "ignore/chain.h"
#include "walk/disk.h"
#include "walk/failure.h"

namespace dirtally {

// One repository as the walk sees it; none outside any repository.
struct GitRepoView {
  TrackedPaths tracked;
  // info/exclude and core.excludesFile, below every .gitignore.
  IgnoreScopePtr global;
  IgnoreOptions options;
  // The walk's own repository, with IndexMatch: its index was read with
  // what the match needs, and a directory here may match it.
  IndexMatch match = IndexMatch::None;
};

// The repositories a walk meets, kept for as long as the walk runs.
class GitRepos {
 public:
  const GitRepoView* add(GitRepoView view);

 private:
  std::mutex mutex_;
  std::deque<std::unique_ptr<GitRepoView>> views_;
};

class GitFilter {
 public:
  struct State {
    // The path relative to the root, kept only for --exclude.
    std::string rel;
    // The raw path relative to the top of the work tree.
    std::string tree_rel;
    IgnoreScopePtr scope;
    const GitRepoView* repo = nullptr;
    TrackedRange tracked;
    // Inside an ignored directory: only tracked entries are taken.
    bool ignored = false;
    // The directory is its repository's top, so a .git in it is that
    // repository's own.
    bool repo_top = false;
    // Some ignore file could match an entry here; where none can, entries
    // pass unmatched.
    bool rules_reach = true;
    // The scopes whose path lines may match an entry here.
    IgnorePathScopes path_scopes = ~IgnorePathScopes{0};
  };
  struct Scratch {
    std::string entry_rel;
    std::string entry_tree_rel;
  };

  // take_trees, with a match, is given the index's cache-tree text once it
  // is read.
  GitFilter(const FilterOptions& options, GitRepos& repos, IndexMatch match = IndexMatch::None,
            std::function<void(std::string_view)> take_trees = {})
      : names_(options.hidden, options.skip_list),
        patterns_(options),
        submodules_(options.submodules),
        match_(match),
        take_trees_(std::move(take_trees)),
        repos_(repos) {}

  // The root's state: its repository, the index, and the ignore files of the
  // directories above it.
  std::expected<State, std::string> root_state(const std::string& root) const;

  static constexpr bool READS_MARKS = true;

  bool enter(State& state, int dir_fd, const std::string& dir, const walk::ListingMarks& marks,
             walk::WalkFailure& failure) const;
  Reason verdict(Scratch& scratch, const State& state, std::string_view name, bool is_dir) const;
  State child(const State& parent, std::string_view name) const;

  // With IndexMatch, each entry of a listing as the walk settled it: a file
  // with its verdict and, where it was kept and contents count, its
  // metadata once read (none when that failed); a directory with its
  // verdict; anything else the walk passed over.
  IndexMatch index_match() const { return match_; }
  void match_file(IndexAccount& account, const State& state, std::string_view name, Reason reason,
                  const struct stat* st) const;
  void match_dir(IndexAccount& account, const State& state, std::string_view name, Reason reason) const;
  void match_other(IndexAccount& account, const State& state, std::string_view name, Reason reason) const;
  // Whether the directory holds exactly the index's entries below it, as far
  // as its own listing tells.
  bool matches(const IndexAccount& account, const State& state) const;

 private:
  bool nested_repository(State& state, int dir_fd, const std::string& dir, walk::WalkFailure& failure) const;

  NameRules names_;
  PathPatterns patterns_;
  bool submodules_;
  IndexMatch match_;
  std::function<void(std::string_view)> take_trees_;
  GitRepos& repos_;
};

}  // namespace dirtally
