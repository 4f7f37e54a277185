#include "language_table/indexed.h"

#include <algorithm>

#include "language_table/definitions.h"
#include "language_table/utils.h"

namespace linguist {
namespace {

ExtensionIndex build_extension_index() {
  ExtensionIndex index;
  index.reserve(LANGUAGES->size() * 2);
  for (const auto& [name, language] : *LANGUAGES) {
    if (!language.extensions) continue;
    for (const std::string& ext : *language.extensions) index[ext].push_back(name);
  }
  // Most lists hold one name; the rest are put in order once.
  for (auto& [ext, names] : index) {
    if (names.size() < 2) continue;
    std::ranges::sort(names);
    const auto [last, end] = std::ranges::unique(names);
    names.erase(last, end);
  }
  return index;
}

}  // namespace

constinit const dirtally::Lazy<ExtensionIndex> LANGUAGES_BY_EXTENSION(build_extension_index);

std::expected<Detection, std::string> detect_language_by_extension(std::string_view path) {
  std::expected<std::string_view, std::string> name = filename_in_path(path);
  if (!name) return std::unexpected(std::move(name.error()));
  // Candidates run from the first dot (the longest) to the last; a name
  // without dots needs no table at all.
  std::size_t dot = name->find('.');
  if (dot == std::string_view::npos) return Detection{};

  const ExtensionIndex& index = *LANGUAGES_BY_EXTENSION;
  const LanguageMap& languages = *LANGUAGES;
  for (; dot != std::string_view::npos; dot = name->find('.', dot + 1)) {
    const auto hit = index.find(name->substr(dot));
    if (hit == index.end()) continue;
    Detection found;
    found.reserve(hit->second.size());
    for (const std::string_view language : hit->second) {
      const auto entry = languages.find(language);
      if (entry != languages.end()) found.emplace_back(entry->first, &entry->second);
    }
    if (!found.empty()) return found;
  }
  return Detection{};
}

}  // namespace linguist
