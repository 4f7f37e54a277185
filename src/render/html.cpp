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

// Each directory's languages, in name order, counted as the count mode says.
// In tree mode a directory holds its whole subtree's: every directory comes
// after its parent, so one reverse pass adds children into parents.
std::vector<std::vector<LanguageCount>> measured_languages(ScanResult& result, CountMode count_mode) {
  auto languages = std::move(result.dir_languages);
  languages.resize(result.dirs.size());
  if (count_mode == CountMode::Tree) {
    for (size_t i = result.dirs.size(); i-- > 1;) {
      auto& parent = languages[result.dirs[i].parent];
      for (const auto& count : languages[i]) {
        auto it = std::ranges::find(parent, count.language, &LanguageCount::language);
        if (it == parent.end()) it = parent.insert(parent.end(), LanguageCount{count.language});
        it->files += count.files;
        it->lines += count.lines;
      }
    }
  }
  // The table's languages are in name order, so their ids are too.
  for (auto& counts : languages) std::ranges::sort(counts, {}, &LanguageCount::language);
  return languages;
}

MapData map_data(ScanResult& result, const TreeCounts& tree_counts, const ReportOptions& options) {
  MapData map;
  map.area = options.lines ? compute_tree_lines(result) : tree_counts;
  map.languages = measured_languages(result, options.count_mode);
  for (const auto& [name, files] : result.language_counts) {
    const auto id = language_id(name);
    if (id && !language_color(*id).empty()) map.colors.emplace_back(language_name(*id), language_color(*id));
  }
  std::ranges::sort(map.colors);
  return map;
}

}  // namespace

std::string render_html(ScanResult& result, const TreeCounts& tree_counts, const ReportOptions& options) {
  const MapData map = map_data(result, tree_counts, options);
  std::string page(html_page_head());
  append_report_json(page, result, tree_counts, options, &map);
  page += html_page_tail();
  return page;
}

}  // namespace dirtally
