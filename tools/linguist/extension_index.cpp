#include "linguist/extension_index.h"

#include <algorithm>

#include "linguist/file_names.h"

namespace linguist {

ExtensionIndex build_extension_index(const LanguageMap& languages) {
  ExtensionIndex index;
  index.reserve(languages.size() * 2);
  for (const auto& [name, language] : languages) {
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

std::expected<Detection, std::string> detect_language_by_extension(const LanguageMap& languages,
                                                                   const ExtensionIndex& index, std::string_view path) {
  std::expected<std::string_view, std::string> name = filename_in_path(path);
  if (!name) return std::unexpected(std::move(name.error()));
  // Candidates run from the first dot (the longest) to the last; a name
  // without dots needs no table at all.
  std::size_t dot = name->find('.');
  if (dot == std::string_view::npos) return Detection{};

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
