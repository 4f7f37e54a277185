/*
 * Compiles the text of an ignore file into patterns and matches entries against them.
 * compile_ignore_rules cuts the text into lines, and add_pattern gives each the cheapest kind of
 * comparison that fits it, leaving wildmatch for the rest. The pattern texts share one buffer and
 * are found by offset and length, which stay valid as the buffer grows. Matching runs from the
 * last pattern to the first, so the order in which patterns are added is what decides between
 * them.
 */
#include "ignore/rules.h"

#include <algorithm>

#include "ignore/wildmatch.h"

namespace dirtally {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Spaces at the end go, from the first of them on; an escaped byte (a
// space too) ends the run, and a line ending in a lone backslash keeps all.
std::string_view trim_trailing_spaces(std::string_view line) {
  // cut is where the current run of spaces began, or npos outside a run. In "a b  " it is set at
  // 1, cleared by the b and set again at 3, which leaves "a b".
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (cut == std::string_view::npos) cut = i;
      continue;
    }
    if (line[i] == '\\' && ++i == line.size()) return line;
    cut = std::string_view::npos;
  }
  return line.substr(0, cut);
}

// How many leading bytes hold no wildcard (git's simple_length).
std::size_t literal_length(std::string_view pattern) {
  return static_cast<std::size_t>(std::ranges::find_if(pattern, is_glob_special) - pattern.begin());
}

bool all_stars(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == '*'; });
}

// How a pattern without a slash is matched against a name, and the text it
// is compared with.
IgnoreMatch name_match(std::string_view& pattern) {
  const std::size_t literal = literal_length(pattern);
  // An empty pattern returns here, before front() is called on it.
  if (literal == pattern.size()) return IgnoreMatch::NameLiteral;
  // "*.o" becomes the suffix ".o", and "*" becomes the empty suffix, which every name ends with.
  if (pattern.front() == '*' && literal_length(pattern.substr(1)) == pattern.size() - 1) {
    pattern.remove_prefix(1);
    return IgnoreMatch::NameSuffix;
  }
  // "core*" becomes the prefix "core"; "a*b" fits none of the short forms and stays a glob.
  if (all_stars(pattern.substr(literal))) {
    pattern = pattern.substr(0, literal);
    return IgnoreMatch::NamePrefix;
  }
  return IgnoreMatch::NameGlob;
}

// One line, already cut and trimmed.
void add_pattern(IgnoreRules& rules, std::string_view line) {
  IgnorePattern pattern;
  if (line.starts_with('!')) {
    pattern.negated = true;
    line.remove_prefix(1);
  }
  // The trailing slash goes before the search for other slashes, so "build/" is still a name
  // pattern that matches at any depth, while "/build" is tied to the base directory.
  if (line.ends_with('/')) {
    pattern.dir_only = true;
    line.remove_suffix(1);
  }
  if (line.find('/') == std::string_view::npos) {
    pattern.match = name_match(line);
  } else {
    // Anchored: the leading slash only says so.
    if (line.starts_with('/')) line.remove_prefix(1);
    pattern.literal = literal_length(line);
    pattern.match = pattern.literal == line.size() ? IgnoreMatch::PathLiteral : IgnoreMatch::PathGlob;
  }
  // An empty name or path is never an entry's.
  if (line.empty() && pattern.match != IgnoreMatch::NameSuffix && pattern.match != IgnoreMatch::NamePrefix) return;
  // Taken before the append, so it marks where this pattern's text starts.
  pattern.offset = rules.text.size();
  pattern.length = line.size();
  rules.text.append(line);
  rules.patterns.push_back(pattern);
}

// Folds ASCII letters only; other bytes, UTF-8 sequences included, must be equal.
constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

bool same_bytes(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  if (!ignore_case) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool starts_with(std::string_view text, std::string_view prefix, bool ignore_case) {
  return text.size() >= prefix.size() && same_bytes(text.substr(0, prefix.size()), prefix, ignore_case);
}

bool ends_with(std::string_view text, std::string_view suffix, bool ignore_case) {
  // The size test comes first because the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && same_bytes(text.substr(text.size() - suffix.size()), suffix, ignore_case);
}

// The path below the rules' directory; false when path is not below it.
bool below_base(const IgnoreRules& rules, std::string_view path, std::string_view& below) {
  if (rules.base.empty()) {
    below = path;
    return true;
  }
  // With base "src", "src/a.c" gives "a.c", while "src" itself and "srcs/a" are refused. The size
  // test keeps the index in range.
  if (path.size() <= rules.base.size() || path[rules.base.size()] != '/' ||
      !starts_with(path, rules.base, rules.ignore_case)) {
    return false;
  }
  below = path.substr(rules.base.size() + 1);
  return true;
}

bool path_glob(const IgnoreRules& rules, std::string_view pattern, std::size_t literal, std::string_view below) {
  if (literal > below.size() || !same_bytes(pattern.substr(0, literal), below.substr(0, literal), rules.ignore_case)) {
    return false;
  }
  const unsigned flags = WILD_PATHNAME | (rules.ignore_case ? WILD_CASEFOLD : WILD_NONE);
  return wildmatch(pattern.substr(literal), below.substr(literal), flags);
}

}  // namespace

IgnoreRules compile_ignore_rules(std::string_view content, std::string_view base, const IgnoreOptions& options) {
  IgnoreRules rules;
  while (base.starts_with('/')) base.remove_prefix(1);
  while (base.ends_with('/')) base.remove_suffix(1);
  // Kept without slashes at either end, because below_base looks for the '/' right after it.
  rules.base = base;
  rules.ignore_case = options.ignore_case;
  if (content.starts_with(UTF8_BOM)) content.remove_prefix(UTF8_BOM.size());
  while (!content.empty()) {
    const std::size_t eol = content.find('\n');
    std::string_view line = content.substr(0, eol);
    // The last line may lack a newline. npos + 1 would wrap to 0, and the loop would never end.
    content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
    // Tested on the raw line, so an escaped "\#" or a '#' after a space does not start a comment.
    // The empty test guards front() and back().
    if (line.empty() || line.front() == '#') continue;
    if (line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, line.find('\0'));
    // A line of nothing but spaces is empty by now, and add_pattern drops it.
    add_pattern(rules, trim_trailing_spaces(line));
  }
  return rules;
}

// name must be the last component of path. The name kinds do not consult has_below, so the caller
// has to apply rules only to entries below their base.
IgnoreVerdict match_ignore_rules(const IgnoreRules& rules, std::string_view path, std::string_view name, bool is_dir) {
  std::string_view below;
  const bool has_below = below_base(rules, path, below);
  const bool fold_case = rules.ignore_case;
  for (auto it = rules.patterns.rbegin(); it != rules.patterns.rend(); ++it) {
    const IgnorePattern& pattern = *it;
    if (pattern.dir_only && !is_dir) continue;
    const std::string_view text(rules.text.data() + pattern.offset, pattern.length);
    bool matched = false;
    switch (pattern.match) {
      case IgnoreMatch::NameLiteral:
        matched = same_bytes(name, text, fold_case);
        break;
      case IgnoreMatch::NameSuffix:
        matched = ends_with(name, text, fold_case);
        break;
      case IgnoreMatch::NamePrefix:
        matched = starts_with(name, text, fold_case);
        break;
      case IgnoreMatch::NameGlob:
        matched = wildmatch(text, name, fold_case ? WILD_CASEFOLD : WILD_NONE);
        break;
      case IgnoreMatch::PathLiteral:
        // below is set only when has_below is true, so that is tested first.
        matched = has_below && same_bytes(below, text, fold_case);
        break;
      case IgnoreMatch::PathGlob:
        matched = has_below && path_glob(rules, text, pattern.literal, below);
        break;
    }
    // For "*.o" followed by "!keep.o", the entry "keep.o" meets the negation first and is
    // Included; "x.o" goes on to "*.o" and is Ignored.
    if (matched) return pattern.negated ? IgnoreVerdict::Included : IgnoreVerdict::Ignored;
  }
  return IgnoreVerdict::None;
}

IgnoreVerdict match_ignore_rules(const IgnoreRules& rules, std::string_view path, bool is_dir) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return match_ignore_rules(rules, path, name, is_dir);
}

}  // namespace dirtally
