#pragma once
// The reports: which directories are shown with which count, and the formats.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model.h"

namespace dirtally {

// Whether a directory's count is its own files or its whole subtree's.
enum class CountMode { Direct, Tree };

// What every report is asked to show.
struct ReportOptions {
  CountMode count_mode = CountMode::Tree;
  // Directories deeper than this are not listed (the root's children always are).
  std::optional<std::uint64_t> max_depth{};
  std::uint64_t min_count = 0;
  bool show_empty = false;
  // The reports carry line counts beside the file counts.
  bool lines = false;
  // The selection as the reports name it: "all", or canonical names joined by ",".
  std::string caption{};
  bool json_pretty = false;
};

std::uint64_t display_count(DirIndex dir, const ScanResult& result, const TreeCounts& tree_counts,
                            CountMode count_mode);

// The same for lines, from the subtree sums of lines.
std::uint64_t display_lines(DirIndex dir, const ScanResult& result, const TreeCounts& tree_lines, CountMode count_mode);

// Whether each directory is shown, at its own depth below the root. Decided
// for all directories in one pass, children before parents.
std::vector<bool> compute_visibility(const ScanResult& result, const TreeCounts& tree_counts,
                                     const ReportOptions& options);

// About how many bytes the tree part of a report takes, for sizing its buffer
// once: per shown directory its name, `per_level` bytes per level of depth
// and `per_node` more, plus its full path when `with_paths`.
std::size_t tree_size_hint(const ScanResult& result, const std::vector<bool>& visible, std::size_t per_level,
                           std::size_t per_node, bool with_paths);

// The shown children of a directory, in name order.
std::vector<DirIndex> visible_children(DirIndex dir, const ScanResult& result, const std::vector<bool>& visible);

std::string render_text(const ScanResult& result, const TreeCounts& tree_counts, const ReportOptions& options,
                        double elapsed_seconds);
std::string render_json(const ScanResult& result, const TreeCounts& tree_counts, const ReportOptions& options);
// A self-contained HTML page that draws the report as a treemap; it needs the
// walk to have kept each directory's languages, and takes them over.
std::string render_html(ScanResult& result, const TreeCounts& tree_counts, const ReportOptions& options);

}  // namespace dirtally
