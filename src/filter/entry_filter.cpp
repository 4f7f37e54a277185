/*
 * Holds the slower half of the name and pattern checks, reached once the inline tests in the
 * header cannot settle an entry.
 */
#include "filter/entry_filter.h"

#include <algorithm>

#include "filter/patterns.h"
#include "util/utf8.h"

namespace dirtally {

namespace {

bool matches_any(const std::vector<std::string>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](const std::string& p) { return simple_match(text, p); });
}

}  // namespace

// Without the list only the first name counts, so ".git" must stay first; it sets bit 4. With the
// list, "main.cpp" (8 bytes) finds bit 8 clear and needs no lookup.
NameRules::NameRules(bool hidden, bool skip_list) : hidden_(hidden), skip_list_(skip_list) {
  for (std::string_view name : std::span(DEFAULT_SKIP_DIRS).first(skip_list ? std::size(DEFAULT_SKIP_DIRS) : 1))
    skip_lengths_ |= std::uint64_t{1} << name.size();
}

bool NameRules::is_skip_name(std::string_view name) const {
  if (!skip_list_) return name == DEFAULT_SKIP_DIRS[0];
  return std::ranges::find(DEFAULT_SKIP_DIRS, name) != std::end(DEFAULT_SKIP_DIRS);
}

bool PathPatterns::excluded(std::string_view rel) const { return matches_any(options_.excludes, rel); }

bool PathPatterns::gitignored(std::string_view rel) const { return matches_any(options_.gitignore_patterns, rel); }

// Overwrites out, so parent_rel must not view it.
void relative_path(std::string& out, std::string_view parent_rel, std::string_view name) {
  out.assign(parent_rel);
  if (!out.empty()) out += '/';
  append_lossy_utf8(out, name);
}

}  // namespace dirtally
