#pragma once
// The index's cache-tree extension ("TREE"): where a directory's entries in
// the index have not changed since git last wrote them as a tree, that
// tree's id. A directory whose tree equals a commit's holds, in the index,
// exactly that commit's files there.
#include <cstdint>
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

  // The trees of a cache-tree extension's bytes; none where they are corrupt.
  static IndexTrees parse(std::string_view text);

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
};

}  // namespace dirtally
