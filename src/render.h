#pragma once
// The reports: which directories are shown with which count, and the two formats.
#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"
#include "model.h"

namespace dirtally {

std::uint64_t display_count(DirIndex dir, const ScanResult& result, const TreeCounts& tree_counts,
                            CountMode count_mode);

// Whether each directory is shown, at its own depth below the root. Decided
// for all directories in one pass, children before parents.
std::vector<bool> compute_visibility(const ScanResult& result, const TreeCounts& tree_counts, const Cli& cli);

// About how many bytes the tree part of a report takes, for sizing its buffer
// once: per shown directory its name, `per_level` bytes per level of depth
// and `per_node` more, plus its full path when `with_paths`.
std::size_t tree_size_hint(const ScanResult& result, const std::vector<bool>& visible, std::size_t per_level,
                           std::size_t per_node, bool with_paths);

// The shown children of a directory, in name order.
std::vector<DirIndex> visible_children(DirIndex dir, const ScanResult& result, const std::vector<bool>& visible);

std::string render_text(const ScanResult& result, const TreeCounts& tree_counts, const std::vector<std::string>& langs,
                        const Cli& cli, double elapsed_seconds);
std::string render_json(const ScanResult& result, const TreeCounts& tree_counts, const std::vector<std::string>& langs,
                        const Cli& cli, bool pretty);

}  // namespace dirtally
