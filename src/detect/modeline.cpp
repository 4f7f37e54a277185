// Vim and Emacs modelines, searched in the first five and last five lines.
// The regular expressions are Linguist's, in PCRE2 syntax; they run only on
// the few lines where a cheap scan finds what each one needs.
#include <algorithm>
#include <string>

#include "detect/lines.h"
#include "detect/regex.h"
#include "detect/strategies.h"

namespace dirtally::detect {
namespace {

namespace data = detection_data;

constexpr std::string_view EMACS_MODELINE =
    R"(-\*-(?:[ \t]*(?=[^:;\s]+[ \t]*-\*-)|(?:.*?[ \t;]|(?<=-\*-))[ \t]*mode[ \t]*:[ \t]*)([^:;\s]+))"
    R"((?=[ \t;]|(?<![-*])-\*-).*?-\*-)";
constexpr std::string_view VIM_MODELINE =
    R"((?:(?:^|[ \t])(?:vi|Vi(?=m))(?:m[<=>]?[0-9]+|m)?|[ \t]ex)(?=:(?=[ \t]*set?[ \t][^\r\n:]+:)|:(?![ \t]*set?[ \t])))"
    R"((?:(?:[ \t]*:[ \t]*|[ \t])\w*(?:[ \t]*=(?:[^\\\s]|\\.)*)?)*[ \t:](?:filetype|ft|syntax)[ \t]*=(\w+)(?=$|\s|:))";

LazyPattern emacs_pattern;
LazyPattern vim_pattern;

// The Vim form needs "filetype", "ft" or "syntax", blanks, then '='.
bool may_hold_vim_modeline(std::string_view text) {
  for (std::size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
    std::string_view before = text.substr(0, eq);
    while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
    if (before.ends_with("ft") || before.ends_with("filetype") || before.ends_with("syntax")) return true;
  }
  return false;
}

// Linguist's alias keys are lowercased; the name is compared as if it were.
int compare_lowered(std::string_view key, std::string_view name) {
  const std::size_t n = std::min(key.size(), name.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(key[i]);
    const auto b = static_cast<unsigned char>(lower(name[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return key.size() == name.size() ? 0 : (key.size() < name.size() ? -1 : 1);
}

LanguageId lookup_alias(std::string_view name) {
  const auto aliases = data::aliases();
  const auto it = std::ranges::partition_point(
      aliases, [&](const data::AliasEntry& entry) { return compare_lowered(data::text(entry.alias), name) < 0; });
  if (it == aliases.end() || compare_lowered(data::text(it->alias), name) != 0) return NO_LANGUAGE;
  return it->language;
}

// Linguist's H + F: the first five terminated lines, each ending in '\n',
// then the last five joined by '\n'. The buffer is the thread's own.
std::string_view search_text(std::span<const char> content, std::size_t head) {
  thread_local std::string text;
  text.clear();
  append_lines(text, content.first(head));
  const std::size_t foot = footer_start(content, 5);
  const std::size_t mark = text.size();
  append_lines(text, content.subspan(foot));
  // The empty piece after a final terminator is dropped.
  if (ends_with_terminator(content) && text.size() > mark) text.pop_back();
  return text;
}

}  // namespace

LanguageId find_by_alias(std::string_view name) {
  if (name.empty()) return NO_LANGUAGE;
  const LanguageId found = lookup_alias(name);
  if (found != NO_LANGUAGE) return found;
  const std::size_t comma = name.find(',');
  return comma == std::string_view::npos ? NO_LANGUAGE : lookup_alias(name.substr(0, comma));
}

LanguageId modeline_language(std::span<const char> content, std::uint64_t size) {
  if (size > VIEWABLE_SIZE || content.empty()) return NO_LANGUAGE;
  const std::size_t head = header_end(content, 5);
  if (std::string_view(content.data(), head).find("UseVimball") != std::string_view::npos) return NO_LANGUAGE;
  const std::string_view text = search_text(content, head);
  // An Emacs modeline, once found, decides even when it names no language.
  if (text.find("-*-") != std::string_view::npos) {
    if (const pcre2_code* code = compiled(emacs_pattern, EMACS_MODELINE, PCRE2_CASELESS))
      if (const auto mode = search_group(code, text)) return find_by_alias(*mode);
  }
  if (!may_hold_vim_modeline(text)) return NO_LANGUAGE;
  if (const pcre2_code* code = compiled(vim_pattern, VIM_MODELINE))
    if (const auto type = search_group(code, text)) return find_by_alias(*type);
  return NO_LANGUAGE;
}

}  // namespace dirtally::detect
