// The ignore file: every pattern is one trimmed, non-comment line of it, and
// a file that is not UTF-8 gives none.
#include <algorithm>
#include <cstdint>

#include "filter/patterns.h"
#include "fuzz_check.h"
#include "lang.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const auto patterns = dirtally::parse_gitignore_patterns(content);
  if (!dirtally::is_valid_utf8(content)) {
    fuzz::require(patterns.empty(), "no patterns from a file that is not UTF-8");
    return 0;
  }
  const auto lines = static_cast<size_t>(std::ranges::count(content, '\n')) + 1;
  fuzz::require(patterns.size() <= lines, "at most one pattern per line");
  size_t from = 0;
  for (const auto& p : patterns) {
    fuzz::require(!p.empty(), "no empty pattern");
    fuzz::require(p.find('\n') == std::string::npos, "a pattern is within one line", p);
    fuzz::require(!p.starts_with('#'), "comments are dropped", p);
    fuzz::require(dirtally::trim(p) == p, "patterns are trimmed", p);
    // In file order, each found after the previous one.
    const size_t at = content.find(p, from);
    fuzz::require(at != std::string_view::npos, "a pattern is text of the file, in order", p);
    from = at + p.size();
    // Patterns are matched against paths made of the same bytes.
    (void)dirtally::simple_match(content, p);
  }
  return 0;
}
