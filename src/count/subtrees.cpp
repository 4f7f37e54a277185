#include "model.h"

namespace dirtally {

// Every directory is stored after its parent, so one reverse pass adds each
// subtree into its parent without recursion, however deep the tree.
SubtreeTallies sum_subtrees(const ScanResult& result) {
  const auto& dirs = result.dirs;
  SubtreeTallies sums(dirs.size());
  for (std::size_t i = dirs.size(); i-- > 0;) {
    sums[i] += dirs[i].own;
    if (i != ROOT_DIR) sums[dirs[i].parent] += sums[i];
  }
  return sums;
}

}  // namespace dirtally
