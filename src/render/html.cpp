// The HTML report: the JSON report's document, with each directory's area and
// languages and the languages' colours, embedded in a page that draws it as a
// treemap (render/html_page.h).
#include <algorithm>

#include "lang.h"
#include "render.h"
#include "render/html_page.h"
#include "render/json_writer.h"
#include "scanner.h"

namespace dirtally {

namespace {

using Languages = std::vector<std::pair<std::string_view, std::uint64_t>>;

// Each directory's languages with the measure the map shows: files, or lines.
// In tree mode a directory holds its whole subtree's: every directory comes
// after its parent, so one reverse pass adds children into parents.
std::vector<std::vector<LanguageCount>> measured_languages(const ScanResult& result, CountMode count_mode) {
  auto languages = result.dir_languages;
  languages.resize(result.dirs.size());
  if (count_mode == CountMode::Direct) return languages;
  for (size_t i = result.dirs.size(); i-- > 1;) {
    auto& parent = languages[result.dirs[i].parent];
    for (const auto& count : languages[i]) {
      auto it = std::ranges::find(parent, count.language, &LanguageCount::language);
      if (it == parent.end()) it = parent.insert(parent.end(), LanguageCount{count.language});
      it->files += count.files;
      it->lines += count.lines;
    }
  }
  return languages;
}

MapData map_data(const ScanResult& result, const TreeCounts& tree_counts, const ReportOptions& options) {
  MapData map;
  map.area = options.lines ? compute_tree_lines(result) : tree_counts;
  const auto measured = measured_languages(result, options.count_mode);
  map.languages.resize(measured.size());
  for (size_t i = 0; i < measured.size(); ++i) {
    for (const auto& count : measured[i])
      map.languages[i].emplace_back(language_name(count.language), options.lines ? count.lines : count.files);
    std::ranges::sort(map.languages[i]);
  }
  for (const auto& [name, files] : result.language_counts) {
    const auto id = language_id(name);
    if (id && !language_color(*id).empty()) map.colors.emplace_back(language_name(*id), language_color(*id));
  }
  std::ranges::sort(map.colors);
  return map;
}

}  // namespace

std::string render_html(const ScanResult& result, const TreeCounts& tree_counts, const ReportOptions& options) {
  const MapData map = map_data(result, tree_counts, options);
  std::string page;
  append_html_page(page, render_report_json(result, tree_counts, options, &map));
  return page;
}

}  // namespace dirtally
