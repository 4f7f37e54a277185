#pragma once
// Linguist's vendored and documentation tests: vendor.yml's and
// documentation.yml's patterns, each list one alternation searched
// (case-sensitively) in the path relative to the repository's top, so '^' is
// the start of that path. Compiled with JIT on first use; a run that never
// asks compiles nothing.
#include <string_view>

namespace dirtally::linguist_stats {

// path: relative to the repository's top, '/'-separated, no leading "./".
bool is_vendored(std::string_view path);
bool is_documentation(std::string_view path);

}  // namespace dirtally::linguist_stats
