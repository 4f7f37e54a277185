/*
 * Links sets of ignore rules into a chain, where the scope pushed last is asked first and the
 * first verdict other than None decides. Scopes are const and shared, so several can extend one
 * parent without changing it. match_ignore_scope works on a full path, while is_ignored_entry uses
 * the bits ignore_path_scopes computed for a directory to avoid joining paths it doesn't need.
 */
#include "ignore/chain.h"

#include <utility>

namespace dirtally {

IgnoreScopePtr push_ignore_scope(IgnoreScopePtr parent, IgnoreRules rules) {
  // Empty rules add no link, so the result may be the parent itself, or null when there is none.
  if (rules.patterns.empty()) return parent;
  return std::make_shared<const IgnoreScope>(IgnoreScope{std::move(rules), std::move(parent)});
}

IgnoreScopePtr push_ignore_scope(IgnoreScopePtr parent, std::optional<IgnoreRules> rules) {
  if (!rules) return parent;
  return push_ignore_scope(std::move(parent), std::move(*rules));
}

IgnoreScopePtr global_ignore_scope(std::optional<IgnoreRules> excludes_file, std::optional<IgnoreRules> info_exclude) {
  // The excludes file goes in first, so info_exclude is asked before it and wins where both match.
  return push_ignore_scope(push_ignore_scope(nullptr, std::move(excludes_file)), std::move(info_exclude));
}

IgnoreVerdict match_ignore_scope(const IgnoreScope* scope, std::string_view path, bool is_dir) {
  if (!scope) return IgnoreVerdict::None;
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (; scope; scope = scope->parent.get()) {
    const IgnoreVerdict verdict = match_ignore_rules(scope->rules, path, name, is_dir);
    if (verdict != IgnoreVerdict::None) return verdict;
  }
  return IgnoreVerdict::None;
}

IgnorePathScopes ignore_path_scopes(const IgnoreScope* scope, std::string_view dir) {
  IgnorePathScopes scopes = 0;
  // Bit i stands for the scope i steps up from the given one. The limit also keeps the shift below
  // the 64 bits it is defined for.
  for (unsigned i = 0; scope && i < 64; scope = scope->parent.get(), ++i) {
    if (ignore_paths_reach(scope->rules, dir)) scopes |= IgnorePathScopes{1} << i;
  }
  // Scopes from the 64th on have no bit: is_ignored_entry takes their paths.
  return scopes;
}

// path_scopes must come from the same scope and dir, since its bits are counted from that scope.
// path is a buffer the caller can reuse; it is written only when a scope needs the full path.
bool is_ignored_entry(const IgnoreScope* scope, std::string_view dir, std::string_view name, bool is_dir,
                      IgnorePathScopes path_scopes, std::string& path) {
  bool joined = false;
  for (unsigned i = 0; scope; scope = scope->parent.get(), ++i) {
    const bool paths = i >= 64 || ((path_scopes >> i) & 1) != 0;
    // Joined at most once per call: "src" and "a.c" give "src/a.c", and an empty dir gives just
    // "a.c".
    if (paths && !joined) {
      path.assign(dir);
      if (!path.empty()) path += '/';
      path += name;
      joined = true;
    }
    const IgnoreVerdict verdict = paths ? match_ignore_lines(scope->rules, path, name, is_dir, true)
                                        : match_ignore_names(scope->rules, name, is_dir);
    // A verdict that is neither None nor Ignored also stops here, so a nearer scope can keep an
    // entry that a parent would ignore.
    if (verdict != IgnoreVerdict::None) return verdict == IgnoreVerdict::Ignored;
  }
  return false;
}

bool ignore_scope_reaches(const IgnoreScope* scope, std::string_view dir) {
  for (; scope; scope = scope->parent.get()) {
    if (ignore_rules_reach(scope->rules, dir)) return true;
  }
  return false;
}

}  // namespace dirtally
