#pragma once
// PCRE2 as detection uses it: patterns compiled once, on first use, by
// whichever thread needs them first; searches with match data and a JIT stack
// that belong to the calling thread and are made once per thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "detect/pcre2_options.h"

namespace dirtally::detect {

// Constant-initialised, so a static one costs nothing until it is used.
struct LazyPattern {
  std::once_flag once;
  pcre2_code* code = nullptr;
};

// The compiled pattern (JIT-compiled where the machine allows it), or
// nullptr when it does not compile. options: beyond LINGUIST_PATTERN_OPTIONS.
const pcre2_code* compiled(LazyPattern& pattern, std::string_view source, std::uint32_t options = 0);

enum class Found : std::uint8_t { No, Yes, Failed };

// Searches the whole subject. Failed: a match limit was reached, or memory
// ran out.
Found search(const pcre2_code* code, std::span<const char> subject);
// The text of capturing group 1 of the first match, if there is one.
std::optional<std::string_view> search_group(const pcre2_code* code, std::string_view subject);

}  // namespace dirtally::detect
