#pragma once
// The ignore files that apply in a directory, deepest first: each directory
// that holds a .gitignore adds a scope on top of its parent's; one without
// shares its parent's scope pointer and costs nothing. Below every .gitignore
// come the repository's $GIT_DIR/info/exclude and, below that, the user's
// core.excludesFile. The first scope (deepest first) with a matching line
// decides, even when that line is a negation; within a scope the last
// matching line decides.
//
// Git's rule that a file cannot be re-included ("!") once a directory above
// it is excluded is not decided here: it follows from the walk, which does
// not enter an ignored directory. A walk that enters one anyway (to reach
// tracked files) must take every untracked entry below it as ignored, and
// need not read the .gitignore files there.
//
// A walk goes like this:
//   root = global_ignore_scope(excludes_file, info_exclude);
//   top = push_ignore_scope(root, top .gitignore);
//   for an entry "a/b" in directory "a" whose scope is s:
//     match_ignore_scope(s.get(), "a/b", is_dir) == IgnoreVerdict::Ignored
//       -> leave it out (a directory: do not enter it)
//     a directory entered gets push_ignore_scope(s, its .gitignore), or s.
//
// Scopes are immutable once made and may be shared between threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ignore/rules.h"

namespace dirtally {

struct IgnoreScope {
  IgnoreRules rules;
  // The next scope down; null below the last.
  std::shared_ptr<const IgnoreScope> parent;
};

using IgnoreScopePtr = std::shared_ptr<const IgnoreScope>;

// A scope with rules on top of parent (one allocation); parent itself when
// the rules have no line that can match.
IgnoreScopePtr push_ignore_scope(IgnoreScopePtr parent, IgnoreRules rules);
IgnoreScopePtr push_ignore_scope(IgnoreScopePtr parent, std::optional<IgnoreRules> rules);

// The bottom of every chain: core.excludesFile, and $GIT_DIR/info/exclude
// above it. Either may be absent; null when both are.
IgnoreScopePtr global_ignore_scope(std::optional<IgnoreRules> excludes_file, std::optional<IgnoreRules> info_exclude);

// The verdict of the chain from scope down on an entry; scope may be null
// (no rules: None). path is relative to the top of the work tree, without a
// trailing '/'; is_dir is true for a directory, not for a symbolic link to
// one. Allocates nothing.
IgnoreVerdict match_ignore_scope(const IgnoreScope* scope, std::string_view path, bool is_dir);

inline bool is_ignored(const IgnoreScope* scope, std::string_view path, bool is_dir) {
  return match_ignore_scope(scope, path, is_dir) == IgnoreVerdict::Ignored;
}

// The scopes, deepest first as bits from the lowest, whose path lines may
// match an entry below dir; from the 64th scope down, all are taken to.
using IgnorePathScopes = std::uint64_t;
IgnorePathScopes ignore_path_scopes(const IgnoreScope* scope, std::string_view dir);

// The same as is_ignored for the entry name in directory dir (relative to
// the top of the work tree, "" for the top), whose path lines may reach only
// in path_scopes: path is written "dir/name" only when one of those is met.
bool is_ignored_entry(const IgnoreScope* scope, std::string_view dir, std::string_view name, bool is_dir,
                      IgnorePathScopes path_scopes, std::string& path);

// Whether some scope of the chain could match an entry below dir: where
// none can, entries pass without being matched.
bool ignore_scope_reaches(const IgnoreScope* scope, std::string_view dir);

}  // namespace dirtally
