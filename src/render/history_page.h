#pragma once
// The history page (--history): one self-contained page that charts the
// counts per language of a directory at every commit of a history.
#include <string_view>

namespace dirtally {

// The page before and after its data: the history as compact JSON, with
// every '<' in it written as \u003c (escape_for_script in
// render/map_page.h), so no text in it can end the element that holds it.
std::string_view history_page_head();
std::string_view history_page_tail();

}  // namespace dirtally
