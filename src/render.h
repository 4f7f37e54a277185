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
  // The measures the reports carry, in the measure table's order.
  MeasureSet measures{};
  // The selection as the reports name it: "all", or canonical names joined by ",".
  std::string caption{};
  bool json_pretty = false;
  // The file list names the strategy that decided each file's language.
  bool strategies = false;
  // Each directory's node carries its own languages.
  bool by_language = false;
  // The languages' shares of the bytes, as GitHub's language bar shows them.
  bool shares = false;
  // The full id of the commit counted, when a commit was.
  std::string rev{};
};

// The other side of a comparison: the counts at the base commit, indexed
// like the compared scan's directories (the union of both sides').
struct BaseCounts {
  // The base commit's full id.
  std::string rev;
  std::vector<Tally> own;
  SubtreeTallies subtree;
  // Indexed by LanguageId.
  // In id order, the languages with counted files at the base.
  std::vector<LanguageTally> languages;
  Tally total;
  std::uint64_t dirs_with_files = 0;
  // Each directory's own languages at the base, when kept.
  std::vector<std::vector<LanguageTally>> dir_languages;
  // The same counted as the count mode says, with --by-language.
  std::vector<std::vector<LanguageTally>> shown_languages;
  // Shown when shown on either side.
  std::vector<bool> visible;
};

// What a report is made from: the scan, its subtree sums and the options.
struct ReportInput {
  const ScanResult& scan;
  const SubtreeTallies& subtree;
  const ReportOptions& options;
  double elapsed_seconds = 0;
  // With --compare: the base side.
  const BaseCounts* base = nullptr;
};

// A directory's tally as the count mode shows it: its own, or its subtree's.
inline const Tally& shown_tally(DirIndex dir, const ScanResult& result, const SubtreeTallies& subtree,
                                CountMode count_mode) {
  return count_mode == CountMode::Tree ? subtree[dir] : result.dirs[dir].own;
}

// Whether each directory is shown, at its own depth below the root. Decided
// for all directories in one pass, children before parents.
std::vector<bool> compute_visibility(const ScanResult& result, const SubtreeTallies& subtree,
                                     const ReportOptions& options);

// About how many bytes the tree part of a report takes, for sizing its buffer
// once: per shown directory its name, `per_level` bytes per level of depth
// and `per_node` more, plus its full path when `with_paths`.
std::size_t tree_size_hint(const ScanResult& result, const std::vector<bool>& visible, std::size_t per_level,
                           std::size_t per_node, bool with_paths);

// Which directories a report shows: both sides' with a base.
std::vector<bool> report_visibility(const ReportInput& input);

// The shown children of a directory, in name order.
std::vector<DirIndex> visible_children(DirIndex dir, const ScanResult& result, const std::vector<bool>& visible);

// The languages with counted files, in name order, with their tallies.
std::vector<LanguageTally> present_languages(const ScanResult& result);
std::vector<LanguageTally> present_languages(const std::vector<LanguageTally>& languages);

// Each directory's languages, in name order, counted as the count mode says
// (its own, or its subtree's); it needs the scan to have kept each
// directory's languages.
std::vector<std::vector<LanguageTally>> shown_languages(const ScanResult& result, CountMode count_mode);

// The text reports' separator line.
inline constexpr std::string_view TEXT_SEPARATOR = "============================================================\n";
// The five largest, then by name: "go=3,rust=1".
std::string top_languages(const std::vector<LanguageTally>& present, Measure measure);
// "Scan time: 0.19 s, 347527.25 files/s" and its line end.
std::string scan_time_line(double elapsed_seconds, std::uint64_t files);

std::string render_text(const ReportInput& input);
std::string render_json(const ReportInput& input);
// A self-contained HTML page that draws the report as a treemap; it needs the
// scan to have kept each directory's languages.
std::string render_html(const ReportInput& input);
// One line per counted file; it needs the scan to have kept the files.
std::string render_files(const ReportInput& input);
// One line per entry left out, with its reason; it needs the scan to have
// kept them.
std::string render_excluded(const ReportInput& input);

}  // namespace dirtally
