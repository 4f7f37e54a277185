#include "scanner.h"

namespace dirtally {

// Every directory is stored after its parent, so one reverse pass adds each
// subtree into its parent without recursion, however deep the tree.
void compute_tree_counts(const ScanResult& result, TreeCounts& tree_counts) {
  const auto& dirs = result.dirs;
  tree_counts.assign(dirs.size(), 0);
  for (size_t i = dirs.size(); i-- > 0;) {
    tree_counts[i] += dirs[i].files;
    if (i != ROOT_DIR) tree_counts[dirs[i].parent] += tree_counts[i];
  }
}

}  // namespace dirtally
