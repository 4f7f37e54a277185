#include "render/history_page.h"

namespace dirtally {

namespace {

// HISTORY_PAGE_HEAD and HISTORY_PAGE_TAIL, made at build time by
// cmake/embed_page.cmake from src/render/history.
#include "history_page.inc"

}  // namespace

std::string_view history_page_head() { return HISTORY_PAGE_HEAD; }
std::string_view history_page_tail() { return HISTORY_PAGE_TAIL; }

}  // namespace dirtally
