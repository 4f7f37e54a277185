#include "filter/git_filter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "filter/checkout_conversion.h"
#include "git/discovery.h"
#include "ignore/file.h"
#include "model.h"
#include "util/utf8.h"
#include "walk/disk.h"

namespace dirtally {

namespace {

// Joins raw bytes, where relative_path() converts to UTF-8; an empty parent gives the bare name,
// without a leading slash.
void join(std::string& out, std::string_view parent, std::string_view name) {
  out.assign(parent);
  if (!out.empty()) out += '/';
  out += name;
}

// The global files of a repository, or of a tree outside any: a file that
// cannot be read fails the run, since leaving it out would count ignored files.
std::expected<IgnoreScopePtr, std::string> global_scope(const std::string& excludes_file,
                                                        const std::string& info_exclude, const IgnoreOptions& options) {
  std::optional<IgnoreRules> excludes, info;
  if (!excludes_file.empty()) {
    auto loaded = load_ignore_file(excludes_file, options);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    excludes = std::move(*loaded);
  }
  if (!info_exclude.empty()) {
    auto loaded = load_ignore_file(info_exclude, options);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    info = std::move(*loaded);
  }
  return global_ignore_scope(std::move(excludes), std::move(info));
}

std::expected<GitRepoView, std::string> repo_view(const GitLocation& location, IndexMatch match = IndexMatch::None) {
  GitRepoView view;
  view.options.ignore_case = location.ignore_case;
  const IndexDetail detail = match == IndexMatch::Contents ? IndexDetail::Stats
                             : match == IndexMatch::Names  ? IndexDetail::Modes
                                                           : IndexDetail::Paths;
  auto tracked = read_git_index(location.index_file, detail);
  if (!tracked) return std::unexpected(std::move(tracked.error()));
  view.tracked = std::move(*tracked);
  // An index of other than plain entries, or a checkout that may have
  // converted files, matches nothing.
  if (match != IndexMatch::None && view.tracked.plain() &&
      (match == IndexMatch::Names || !checkout_may_convert(location, view.tracked)))
    view.match = match;
  auto global = global_scope(location.excludes_file, location.info_exclude, view.options);
  if (!global) return std::unexpected(std::move(global.error()));
  view.global = std::move(*global);
  return view;
}

// The .gitignore of a directory given by its full path.
std::expected<IgnoreScopePtr, std::string> push_gitignore_of(IgnoreScopePtr scope, const std::string& dir,
                                                             std::string_view base, const IgnoreOptions& options) {
  walk::DirFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  // A directory that cannot be opened adds no rules and the chain goes on unchanged, whereas a
  // .gitignore that fails to load is returned as an error.
  if (fd.get() < 0) return scope;
  auto rules = load_gitignore_at(fd.get(), dir, base, options);
  if (!rules) return std::unexpected(std::move(rules.error()));
  return push_ignore_scope(std::move(scope), std::move(*rules));
}

// Walks from the top of the work tree down to the root: each directory on
// the way adds its .gitignore, and once one of them is ignored everything
// below it is, bar tracked files.
std::expected<void, std::string> descend_to_root(GitFilter::State& state, const std::string& top,
                                                 std::string_view below_top) {
  std::string dir = top;
  // With top "/w" and below_top "a/b", the first round reads /w/.gitignore and tests "a", the
  // second reads /w/a/.gitignore and tests "a/b". The root's own .gitignore is left to enter().
  while (!below_top.empty()) {
    const std::size_t slash = below_top.find('/');
    const std::string_view name = below_top.substr(0, slash);
    below_top.remove_prefix(slash == std::string_view::npos ? below_top.size() : slash + 1);
    if (!state.ignored) {
      auto scope = push_gitignore_of(state.scope, dir, state.tree_rel, state.repo->options);
      if (!scope) return std::unexpected(std::move(scope.error()));
      state.scope = std::move(*scope);
    }
    std::string path;
    join(path, state.tree_rel, name);
    state.ignored = state.ignored || is_ignored(state.scope.get(), path, true);
    state.tree_rel = std::move(path);
    state.tracked = state.tracked.sub_range(name);
    append_path_component(dir, name);
  }
  return {};
}

bool searchable(int dir_fd) { return ::faccessat(dir_fd, ".", X_OK, AT_EACCESS) == 0 || errno != EACCES; }

// Inside the git directory itself there is no work tree to list.
bool inside_work_tree(const std::string& root, const std::string& top) {
  if (top.empty()) return false;
  if (root == top || top == "/") return true;
  // The prefix alone would accept "/w2" for top "/w", so the next byte must be a slash; it exists,
  // since equal paths have already returned.
  if (!root.starts_with(top) || root[top.size()] != '/') return false;
  const std::string_view rest = std::string_view(root).substr(top.size());
  return rest != "/.git" && !rest.starts_with("/.git/");
}

}  // namespace

const GitRepoView* GitRepos::add(GitRepoView view) {
  std::lock_guard lock(mutex_);
  // Each view has its own heap allocation, so pointers held by states stay valid while more views
  // are added.
  views_.push_back(std::make_unique<GitRepoView>(std::move(view)));
  return views_.back().get();
}

std::expected<GitFilter::State, std::string> GitFilter::root_state(const std::string& root) const {
  auto location = discover_git_repository(root);
  if (!location) return std::unexpected(std::move(location.error()));
  State state;
  state.repo_top = true;
  // Outside any work tree the root is the top of a new, empty repository:
  // its own .gitignore files and the user's excludes file apply.
  if (*location && (*location)->bare)
    return std::unexpected(lossy_utf8((*location)->git_dir) + " is a bare repository; use --rev to count a commit");
  if (!*location || !inside_work_tree(root, (*location)->work_tree)) {
    auto excludes = global_git_excludes_file();
    if (!excludes) return std::unexpected(std::move(excludes.error()));
    auto global = global_scope(*excludes, "", IgnoreOptions{});
    if (!global) return std::unexpected(std::move(global.error()));
    state.scope = *global;
    state.repo = repos_.add(GitRepoView{{}, std::move(*global), {}});
    return state;
  }
  auto view = repo_view(**location, match_);
  if (!view) return std::unexpected(std::move(view.error()));
  state.repo = repos_.add(std::move(*view));
  // Trees of an index the walk will not match are of no use.
  if (take_trees_) take_trees_(state.repo->match != IndexMatch::None ? state.repo->tracked.tree_text() : "");
  state.scope = state.repo->global;
  state.tracked = state.repo->tracked.root();
  const std::string& top = (*location)->work_tree;
  if (root == top) return state;
  state.repo_top = false;
  const std::size_t below = top == "/" ? 1 : top.size() + 1;
  auto descended = descend_to_root(state, top, std::string_view(root).substr(below));
  if (!descended) return std::unexpected(std::move(descended.error()));
  return state;
}

// True lets the walk go on, whether or not a repository was found here; false follows only a
// recorded failure.
bool GitFilter::nested_repository(State& state, int dir_fd, const std::string& dir, walk::WalkFailure& failure) const {
  struct stat st;
  if (::fstatat(dir_fd, ".git", &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  auto location = open_git_repository_here(dir);
  if (!location) {
    failure.record_message(std::move(location.error()));
    return false;
  }
  if (!*location || (*location)->work_tree.empty()) return true;
  auto view = repo_view(**location);
  if (!view) {
    failure.record_message(std::move(view.error()));
    return false;
  }
  // The outer repository's rules and index stop here, and tree_rel restarts at the new top. rel is
  // left alone, since --exclude keeps matching from the walk's root.
  state.repo = repos_.add(std::move(*view));
  state.scope = state.repo->global;
  state.tracked = state.repo->tracked.root();
  state.tree_rel.clear();
  state.repo_top = true;
  return true;
}

bool GitFilter::enter(State& state, int dir_fd, const std::string& dir, const walk::ListingMarks& marks,
                      walk::WalkFailure& failure) const {
  // Below an ignored directory only tracked files count, whatever the
  // .gitignore files there say.
  if (state.ignored) return true;
  // Where the listing has no such name, there is nothing to look up.
  const bool may_have_git = !marks.known || marks.git;
  if (!state.repo_top && may_have_git && !nested_repository(state, dir_fd, dir, failure)) return false;
  if (!marks.known || marks.gitignore) {
    auto rules = load_gitignore_at(dir_fd, dir, state.tree_rel, state.repo->options);
    if (!rules) {
      // A directory that can be listed but not searched has no rules to
      // read: its entries cannot be examined, and are dropped as without --git.
      if (!searchable(dir_fd)) return true;
      failure.record_message(std::move(rules.error()));
      return false;
    }
    state.scope = push_ignore_scope(std::move(state.scope), std::move(*rules));
  }
  state.rules_reach = ignore_scope_reaches(state.scope.get(), state.tree_rel);
  state.path_scopes = ignore_path_scopes(state.scope.get(), state.tree_rel);
  return true;
}

Reason GitFilter::verdict(Scratch& scratch, const State& state, std::string_view name, bool is_dir) const {
  if (const Reason by_name = names_.verdict(name); by_name != Reason::Kept) return by_name;
  if (patterns_.any()) {
    relative_path(scratch.entry_rel, state.rel, name);
    if (patterns_.excluded(scratch.entry_rel)) return Reason::Excluded;
  }
  if (is_dir && !submodules_ && state.tracked.contains_gitlink(name)) return Reason::Submodule;
  if (!state.ignored) {
    if (!state.rules_reach ||
        !is_ignored_entry(state.scope.get(), state.tree_rel, name, is_dir, state.path_scopes, scratch.entry_tree_rel)) {
      return Reason::Kept;
    }
  }
  const bool tracked = is_dir ? !state.tracked.sub_range(name).empty() : state.tracked.contains_file(name);
  return tracked ? Reason::Kept : Reason::Ignored;
}

GitFilter::State GitFilter::child(const State& parent, std::string_view name) const {
  State state;
  if (patterns_.any()) relative_path(state.rel, parent.rel, name);
  join(state.tree_rel, parent.tree_rel, name);
  state.scope = parent.scope;
  state.repo = parent.repo;
  state.tracked = parent.tracked.sub_range(name);
  state.ignored = parent.ignored || (parent.rules_reach && is_ignored(parent.scope.get(), state.tree_rel, true));
  return state;
}

void GitFilter::match_file(IndexAccount& account, const State& state, std::string_view name, Reason reason,
                           const struct stat* st) const {
  const std::optional<TrackedFile> entry = state.tracked.tracked_file(name);
  switch (reason) {
    case Reason::Kept:
      // Counted here, so in the commit too only as the same kind of file,
      // and where contents count, with the same bytes.
      if (!entry || (entry->mode & S_IFMT) != S_IFREG) {
        account.differs = true;
      } else if (state.repo->match == IndexMatch::Contents &&
                 (st == nullptr || entry->stat == nullptr || !state.repo->tracked.unchanged(*entry->stat, *st))) {
        account.differs = true;
      } else {
        ++account.found;
      }
      return;
    case Reason::Hidden:
    case Reason::Excluded:
      // The commit's trees leave it out by the same rule.
      if (entry) ++account.found;
      return;
    case Reason::Ignored:  // never a tracked file
      return;
    default:
      match_other(account, state, name, reason);
  }
}

void GitFilter::match_dir(IndexAccount& account, const State& state, std::string_view name, Reason reason) const {
  const std::size_t below = state.tracked.sub_range(name).size();
  if (reason == Reason::Kept) {
    // A directory the index has nothing in holds only what the commit lacks.
    if (below == 0) account.differs = true;
    account.found += static_cast<std::uint32_t>(below);
  } else if (reason == Reason::Hidden || reason == Reason::Excluded) {
    account.found += static_cast<std::uint32_t>(below);
  } else if (reason != Reason::Ignored) {
    match_other(account, state, name, reason);
  }
}

void GitFilter::match_other(IndexAccount& account, const State& state, std::string_view name, Reason reason) const {
  const std::optional<TrackedFile> entry = state.tracked.tracked_file(name);
  // A link not followed, as the commit holds it: neither side counts it.
  if (reason == Reason::Link && entry && (entry->mode & S_IFMT) == S_IFLNK && state.tracked.sub_range(name).empty()) {
    ++account.found;
    return;
  }
  if (entry || state.tracked.contains_gitlink(name) || !state.tracked.sub_range(name).empty()) account.differs = true;
}

bool GitFilter::matches(const IndexAccount& account, const State& state) const {
  return state.repo != nullptr && state.repo->match != IndexMatch::None && !account.differs &&
         account.found == state.tracked.size();
}

}  // namespace dirtally
