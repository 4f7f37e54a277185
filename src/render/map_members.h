#pragma once
// What the HTML pages' data carries beyond the JSON report.
#include <memory>
#include <vector>

#include "render.h"
#include "render/json_report.h"

namespace dirtally {

// Each directory's languages (and, with direct counts, its subtree and the
// base's) in its node, and the colours of the languages present at the top.
// A count is the file count when the run counts only files, and otherwise an
// array of every measure of the run in the measure table's order (the order
// of the report's "total_…" members): "languages":{"c":[3,120,4096]}.
std::unique_ptr<JsonReportExtras> make_map_members(const ReportInput& input);

// "colors": the Linguist colour of each language marked present (indexed by
// LanguageId) that has one.
void write_language_colors(JsonWriter& writer, const std::vector<bool>& present);

}  // namespace dirtally
