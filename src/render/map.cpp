// The HTML report: the JSON report's document, with each directory's area and
// languages and the languages' colours, embedded in a page that draws it as a
// treemap (render/map_page.h).
#include "render.h"
#include "render/map_members.h"
#include "render/map_page.h"

namespace dirtally {

std::string render_html(const ReportInput& input) {
  const auto map = make_map_members(input);
  std::string page(html_page_head());
  const std::size_t start = page.size();
  // The map's data is always compact.
  append_json_report(page, input, false, map.get());
  escape_for_script(page, start);
  page += html_page_tail();
  return page;
}

}  // namespace dirtally
