#pragma once
// The report formats, one row each: --format's choices, the driver's
// dispatch and what each format needs from the scan all come from here.
#include <string>
#include <string_view>

#include "render.h"
#include "render/history.h"

namespace dirtally {

enum class OutputFormat { Text, Json, Html, Files, Excluded };

// What a format needs from the scan beyond the counts.
struct FormatNeeds {
  // Each directory's languages.
  bool languages_per_dir = false;
  // Each counted file.
  bool files = false;
  // Each entry left out, with its reason.
  bool left_out = false;
};

struct FormatRow {
  std::string_view name;
  OutputFormat format;
  std::string (*render)(const ReportInput&);
  FormatNeeds needs;
  // The report of --history; none for a format that has no such report.
  std::unique_ptr<HistoryReport> (*history)(const HistoryHead&);
};

inline constexpr FormatRow FORMAT_ROWS[] = {
    {"text", OutputFormat::Text, render_text, {}, text_history},
    {"json", OutputFormat::Json, render_json, {}, json_history},
    {"html", OutputFormat::Html, render_html, {.languages_per_dir = true}, html_history},
    {"files", OutputFormat::Files, render_files, {.files = true}, nullptr},
    {"excluded", OutputFormat::Excluded, render_excluded, {.left_out = true}, nullptr},
};

inline const FormatRow& format_row(OutputFormat format) {
  for (const auto& row : FORMAT_ROWS)
    if (row.format == format) return row;
  return FORMAT_ROWS[0];
}

}  // namespace dirtally
