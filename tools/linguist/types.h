#pragma once
// One record of the Linguist language definitions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace linguist {

enum class LanguageType { Data, Programming, Markup, Prose };

struct Language {
  LanguageType type = LanguageType::Data;
  std::string ace_mode;
  std::string tm_scope;
  std::int64_t language_id = 0;
  std::optional<std::vector<std::string>> extensions;
  std::optional<std::vector<std::string>> filenames;
  std::optional<std::vector<std::string>> aliases;
  std::optional<std::vector<std::string>> interpreters;
  std::optional<std::string> color;
  std::optional<std::string> codemirror_mode;
  std::optional<std::string> codemirror_mime_type;
  std::optional<std::string> group;
  std::optional<std::string> fs_name;
  std::optional<bool> wrap;
};

// Hashes std::string and std::string_view alike, so that lookups by a view
// need no copy of the key.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Language name, spelled as the table spells it, to its record.
using LanguageMap = std::unordered_map<std::string, Language, StringHash, std::equal_to<>>;

}  // namespace linguist
