#pragma once
// Ruby's String#scan over a pattern compiled by detect/regex.h: each match
// in turn, left to right, with the text of its groups. The match data is the
// calling thread's own, made on its first scan.
#include <functional>
#include <span>
#include <string_view>

#include "detect/pcre2_options.h"

namespace dirtally::linguist_stats {

// Groups beyond this many are not reported.
inline constexpr std::size_t SCAN_GROUPS = 4;

// Calls found with the whole match and each group (empty when unset),
// groups[0] being the match. Stops at the end, or at a failed search.
void scan_groups(const pcre2_code* code, std::string_view subject,
                 const std::function<void(std::span<const std::string_view>)>& found);

}  // namespace dirtally::linguist_stats
