/*
 * Finds and reads the directories of a commit as libgit2 trees. Each tree is loaded by
 * lookup_git_tree, whose failure carries no place; root_tree and find_subtree add the revision and
 * path to make it a message. find_subtree starts at the root tree and goes down name by name, and
 * subtree_at turns its empty result into an error.
 */
#include "git/tree.h"

#include <algorithm>
#include <cstring>

#include "git/libgit2.h"

namespace dirtally {

namespace {

// "a/b/" and "./a/b" name "a/b"; "", "." and "/" the top.
std::string_view clean_path(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  return path == "." ? std::string_view() : path;
}

}  // namespace

GitObjectId GitTree::id() const { return to_object_id(*git_tree_id(tree_.get())); }

std::size_t GitTree::size() const { return git_tree_entrycount(tree_.get()); }

// i must be below size(): past the end libgit2 returns null, and the fields are read from the
// entry without a test.
GitTreeEntry GitTree::entry(std::size_t i) const {
  const git_tree_entry* entry = git_tree_entry_byindex(tree_.get(), i);
  return {git_tree_entry_name(entry), static_cast<std::uint32_t>(git_tree_entry_filemode(entry)),
          to_object_id(*git_tree_entry_id(entry))};
}

std::expected<GitTree, std::string> root_tree(const GitRepository& repo, const GitCommit& commit) {
  const GitObjectId id = to_object_id(*git_commit_tree_id(commit.handle.get()));
  auto tree = lookup_git_tree(repo, id);
  if (!tree) return std::unexpected(describe(tree.error(), tree_place(commit.rev, "")));
  return std::move(*tree);
}

// Down the path a directory at a time, so that a tree that cannot be read is
// named with the path where it was met.
std::expected<std::optional<GitTree>, std::string> find_subtree(const GitRepository& repo, const GitCommit& commit,
                                                                std::string_view path) {
  auto top = root_tree(repo, commit);
  if (!top) return std::unexpected(std::move(top.error()));
  GitTree tree = std::move(*top);
  const std::string_view relative = clean_path(path);
  std::size_t start = 0;
  // An empty path skips the loop and returns the top directory.
  while (start < relative.size()) {
    // The last name has no slash after it, so npos is cut to the length. For "src/git" slash is 3,
    // then 7, and start becomes 4, then 8, which ends the loop.
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string name(relative.substr(start, slash - start));
    const std::string_view reached = relative.substr(0, slash);
    start = slash + 1;
    const git_tree_entry* entry = git_tree_entry_byname(tree.handle(), name.c_str());
    if (entry == nullptr) return std::nullopt;
    // A submodule's entry is a commit, so it is handled like a file here: an error as the last
    // name, nothing when more names follow.
    if (git_tree_entry_type(entry) != GIT_OBJECT_TREE) {
      // Below a file there is nothing.
      if (start < relative.size()) return std::nullopt;
      return std::unexpected(std::string(path) + " is not a directory at " + commit.rev);
    }
    auto next = lookup_git_tree(repo, to_object_id(*git_tree_entry_id(entry)));
    if (!next) return std::unexpected(describe(next.error(), tree_place(commit.rev, reached)));
    // Frees the parent tree and with it entry, whose id was copied for the lookup above.
    tree = std::move(*next);
  }
  return tree;
}

std::expected<GitTree, std::string> subtree_at(const GitRepository& repo, const GitCommit& commit,
                                               std::string_view path) {
  auto found = find_subtree(repo, commit, path);
  if (!found) return std::unexpected(std::move(found.error()));
  // The outer result tells whether the trees could be read, the inner one whether the path exists.
  if (!*found) return std::unexpected(std::string(path) + " does not exist at " + commit.rev);
  return std::move(**found);
}

std::expected<GitTree, GitObjectFailure> lookup_git_tree(const GitRepository& repo, const GitObjectId& id) {
  git_oid oid = to_git_oid(id);
  git_tree* tree = nullptr;
  if (const int status = git_tree_lookup(&tree, repo.handle(), &oid); status < 0)
    return std::unexpected(object_failure(repo, status, id, "not a tree"));
  return GitTree(GitHandle<git_tree>(tree));
}

}  // namespace dirtally
