#include "render.h"

namespace dirtally {

std::vector<bool> compute_visibility(const ScanResult& result, const SubtreeTallies& subtree,
                                     const ReportOptions& options) {
  const auto& dirs = result.dirs;
  std::vector<std::uint64_t> depth(dirs.size(), 0);
  for (size_t i = 1; i < dirs.size(); ++i) depth[i] = depth[dirs[i].parent] + 1;

  // A directory's answer can depend on its children's, which come later in
  // the arena; so decide from the end backwards.
  std::vector<bool> visible(dirs.size(), false);
  for (size_t i = dirs.size(); i-- > 0;) {
    bool shown;
    if (i == ROOT_DIR || options.show_empty) {
      shown = true;
    } else if (subtree[i].files() == 0) {
      shown = false;
    } else if (shown_tally(static_cast<DirIndex>(i), result, subtree, options.count_mode).files() >=
               options.min_count) {
      shown = true;
    } else if (options.max_depth && depth[i] >= *options.max_depth) {
      shown = true;
    } else {
      // Kept when it leads to a shown directory, so the tree has no gaps.
      shown = false;
      for (DirIndex child : dirs[i].children)
        if (visible[child]) {
          shown = true;
          break;
        }
    }
    visible[i] = shown;
  }
  return visible;
}

std::vector<bool> report_visibility(const ReportInput& input) {
  if (input.base) return input.base->visible;
  return compute_visibility(input.scan, input.subtree, input.options);
}

std::size_t tree_size_hint(const ScanResult& result, const std::vector<bool>& visible, std::size_t per_level,
                           std::size_t per_node, bool with_paths) {
  const auto& dirs = result.dirs;
  // Parents come before their children, so one forward pass knows each
  // directory's depth and path length from its parent's.
  // Paths of recorded directories are shorter than PATH_MAX.
  std::vector<std::uint32_t> depth(dirs.size(), 0);
  std::vector<std::uint32_t> path(with_paths ? dirs.size() : 0, 0);
  if (with_paths && !dirs.empty()) path[ROOT_DIR] = static_cast<std::uint32_t>(result.root.size());
  std::size_t total = 0;
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (i != ROOT_DIR) {
      depth[i] = depth[dirs[i].parent] + 1;
      if (with_paths) path[i] = path[dirs[i].parent] + 1 + static_cast<std::uint32_t>(dirs[i].name.size());
    }
    if (!visible[i]) continue;
    total += dirs[i].name.size() + depth[i] * per_level + per_node + (with_paths ? path[i] : 0);
  }
  return total;
}

std::vector<DirIndex> visible_children(DirIndex dir, const ScanResult& result, const std::vector<bool>& visible) {
  std::vector<DirIndex> shown;
  for (DirIndex child : result.dirs[dir].children)
    if (visible[child]) shown.push_back(child);
  return shown;
}

}  // namespace dirtally

namespace dirtally {

std::vector<LanguageTally> present_languages(const std::vector<LanguageTally>& languages) {
  std::vector<LanguageTally> present;
  for (const auto& language : languages)
    if (language.tally.files() > 0) present.push_back(language);
  return present;
}

std::vector<LanguageTally> present_languages(const ScanResult& result) { return present_languages(result.languages); }

}  // namespace dirtally
