#pragma once
// Linguist's vendored and documentation path patterns in PCRE2 text, each
// list joined into one alternation as Linguist joins it; written at build time
// by tools/gen_path_rules.cpp from third_party/linguist/vendor.yml and
// documentation.yml.
#include <string_view>

namespace dirtally::path_rules_data {

std::string_view vendor_pattern();
std::string_view documentation_pattern();

}  // namespace dirtally::path_rules_data
