#pragma once
// The JSON report's document, which the HTML page wraps with members of its
// own: a report built on it adds them through the extension points.
#include <string>

#include "render.h"
#include "render/json_writer.h"

namespace dirtally {

class JsonReportExtras {
 public:
  virtual ~JsonReportExtras() = default;
  // Members after "dirs_with_files", before "tree".
  virtual void top_members(JsonWriter& writer) = 0;
  // Members of a directory's node, before "children".
  virtual void node_members(JsonWriter& writer, DirIndex dir) = 0;
  // About how many bytes the members of the shown directories take.
  virtual std::size_t size_hint(const std::vector<bool>& visible) const = 0;
};

// Writes the directory tree of a report, as the value of the member just
// keyed; `outer` levels of nesting stand above it.
void write_json_tree(JsonWriter& writer, const ReportInput& input, const std::vector<bool>& visible, bool pretty,
                     std::size_t outer, JsonReportExtras* extras);

// A language map: {"c": 3, "go": 1}, spaced as the reports space it.
void language_members(JsonWriter& writer, const std::vector<LanguageTally>& present, Measure measure, bool pretty);

// Appends the report, indented when pretty, with the extras' members when given.
void append_json_report(std::string& out, const ReportInput& input, bool pretty, JsonReportExtras* extras);

}  // namespace dirtally
