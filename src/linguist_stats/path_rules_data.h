#pragma once
// Linguist's vendored and documentation path patterns in PCRE2 text, written
// at build time by tools/gen_path_rules.cpp from third_party/linguist/
// vendor.yml and documentation.yml. Each list is Linguist's one joined regex,
// regrouped as two patterns whose union it is: a path matches the list when it
// matches either.
#include <string_view>

namespace dirtally::path_rules_data {

struct PathPatterns {
  // Anchored at the path's start: PCRE2 tries it there (and after a newline).
  std::string_view at_start;
  // The rest, each branch beginning with a character the search looks for.
  std::string_view elsewhere;
};

PathPatterns vendor_patterns();
PathPatterns documentation_patterns();

}  // namespace dirtally::path_rules_data
