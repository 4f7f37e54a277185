/*
 * Turns the Linguist table into maps from alias to canonical name, from language to its
 * extensions, and from extension to the one language it counts under, then answers lookups from
 * them. Queries are folded or normalised the same way as the keys were, so spelling variants meet
 * the same entry. The extension map is built last, since choosing a language needs every
 * language's list first.
 */
#include <algorithm>
#include <set>

#include "lang.h"
#include "language_table/definitions.h"
#include "language_table/indexed.h"

namespace dirtally {

namespace {

// The one language an extension is counted under, among those listing it.
std::string_view choose_language(std::string_view ext, const std::vector<std::string_view>& candidates) {
  if (candidates.size() == 1) return candidates.front();
  if (ext == "rs" && std::ranges::find(candidates, "rust") != candidates.end()) return "rust";
  // Asks Linguist about a made-up file name and takes its first answer that is also a candidate.
  // The view returned is the candidate's own, because canon dies with this loop.
  if (auto detected = linguist::detect_language_by_extension("dummy." + std::string(ext))) {
    for (const auto& [name, language] : *detected) {
      std::string canon = ascii_lower(name);
      auto found = std::ranges::find(candidates, canon);
      if (found != candidates.end()) return *found;
    }
  }
  // With no usable answer the greatest name in byte order wins, whatever order the candidates came
  // in: "c" and "d" give "d". The list must not be empty.
  return *std::ranges::max_element(candidates);
}

LanguageRegistry build_registry() {
  const auto& languages = *linguist::LANGUAGES;
  LanguageRegistry registry;
  registry.by_alias.reserve(languages.size() * 2);
  registry.exts_by_lang.reserve(languages.size());
  for (const auto& [name, language] : languages) {
    std::string canon = ascii_lower(name);
    registry.by_alias.emplace(canon, canon);
    if (language.aliases)
      for (const auto& alias : *language.aliases) registry.by_alias.emplace(ascii_lower(alias), canon);
    // Names and aliases are already registered here, so a language without extensions can still be
    // looked up by name.
    if (!language.extensions) continue;
    std::vector<std::string> exts;
    for (const auto& ext : *language.extensions)
      if (auto normal = normalize_ext(ext)) exts.push_back(std::move(*normal));
    if (exts.empty()) continue;
    // std::unique drops only neighbouring repeats, so the sort must come first. Different
    // spellings can become equal once normalised.
    std::ranges::sort(exts);
    exts.erase(std::unique(exts.begin(), exts.end()), exts.end());
    registry.exts_by_lang.emplace(std::move(canon), std::move(exts));
  }
  // Views into exts_by_lang, whose nodes and values stay where they are.
  std::unordered_map<std::string_view, std::vector<std::string_view>> candidates;
  candidates.reserve(registry.exts_by_lang.size() * 2);
  for (const auto& [canon, exts] : registry.exts_by_lang)
    for (const auto& ext : exts) candidates[ext].push_back(canon);
  registry.lang_by_ext.reserve(candidates.size());
  // A key exists only because a language was pushed under it, so choose_language gets at least one
  // candidate.
  for (const auto& [ext, langs] : candidates) registry.lang_by_ext.emplace(ext, choose_language(ext, langs));
  return registry;
}

}  // namespace

// constinit demands constant initialisation: only the builder's address is stored here, and the
// maps are not built as part of static initialisation.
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
