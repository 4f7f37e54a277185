#include "render/html_page.h"

namespace dirtally {

namespace {

// HTML_PAGE_HEAD and HTML_PAGE_TAIL, made at build time by cmake/embed_page.cmake
// from src/render/html.
#include "html_page.inc"

}  // namespace

void append_html_page(std::string& out, std::string_view data_json) {
  out.reserve(out.size() + HTML_PAGE_HEAD.size() + data_json.size() + HTML_PAGE_TAIL.size());
  out.append(HTML_PAGE_HEAD);
  // Copy the runs between one '<' and the next in one go.
  for (std::size_t at = 0; at < data_json.size();) {
    const std::size_t lt = data_json.find('<', at);
    if (lt == std::string_view::npos) {
      out.append(data_json.substr(at));
      break;
    }
    out.append(data_json.substr(at, lt - at));
    out.append("\\u003c");
    at = lt + 1;
  }
  out.append(HTML_PAGE_TAIL);
}

}  // namespace dirtally
