#pragma once
// The small pattern dialect of --exclude and, without --git, of the root's
// .gitignore: matched against the path relative to the root.
#include <string>
#include <string_view>
#include <vector>

namespace dirtally {

// The patterns of the root's .gitignore; empty when it is missing, unreadable
// or not valid UTF-8.
std::vector<std::string> load_gitignore_patterns(std::string_view root);
std::vector<std::string> parse_gitignore_patterns(std::string_view content);

// Whether a pattern drops the entry with this relative path.
bool simple_match(std::string_view text, std::string_view pattern);

}  // namespace dirtally
