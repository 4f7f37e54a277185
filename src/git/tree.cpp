/*
 * Reads the directories of a commit: its top tree, the tree at a path, or a tree by id. subtree_at
 * starts from root_tree, finds the entry the path names and loads that entry's tree through
 * lookup_git_tree. Each GitTree owns its libgit2 handle, and the names its entries carry point
 * into that tree.
 */
#include "git/tree.h"

#include <cstring>

#include "git/libgit2.h"

namespace dirtally {

namespace {

struct EntryFree {
  void operator()(git_tree_entry* entry) const { git_tree_entry_free(entry); }
};

// "a/b/" and "./a/b" name "a/b"; "", "." and "/" the top.
std::string_view clean_path(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  // Compared after the stripping, so "./." also names the top.
  return path == "." ? std::string_view() : path;
}

}  // namespace

GitObjectId GitTree::id() const { return to_object_id(*git_tree_id(tree_.get())); }

std::size_t GitTree::size() const { return git_tree_entrycount(tree_.get()); }

GitTreeEntry GitTree::entry(std::size_t i) const {
  // i must be below size(): past the end libgit2 returns null, which the next lines would
  // dereference. The entry is borrowed from the tree and must not be freed, unlike the one
  // subtree_at gets by path.
  const git_tree_entry* entry = git_tree_entry_byindex(tree_.get(), i);
  return {git_tree_entry_name(entry), static_cast<std::uint32_t>(git_tree_entry_filemode(entry)),
          to_object_id(*git_tree_entry_id(entry))};
}

std::expected<GitTree, std::string> root_tree(const GitCommit& commit) {
  git_tree* tree = nullptr;
  if (git_commit_tree(&tree, commit.handle.get()) < 0) {
    // The commit records its tree's id, so the message can name the tree even though it could not
    // be loaded.
    return std::unexpected("failed to read " + to_hex(to_object_id(*git_commit_tree_id(commit.handle.get()))) + ": " +
                           libgit2_error_text());
  }
  return GitTree(GitHandle<git_tree>(tree));
}

std::expected<GitTree, std::string> subtree_at(const GitRepository& repo, const GitCommit& commit,
                                               std::string_view path) {
  auto top = root_tree(commit);
  std::string relative(clean_path(path));
  // Returning top also passes on an error from root_tree.
  if (!top || relative.empty()) return top;
  git_tree_entry* raw = nullptr;
  // The lookup takes the cleaned path, while the messages below quote the path as the caller gave
  // it.
  int status = git_tree_entry_bypath(&raw, top->handle(), relative.c_str());
  if (status == GIT_ENOTFOUND) return std::unexpected(std::string(path) + " does not exist at " + commit.rev);
  if (status < 0)
    return std::unexpected("failed to read " + std::string(path) + " at " + commit.rev + ": " + libgit2_error_text());
  // An entry found by path is a copy owned by the caller, hence the handle.
  std::unique_ptr<git_tree_entry, EntryFree> entry(raw);
  // Checked before the lookup, which would otherwise report a file's id as a tree that failed to
  // read.
  if (git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE) {
    return std::unexpected(std::string(path) + " is not a directory at " + commit.rev);
  }
  return lookup_git_tree(repo, to_object_id(*git_tree_entry_id(entry.get())));
}

std::expected<GitTree, std::string> lookup_git_tree(const GitRepository& repo, const GitObjectId& id) {
  git_oid oid = to_git_oid(id);
  git_tree* tree = nullptr;
  if (git_tree_lookup(&tree, repo.handle(), &oid) < 0) {
    return std::unexpected("failed to read " + to_hex(id) + ": " + libgit2_error_text());
  }
  return GitTree(GitHandle<git_tree>(tree));
}

}  // namespace dirtally
