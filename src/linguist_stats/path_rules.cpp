#include "linguist_stats/path_rules.h"

#include "detect/regex.h"
#include "linguist_stats/path_rules_data.h"

namespace dirtally::linguist_stats {
namespace {

struct LazyPatterns {
  detect::LazyPattern at_start, elsewhere;
};

// A pattern that fails at run time (out of memory) matches nothing: the
// file then counts, as it would with no rule at all.
bool search(detect::LazyPattern& pattern, std::string_view source, std::string_view path) {
  const pcre2_code* code = detect::compiled(pattern, source);
  return code && detect::search(code, path) == detect::Found::Yes;
}

bool matches(LazyPatterns& lazy, const path_rules_data::PathPatterns& patterns, std::string_view path) {
  return search(lazy.at_start, patterns.at_start, path) || search(lazy.elsewhere, patterns.elsewhere, path);
}

}  // namespace

bool is_vendored(std::string_view path) {
  static LazyPatterns patterns;
  return matches(patterns, path_rules_data::vendor_patterns(), path);
}

bool is_documentation(std::string_view path) {
  static LazyPatterns patterns;
  return matches(patterns, path_rules_data::documentation_patterns(), path);
}

}  // namespace dirtally::linguist_stats
