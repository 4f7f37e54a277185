/*
 * Builds the plain-text report: a caption, the directory tree drawn with branch characters, then
 * totals, leading languages and scan time. render_text asks report_visibility which directories to
 * list, and TextRender walks them depth first, appending to one shared string while a running
 * prefix carries the connectors of the levels above. When a base is given, its arrays are read
 * with the same directory indices as the scan, and differences are printed as signed changes
 * beside the current counts.
 */
#include <algorithm>
#include <cstdio>

#include "lang.h"
#include "render.h"
#include "util/utf8.h"

namespace dirtally {

namespace {

constexpr std::string_view BRANCH = "├── ";
constexpr std::string_view LAST_BRANCH = "└── ";
// The bar takes three bytes in UTF-8 and the spaces three more, which gives the 6 bytes per level
// passed to tree_size_hint. Each of the four strings is four columns wide, so siblings line up.
constexpr std::string_view STEP = "│   ";
constexpr std::string_view LAST_STEP = "    ";

// "12 files, 3456 lines", with the singular for exactly one.
void append_counted(std::string& out, std::uint64_t n, std::string_view noun) {
  out += std::to_string(n);
  out += ' ';
  out += noun;
  if (n != 1) out += 's';
}

// A change with its sign: "+3", "-25", "+0".
std::string signed_delta(std::uint64_t now, std::uint64_t base) {
  // The counts are unsigned, so the smaller is subtracted from the larger: 5 now against 30 before
  // gives "-25" and not a wrapped number.
  return now >= base ? "+" + std::to_string(now - base) : "-" + std::to_string(base - now);
}

struct TextRender {
  const ScanResult& result;
  const SubtreeTallies& subtree;
  const ReportOptions& options;
  const BaseCounts* base;
  const std::vector<bool>& visible;
  std::string& out;
  std::string prefix{};

  // "name/ (12)", or "name/ (12 files, 3456 lines)" with lines; with a base
  // that differs, the changes after them: "(95, -25)", "(3 files, 40 lines;
  // +1, +12)".
  void directory(DirIndex dir) {
    append_lossy_utf8(out, result.dirs[dir].name);
    out += "/ (";
    const Tally& shown = shown_tally(dir, result, subtree, options.count_mode);
    // Without a base the old tally equals the shown one, so no change is printed below. With one,
    // the base side follows the same count mode, subtree or own.
    const Tally then = base ? (options.count_mode == CountMode::Tree ? base->subtree[dir] : base->own[dir]) : shown;
    if (options.lines) {
      append_counted(out, shown.files, "file");
      out += ", ";
      append_counted(out, shown.lines, "line");
      // One differing figure is enough to print both: the same number of files with 12 more lines
      // gives "; +0, +12".
      if (then != shown)
        out += "; " + signed_delta(shown.files, then.files) + ", " + signed_delta(shown.lines, then.lines);
    } else {
      out += std::to_string(shown.files);
      if (then.files != shown.files) out += ", " + signed_delta(shown.files, then.files);
    }
    out += ")\n";
  }

  void children(DirIndex dir, std::uint64_t depth) {
    const auto shown = visible_children(dir, result, visible);
    // Last means last among the visible children, so a hidden final sibling does not leave an open
    // branch.
    for (size_t i = 0; i < shown.size(); ++i) node(shown[i], depth, i + 1 == shown.size());
  }

  void node(DirIndex dir, std::uint64_t depth, bool last) {
    out += prefix;
    out += last ? LAST_BRANCH : BRANCH;
    directory(dir);
    // Tested after the directory's own line is written, and the root's children come in at depth
    // 1, so limits of 0 and 1 give the same tree.
    if (options.max_depth && depth >= *options.max_depth) return;
    const size_t length = prefix.size();
    prefix += last ? LAST_STEP : STEP;
    children(dir, depth + 1);
    // Cutting back to the saved byte length drops just this level's step, so the next sibling
    // starts from the parent's prefix.
    prefix.resize(length);
  }
};

// The languages whose file count changed, by the size of the change (larger
// first), then by name: "swift=+310,objective-c=-247".
std::string changed_languages(const std::vector<Tally>& now, const std::vector<Tally>& base) {
  struct Change {
    std::string_view name;
    std::uint64_t size;
    std::string text;
  };
  std::vector<Change> changes;
  // The position in both vectors is the language id, so equal positions are the same language; the
  // shorter vector bounds the loop.
  for (std::size_t i = 0; i < now.size() && i < base.size(); ++i) {
    if (now[i].files == base[i].files) continue;
    const std::uint64_t size =
        now[i].files > base[i].files ? now[i].files - base[i].files : base[i].files - now[i].files;
    changes.push_back({language_name(static_cast<LanguageId>(i)), size, signed_delta(now[i].files, base[i].files)});
  }
  std::ranges::sort(changes, [](const Change& a, const Change& b) {
    if (a.size != b.size) return a.size > b.size;
    return a.name < b.name;
  });
  std::string out;
  for (std::size_t i = 0; i < changes.size() && i < 5; ++i) {
    if (i > 0) out += ',';
    out += std::string(changes[i].name) + "=" + changes[i].text;
  }
  return out;
}

// " (+3)" after a total when there is a base.
std::string total_delta(const BaseCounts* base, std::uint64_t now, std::uint64_t then) {
  return base ? " (" + signed_delta(now, then) + ")" : "";
}

void append_summary(std::string& out, const ReportInput& input) {
  const ScanResult& result = input.scan;
  const ReportOptions& options = input.options;
  const BaseCounts* base = input.base;
  out += "Total matching files: " + std::to_string(result.total.files) +
         total_delta(base, result.total.files, base ? base->total.files : 0) + "\n";
  if (options.lines)
    out += "Total lines: " + std::to_string(result.total.lines) +
           total_delta(base, result.total.lines, base ? base->total.lines : 0) + "\n";
  out += "Directories containing files: " + std::to_string(result.dirs_with_files) +
         total_delta(base, result.dirs_with_files, base ? base->dirs_with_files : 0) + "\n";
  const auto present = present_languages(result);
  out += "Languages (Top 5): " + top_languages(present, &Tally::files) + "\n";
  if (options.lines) out += "Lines by language (Top 5): " + top_languages(present, &Tally::lines) + "\n";
  if (base) {
    out += "Changed languages (Top 5): " + changed_languages(result.languages, base->languages) + "\n";
    out += "Compared with: " + base->rev + "\n";
  }
}

}  // namespace

std::string render_text(const ReportInput& input) {
  const ScanResult& result = input.scan;
  const ReportOptions& options = input.options;
  const auto visible = report_visibility(input);
  std::string out;
  // A line is its prefix of up to six bytes per level, the name and the count.
  const std::size_t hint = tree_size_hint(result, visible, 6, 32, false);
  out.reserve(1024 + hint + hint / 8);
  out += options.caption + " file statistics (Tree View):\n";
  out += TEXT_SEPARATOR;
  TextRender render{result, input.subtree, options, input.base, visible, out};
  render.directory(ROOT_DIR);
  // The root's children are listed whatever the depth limit.
  render.children(ROOT_DIR, 1);
  out += TEXT_SEPARATOR;
  append_summary(out, input);
  out += scan_time_line(input.elapsed_seconds, result.total.files);
  return out;
}

namespace {

std::string fixed2(double value) {
  char buffer[400];  // enough for any double in fixed notation
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

// The member pointer picks what is ranked, files or lines. Equal counts fall back to the name, so
// the order does not depend on the input's, and an empty list gives an empty string.
std::string top_languages(const std::vector<LanguageTally>& present, std::uint64_t Tally::*count) {
  std::vector<std::pair<std::string_view, std::uint64_t>> langs;
  for (const auto& language : present) langs.emplace_back(language_name(language.language), language.tally.*count);
  std::ranges::sort(langs, [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  std::string out;
  for (size_t i = 0; i < langs.size() && i < 5; ++i) {
    if (i > 0) out += ',';
    out += std::string(langs[i].first) + "=" + std::to_string(langs[i].second);
  }
  return out;
}

std::string scan_time_line(double elapsed_seconds, std::uint64_t files) {
  // A zero elapsed time gives a rate of 0.00 instead of a division by zero; 100 files in 2.5 s
  // give "Scan time: 2.50 s, 40.00 files/s".
  const double rate = elapsed_seconds > 0 ? static_cast<double>(files) / elapsed_seconds : 0.0;
  return "Scan time: " + fixed2(elapsed_seconds) + " s, " + fixed2(rate) + " files/s\n";
}

}  // namespace dirtally
