#include "scanner.h"

namespace dirtally {

namespace {

// Every directory is stored after its parent, so one reverse pass adds each
// subtree into its parent without recursion, however deep the tree.
void sum_subtrees(const ScanResult& result, std::uint64_t DirData::*own, TreeCounts& sums) {
  const auto& dirs = result.dirs;
  sums.assign(dirs.size(), 0);
  for (size_t i = dirs.size(); i-- > 0;) {
    sums[i] += dirs[i].*own;
    if (i != ROOT_DIR) sums[dirs[i].parent] += sums[i];
  }
}

}  // namespace

void compute_tree_counts(const ScanResult& result, TreeCounts& tree_counts) {
  sum_subtrees(result, &DirData::files, tree_counts);
}

TreeCounts compute_tree_lines(const ScanResult& result) {
  TreeCounts lines;
  sum_subtrees(result, &DirData::lines, lines);
  return lines;
}

}  // namespace dirtally
