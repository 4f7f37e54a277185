#pragma once
// The HTML report: one self-contained page that draws the report as a treemap.
#include <string>
#include <string_view>

namespace dirtally {

// Appends the page with `data_json`, the report as compact JSON, embedded in
// it. Every '<' in the data is written as \u003c, so no text in it can end or
// alter the element that holds it.
void append_html_page(std::string& out, std::string_view data_json);

// The page before and after the data.
std::string_view html_page_head();
std::string_view html_page_tail();

// Writes every '<' of text from `from` on as \u003c, in place.
void escape_for_script(std::string& text, std::size_t from);

}  // namespace dirtally
