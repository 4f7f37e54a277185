#include <algorithm>
#include <charconv>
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

// "12 files", "1 line", with the singular for exactly one.
void append_counted(std::string& out, std::uint64_t n, const MeasureRow& row) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  out += ' ';
  out += n == 1 ? row.singular : row.plural;
}

// A change with its sign: "+3", "-25", "+0".
std::string signed_delta(std::uint64_t now, std::uint64_t base) {
  // The counts are unsigned, so the smaller is subtracted from the larger: 5 now against 30 before
  // gives "-25" and not a wrapped number.
  return now >= base ? "+" + std::to_string(now - base) : "-" + std::to_string(base - now);
}

std::string changed_languages(const std::vector<LanguageTally>& now, const std::vector<LanguageTally>& base);
std::string language_shares(const std::vector<LanguageTally>& present, std::uint64_t total);

struct TextRender {
  const ScanResult& result;
  const SubtreeTallies& subtree;
  const ReportOptions& options;
  const BaseCounts* base;
  const std::vector<bool>& visible;
  std::string& out;
  // With --by-language: each directory's languages as shown, on both sides.
  const std::vector<std::vector<LanguageTally>>* languages = nullptr;
  std::string prefix{};

  // "  c++=110,c=14" after a node's counts: its top languages, their shares
  // of its bytes with --github, or its changed languages with a base.
  void node_languages(DirIndex dir, const Tally& shown) {
    const auto& own = (*languages)[dir];
    std::string text;
    if (base) {
      text = changed_languages(own, base->shown_languages[dir]);
    } else if (options.shares) {
      text = language_shares(own, shown[Measure::Bytes]);
    } else {
      text = top_languages(own, Measure::Files);
    }
    if (text.empty()) return;
    out += "  ";
    out += text;
  }

  // "name/ (12)", or "name/ (12 files, 3456 lines)" with other measures;
  // with a base that differs, the changes after them: "(95, -25)", "(3 files,
  // 40 lines; +1, +12)".
  void directory(DirIndex dir) {
    append_lossy_utf8(out, result.dirs[dir].name);
    out += "/ (";
    const Tally& shown = shown_tally(dir, result, subtree, options.count_mode);
    const Tally then = base ? (options.count_mode == CountMode::Tree ? base->subtree[dir] : base->own[dir]) : shown;
    if (options.measures.beyond_files()) {
      const char* separator = "";
      for_each_measure(options.measures, [&](const MeasureRow& row) {
        out += separator;
        append_counted(out, shown[row.measure], row);
        separator = ", ";
      });
      if (then != shown) {
        separator = "; ";
        for_each_measure(options.measures, [&](const MeasureRow& row) {
          out += separator;
          out += signed_delta(shown[row.measure], then[row.measure]);
          separator = ", ";
        });
      }
    } else {
      out += std::to_string(shown.files());
      if (then.files() != shown.files()) out += ", " + signed_delta(shown.files(), then.files());
    }
    out += ')';
    if (languages) node_languages(dir, shown);
    out += '\n';
  }

  // Without a list of the shown ones per directory: the last shown one,
  // which closes the branch, is found first.
  void children(DirIndex dir, std::uint64_t depth) {
    const std::vector<DirIndex>& all = result.dirs[dir].children;
    std::size_t last = all.size();
    while (last > 0 && !visible[all[last - 1]]) --last;
    for (std::size_t i = 0; i < last; ++i)
      if (visible[all[i]]) node(all[i], depth, i + 1 == last);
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
// first), then by name: "swift=+310,objective-c=-247". Both lists are in
// name order.
std::string changed_languages(const std::vector<LanguageTally>& now, const std::vector<LanguageTally>& base) {
  struct Change {
    std::string_view name;
    std::uint64_t size;
    std::string text;
  };
  std::vector<Change> changes;
  const auto add = [&](LanguageId language, std::uint64_t a, std::uint64_t b) {
    if (a != b) changes.push_back({language_name(language), a > b ? a - b : b - a, signed_delta(a, b)});
  };
  std::size_t i = 0, j = 0;
  while (i < now.size() || j < base.size()) {
    if (j == base.size() || (i < now.size() && now[i].language < base[j].language)) {
      add(now[i].language, now[i].tally.files(), 0);
      ++i;
    } else if (i == now.size() || base[j].language < now[i].language) {
      add(base[j].language, 0, base[j].tally.files());
      ++j;
    } else {
      add(now[i].language, now[i].tally.files(), base[j].tally.files());
      ++i, ++j;
    }
  }
  std::ranges::sort(changes, [](const Change& a, const Change& b) {
    if (a.size != b.size) return a.size > b.size;
    return a.name < b.name;
  });
  std::string out;
  for (std::size_t k = 0; k < changes.size() && k < 5; ++k) {
    if (k > 0) out += ',';
    out += std::string(changes[k].name) + "=" + changes[k].text;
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
  for_each_measure(options.measures, [&](const MeasureRow& row) {
    const std::uint64_t now = result.total[row.measure];
    out += std::string(row.total_label) + ": " + std::to_string(now) +
           total_delta(base, now, base ? base->total[row.measure] : 0) + "\n";
  });
  out += "Directories containing files: " + std::to_string(result.dirs_with_files) +
         total_delta(base, result.dirs_with_files, base ? base->dirs_with_files : 0) + "\n";
  const auto present = present_languages(result);
  for_each_measure(options.measures, [&](const MeasureRow& row) {
    if (row.by_language_label.empty()) return;
    out += std::string(row.by_language_label) + " (Top 5): " + top_languages(present, row.measure) + "\n";
  });
  if (options.shares)
    out += "Language shares (Top 5): " + language_shares(present, result.total[Measure::Bytes]) + "\n";
  if (base) {
    out += "Changed languages (Top 5): " +
           changed_languages(present_languages(result.languages), present_languages(base->languages)) + "\n";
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
  const auto languages =
      options.by_language ? shown_languages(result, options.count_mode) : std::vector<std::vector<LanguageTally>>{};
  TextRender render{
      result, input.subtree, options, input.base, visible, out, options.by_language ? &languages : nullptr};
  render.directory(ROOT_DIR);
  // The root's children are listed whatever the depth limit.
  render.children(ROOT_DIR, 1);
  out += TEXT_SEPARATOR;
  append_summary(out, input);
  out += scan_time_line(input.elapsed_seconds, result.total.files());
  return out;
}

namespace {

std::string fixed2(double value) {
  char buffer[400];  // enough for any double in fixed notation
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

namespace {

// The five largest by the measure, then by name, each written by write.
template <class Write>
std::string top_five(const std::vector<LanguageTally>& present, Measure measure, Write write) {
  std::vector<std::pair<std::string_view, std::uint64_t>> langs;
  for (const auto& language : present) langs.emplace_back(language_name(language.language), language.tally[measure]);
  std::ranges::sort(langs, [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  std::string out;
  for (size_t i = 0; i < langs.size() && i < 5; ++i) {
    if (i > 0) out += ',';
    out += std::string(langs[i].first) + "=" + write(langs[i].second);
  }
  return out;
}

// "c=97.93%,assembly=1.02%": each language's share of the bytes, ordered as
// the bytes are.
std::string language_shares(const std::vector<LanguageTally>& present, std::uint64_t total) {
  return top_five(present, Measure::Bytes, [&](std::uint64_t bytes) {
    const double share = total > 0 ? 100.0 * static_cast<double>(bytes) / static_cast<double>(total) : 0.0;
    return fixed2(share) + "%";
  });
}

}  // namespace

std::string top_languages(const std::vector<LanguageTally>& present, Measure measure) {
  return top_five(present, measure, [](std::uint64_t n) { return std::to_string(n); });
}

std::string scan_time_line(double elapsed_seconds, std::uint64_t files) {
  // A zero elapsed time gives a rate of 0.00 instead of a division by zero; 100 files in 2.5 s
  // give "Scan time: 2.50 s, 40.00 files/s".
  const double rate = elapsed_seconds > 0 ? static_cast<double>(files) / elapsed_seconds : 0.0;
  return "Scan time: " + fixed2(elapsed_seconds) + " s, " + fixed2(rate) + " files/s\n";
}

}  // namespace dirtally
