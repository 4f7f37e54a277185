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
  // Per directory: its languages, in name order, counted as the count mode
  // says; the map shows their files, or their lines with --lines.
  std::vector<std::vector<LanguageCount>> languages;
  // The languages present that have a colour, by name.
  std::vector<std::pair<std::string_view, std::string_view>> colors;
};

// Appends text as the inside of a JSON string.
void append_json_escaped(std::string& out, std::string_view text);

// Appends the JSON report to out, with the map's members when map is given;
// then every '<' is written as \u003c, so the document can stand inside an
// HTML script element.
void append_report_json(std::string& out, const ScanResult& result, const TreeCounts& tree_counts,
                        const ReportOptions& options, const MapData* map);

}  // namespace dirtally
