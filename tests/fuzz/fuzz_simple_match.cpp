// Pattern matching: text and pattern are the input split at its first NUL.
// Besides not crashing, a match survives growing the text where the
// pattern's form leaves room: anywhere for a plain pattern, after the text
// for "dir/*", before it for "*.ext".
#include <cstdint>
#include <string>

#include "filter/patterns.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string_view pattern = input.substr(0, nul);
  std::string_view text = input.substr(nul + 1);
  // An optional second NUL splits off bytes to grow the text with.
  std::string_view extra;
  if (size_t second = text.find('\0'); second != std::string_view::npos) {
    extra = text.substr(second + 1);
    text = text.substr(0, second);
  }

  const bool match = dirtally::simple_match(text, pattern);
  if (pattern.empty() || pattern == "*") fuzz::require(match, "empty pattern and * match everything");
  if (!match) return 0;

  const std::string t(text), e(extra);
  const bool prefix_form = pattern.size() >= 2 && pattern.ends_with("/*");
  const bool suffix_form = !prefix_form && pattern.size() >= 2 && pattern.starts_with("*.");
  if (!suffix_form) fuzz::require(dirtally::simple_match(t + e, pattern), "match kept with text appended");
  if (!prefix_form) fuzz::require(dirtally::simple_match(e + t, pattern), "match kept with text prepended");
  return 0;
}
