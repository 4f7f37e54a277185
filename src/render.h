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

// The shown children of a directory, in name order.
std::vector<DirIndex> visible_children(DirIndex dir, const ScanResult& result, const std::vector<bool>& visible);

std::string render_text(const ScanResult& result, const TreeCounts& tree_counts, const std::vector<std::string>& langs,
                        const Cli& cli, double elapsed_seconds);
std::string render_json(const ScanResult& result, const TreeCounts& tree_counts, const std::vector<std::string>& langs,
                        const Cli& cli, bool pretty);

}  // namespace dirtally
