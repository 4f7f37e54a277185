#pragma once
// The JSON report's writer, shared with the HTML report, whose page embeds
// the same document with a few members more.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render.h"

namespace dirtally {

// What the map's data carries beyond the JSON report.
struct MapData {
  // Per directory: the tile's area, its whole subtree's files (lines with
  // --lines) whatever the count mode.
  TreeCounts area;
  // Per directory: its languages, by name, with files (lines with --lines)
  // counted as the count mode says.
  std::vector<std::vector<std::pair<std::string_view, std::uint64_t>>> languages;
  // The languages present that have a colour, by name.
  std::vector<std::pair<std::string_view, std::string_view>> colors;
};

// The JSON report, with the map's members when map is given.
std::string render_report_json(const ScanResult& result, const TreeCounts& tree_counts, const ReportOptions& options,
                               const MapData* map);

// Appends text as the inside of a JSON string.
void append_json_escaped(std::string& out, std::string_view text);

}  // namespace dirtally
