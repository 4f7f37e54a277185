#pragma once
// Trees (directories) at a commit. See git/repository.h for threads.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "git/handles.h"
#include "git/object_failure.h"
#include "git/object_id.h"
#include "git/repository.h"

namespace dirtally {

// Tree entry modes, as git normalises them.
inline constexpr std::uint32_t GIT_MODE_TREE = 0040000;
inline constexpr std::uint32_t GIT_MODE_FILE = 0100644;
inline constexpr std::uint32_t GIT_MODE_EXECUTABLE = 0100755;
inline constexpr std::uint32_t GIT_MODE_SYMLINK = 0120000;
// A submodule: id names a commit of another repository.
inline constexpr std::uint32_t GIT_MODE_GITLINK = 0160000;

struct GitTreeEntry {
  // Valid while the tree lives.
  std::string_view name;
  std::uint32_t mode = 0;
  GitObjectId id;
};

class GitTree {
 public:
  explicit GitTree(GitHandle<git_tree> tree) : tree_(std::move(tree)) {}

  GitObjectId id() const;
  std::size_t size() const;
  // The i-th entry, in git's tree order; builds nothing on the heap.
  GitTreeEntry entry(std::size_t i) const;
  git_tree* handle() const { return tree_.get(); }

 private:
  GitHandle<git_tree> tree_;
};

// The commit's top directory: "{kind} object {id} at / in {rev}" when it
// cannot be read (see git/object_failure.h).
std::expected<GitTree, std::string> root_tree(const GitRepository& repo, const GitCommit& commit);

// The directory at path (relative to the top, '/'-separated; "" is the top)
// in the commit, or none when nothing is there: "{path} is not a directory
// at {rev}" when it is a file or a submodule.
std::expected<std::optional<GitTree>, std::string> find_subtree(const GitRepository& repo, const GitCommit& commit,
                                                                std::string_view path);

// The same, with "{path} does not exist at {rev}" when nothing is there.
std::expected<GitTree, std::string> subtree_at(const GitRepository& repo, const GitCommit& commit,
                                               std::string_view path);

// The tree an entry names.
std::expected<GitTree, GitObjectFailure> lookup_git_tree(const GitRepository& repo, const GitObjectId& id);

}  // namespace dirtally
