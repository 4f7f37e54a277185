#include "render/map_page.h"

namespace dirtally {

namespace {

// HTML_PAGE_HEAD and HTML_PAGE_TAIL, made at build time by cmake/embed_page.cmake
// from src/render/map.
#include "map_page.inc"

}  // namespace

std::string_view html_page_head() { return HTML_PAGE_HEAD; }
std::string_view html_page_tail() { return HTML_PAGE_TAIL; }

void escape_for_script(std::string& text, std::size_t from) {
  const std::size_t first = text.find('<', from);
  if (first == std::string::npos) return;
  // Rebuild the rest, copying the runs between one '<' and the next in one go.
  std::string rest;
  rest.reserve(text.size() - first + 64);
  std::size_t at = first;
  for (std::size_t lt = first; lt != std::string::npos; lt = text.find('<', at)) {
    rest.append(text, at, lt - at);
    rest.append("\\u003c");
    at = lt + 1;
  }
  rest.append(text, at, std::string::npos);
  text.resize(first);
  text += rest;
}

void append_html_page(std::string& out, std::string_view data_json) {
  out.reserve(out.size() + HTML_PAGE_HEAD.size() + data_json.size() + HTML_PAGE_TAIL.size());
  out.append(HTML_PAGE_HEAD);
  const std::size_t from = out.size();
  out.append(data_json);
  escape_for_script(out, from);
  out.append(HTML_PAGE_TAIL);
}

}  // namespace dirtally
