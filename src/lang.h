#pragma once
// Language knowledge as the program uses it: names, extensions, selection.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli.h"
#include "util/lazy.h"

namespace dirtally {

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim(std::string_view text);
// ASCII letters A-Z become a-z; every other byte is kept.
std::string ascii_lower(std::string_view text);
void ascii_lower_in_place(std::string& text);
// Trimmed, leading dots removed, ASCII-lowercased; absent when empty after trimming.
std::optional<std::string> normalize_ext(std::string_view text);

using ExtensionSet = std::unordered_set<std::string>;

struct LanguageRegistry {
  // Lowercased language name or alias to canonical name.
  std::unordered_map<std::string, std::string> by_alias;
  // Canonical name to its normalised extensions: never empty, sorted, distinct.
  std::unordered_map<std::string, std::vector<std::string>> exts_by_lang;
  // Normalised extension to the one language it is assigned to.
  std::unordered_map<std::string, std::string> lang_by_ext;
};

extern const Lazy<LanguageRegistry> REGISTRY;

std::optional<std::string> canonical_language_name(std::string_view name);
std::optional<std::string> canonical_language_for_extension(std::string_view ext);
// The report caption: "all", or the sorted, distinct canonical names joined by ",".
std::string display_langs(const std::vector<std::string>& langs);

inline constexpr std::string_view HEADER_EXTS[] = {"h", "hh", "hpp", "hxx", "h++"};

void apply_header_mode(ExtensionSet& set, HeaderMode headers);
std::expected<ExtensionSet, std::string> build_extensions(const std::vector<std::string>& langs,
                                                          const std::vector<std::string>& exts,
                                                          HeaderMode headers);

}  // namespace dirtally
