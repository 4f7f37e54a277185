#include "language_table/indexed.h"

#include "language_table/definitions.h"
#include "language_table/utils.h"

namespace linguist {
namespace {

ExtensionIndex build_extension_index() {
  ExtensionIndex index;
  for (const auto& [name, language] : *LANGUAGES) {
    if (!language.extensions) continue;
    for (const std::string& ext : *language.extensions) index[ext].insert(name);
  }
  return index;
}

}  // namespace

constinit const dirtally::Lazy<ExtensionIndex> LANGUAGES_BY_EXTENSION(build_extension_index);

std::expected<Detection, std::string> detect_language_by_extension(std::string_view path) {
  std::expected<std::string, std::string> name = get_filename_from_path(path);
  if (!name) return std::unexpected(std::move(name.error()));
  const std::vector<std::string> candidates = extract_extensions(*name);
  // A name without dots needs no table at all.
  if (candidates.empty()) return Detection{};

  const ExtensionIndex& index = *LANGUAGES_BY_EXTENSION;
  const LanguageMap& languages = *LANGUAGES;
  for (auto candidate = candidates.rbegin(); candidate != candidates.rend(); ++candidate) {
    const auto hit = index.find(*candidate);
    if (hit == index.end()) continue;
    Detection found;
    found.reserve(hit->second.size());
    for (const std::string& language : hit->second) {
      const auto entry = languages.find(language);
      if (entry != languages.end()) found.emplace_back(entry->first, &entry->second);
    }
    if (!found.empty()) return found;
  }
  return Detection{};
}

}  // namespace linguist
