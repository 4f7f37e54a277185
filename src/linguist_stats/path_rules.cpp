#include "linguist_stats/path_rules.h"

#include "detect/regex.h"
#include "linguist_stats/path_rules_data.h"

namespace dirtally::linguist_stats {
namespace {

// A pattern that fails at run time (out of memory) matches nothing: the
// file then counts, as it would with no rule at all.
bool matches(detect::LazyPattern& pattern, std::string_view source, std::string_view path) {
  const pcre2_code* code = detect::compiled(pattern, source);
  return code && detect::search(code, path) == detect::Found::Yes;
}

}  // namespace

bool is_vendored(std::string_view path) {
  static detect::LazyPattern pattern;
  return matches(pattern, path_rules_data::vendor_pattern(), path);
}

bool is_documentation(std::string_view path) {
  static detect::LazyPattern pattern;
  return matches(pattern, path_rules_data::documentation_pattern(), path);
}

}  // namespace dirtally::linguist_stats
