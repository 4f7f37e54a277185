#include <algorithm>
#include <set>

#include "lang.h"
#include "language_table/definitions.h"
#include "language_table/indexed.h"

namespace dirtally {

namespace {

// The one language an extension is counted under, among those listing it.
std::string choose_language(const std::string& ext, std::vector<std::string>& candidates) {
  if (candidates.size() == 1) return candidates.front();
  if (ext == "rs" && std::ranges::find(candidates, "rust") != candidates.end()) return "rust";
  if (auto detected = linguist::detect_language_by_extension("dummy." + ext)) {
    for (const auto& [name, language] : *detected) {
      std::string canon = ascii_lower(name);
      if (std::ranges::find(candidates, canon) != candidates.end()) return canon;
    }
  }
  return *std::ranges::max_element(candidates);
}

LanguageRegistry build_registry() {
  LanguageRegistry registry;
  std::unordered_map<std::string, std::vector<std::string>> candidates;
  for (const auto& [name, language] : *linguist::LANGUAGES) {
    std::string canon = ascii_lower(name);
    registry.by_alias.emplace(canon, canon);
    if (language.aliases)
      for (const auto& alias : *language.aliases) registry.by_alias.emplace(ascii_lower(alias), canon);
    if (!language.extensions) continue;
    ExtensionSet exts;
    for (const auto& ext : *language.extensions)
      if (auto normal = normalize_ext(ext)) exts.insert(std::move(*normal));
    if (exts.empty()) continue;
    for (const auto& ext : exts) candidates[ext].push_back(canon);
    registry.exts_by_lang.emplace(std::move(canon), std::move(exts));
  }
  for (auto& [ext, langs] : candidates) registry.lang_by_ext.emplace(ext, choose_language(ext, langs));
  return registry;
}

}  // namespace

constinit const Lazy<LanguageRegistry> REGISTRY{&build_registry};

std::optional<std::string> canonical_language_name(std::string_view name) {
  auto it = REGISTRY->by_alias.find(ascii_lower(name));
  if (it == REGISTRY->by_alias.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> canonical_language_for_extension(std::string_view ext) {
  auto normal = normalize_ext(ext);
  if (!normal) return std::nullopt;
  auto it = REGISTRY->lang_by_ext.find(*normal);
  if (it == REGISTRY->lang_by_ext.end()) return std::nullopt;
  return it->second;
}

std::string display_langs(const std::vector<std::string>& langs) {
  if (langs.empty()) return "all";
  std::set<std::string> names;
  for (const auto& item : langs) names.insert(canonical_language_name(item).value_or(ascii_lower(item)));
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ',';
    out += name;
  }
  return out;
}

}  // namespace dirtally
