#pragma once
// The index's cache-tree extension ("TREE"): where a directory's entries in
// the index have not changed since git last wrote them as a tree, that
// tree's id. A directory whose tree equals a commit's holds, in the index,
// exactly that commit's files there.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "git/object_id.h"

namespace dirtally {

struct IndexTree {
  GitObjectId id;
  // Index entries below the directory, at any depth.
  std::uint32_t entries = 0;
};

class IndexTrees {
 public:
  // The directory at path from the top of the work tree ("" for the top),
  // if its tree is known.
  const IndexTree* find(std::string_view path) const;
  bool empty() const { return trees_.empty(); }
  // The index file's own checksum, which tells one state of it from another.
  const std::array<unsigned char, 20>& checksum() const { return checksum_; }

  // While reading: a directory's tree, then, once all are in, sorted.
  void add(std::string_view path, const IndexTree& tree);
  void sort();
  void clear() { trees_.clear(); }
  std::array<unsigned char, 20>& checksum() { return checksum_; }

 private:
  struct Known {
    std::uint32_t path_start;
    std::uint32_t path_size;
    IndexTree tree;
  };
  std::string_view path_of(const Known& known) const {
    return std::string_view(paths_).substr(known.path_start, known.path_size);
  }

  // Every path back to back, and the trees in the byte order of their paths.
  std::string paths_;
  std::vector<Known> trees_;
  std::array<unsigned char, 20> checksum_{};
};

// The trees of a cache-tree extension's bytes, added to trees (sorted); false,
// with none added, where the bytes are corrupt.
bool parse_index_trees(std::string_view text, IndexTrees& trees);

// Reads the trees of the index file at path, as read_git_index reads them
// beside the paths. None are known when the file is missing, has no such
// extension or a corrupt one, or when an entry is other than a file or
// submodule checked out (a conflict, intent-to-add, skip-worktree, a sparse
// directory): its trees would not tell what the work tree holds. Failures
// read "failed to read {path}: {reason}".
std::expected<IndexTrees, std::string> read_index_trees(const std::string& path);

}  // namespace dirtally
