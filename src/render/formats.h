#pragma once
// The report formats, one row each: --format's choices, the driver's
// dispatch and what each format needs from the scan all come from here.
#include <string>
#include <string_view>

#include "render.h"

namespace dirtally {

enum class OutputFormat { Text, Json, Html, Files };

// What a format needs from the scan beyond the counts.
struct FormatNeeds {
  // Each directory's languages.
  bool languages_per_dir = false;
  // Each counted file.
  bool files = false;
};

struct FormatRow {
  std::string_view name;
  OutputFormat format;
  std::string (*render)(const ReportInput&);
  FormatNeeds needs;
};

inline constexpr FormatRow FORMAT_ROWS[] = {
    {"text", OutputFormat::Text, render_text, {}},
    {"json", OutputFormat::Json, render_json, {}},
    {"html", OutputFormat::Html, render_html, {.languages_per_dir = true}},
    {"files", OutputFormat::Files, render_files, {.files = true}},
};

inline const FormatRow& format_row(OutputFormat format) {
  for (const auto& row : FORMAT_ROWS)
    if (row.format == format) return row;
  return FORMAT_ROWS[0];
}

}  // namespace dirtally
