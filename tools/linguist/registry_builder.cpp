/*
 * Builds the registry's lookups from the language table: lowercased names and aliases to a
 * lowercased name, that name to its sorted extensions, and each extension to a single language.
 * The first two are filled in one pass over the table, and the third is derived from the second.
 * Where languages compete for an extension, detection on an invented file name picks among them,
 * so the index must belong to the same table.
 */
#include "linguist/registry_builder.h"

#include <algorithm>
#include <set>
#include <span>

#include "util/text.h"

namespace linguist {

using dirtally::ascii_lower;
using dirtally::ascii_lower_in_place;
using dirtally::normalize_ext;

namespace {

// The one language an extension is counted under, among those listing it.
std::string_view choose_language(const LanguageMap& languages, const ExtensionIndex& index, std::string_view ext,
                                 std::span<const std::string_view> candidates, std::string& probe) {
  if (candidates.size() == 1) return candidates.front();
  // Settled before detection is asked, whatever order the candidates are in.
  if (ext == "rs" && std::ranges::find(candidates, "rust") != candidates.end()) return "rust";
  // Extensions arrive here without their leading dot, so "d.ts" becomes "dummy.d.ts", for which
  // detection tries ".d.ts" before ".ts".
  probe.assign("dummy.");
  probe += ext;
  if (auto detected = detect_language_by_extension(languages, index, probe)) {
    for (const auto& [name, language] : *detected) {
      // Detection gives names as the table writes them, while candidates are lowercased. The
      // buffer is reused, so the result is the matching candidate's view, not one of probe.
      probe.assign(name);
      ascii_lower_in_place(probe);
      auto found = std::ranges::find(candidates, probe);
      if (found != candidates.end()) return *found;
    }
  }
  // Also reached when detection fails or names no candidate. The greatest name in byte order does
  // not depend on the order of the claimants, which follows hash iteration.
  return *std::ranges::max_element(candidates);
}

}  // namespace

LanguageRegistry build_registry(const LanguageMap& languages, const ExtensionIndex& index) {
  LanguageRegistry registry;
  registry.by_alias.reserve(languages.size() * 2);
  registry.exts_by_lang.reserve(languages.size());
  std::size_t ext_count = 0;
  for (const auto& [name, language] : languages) {
    std::string canon = ascii_lower(name);
    // emplace keeps an existing entry, so when two languages claim one alias, the first visited
    // holds it.
    registry.by_alias.emplace(canon, canon);
    if (language.aliases)
      for (const auto& alias : *language.aliases) registry.by_alias.emplace(ascii_lower(alias), canon);
    if (!language.extensions) continue;
    std::vector<std::string> exts;
    exts.reserve(language.extensions->size());
    for (const auto& ext : *language.extensions)
      if (auto normal = normalize_ext(ext)) exts.push_back(std::move(*normal));
    if (exts.empty()) continue;
    // With repeats gone, a language meets each of its extensions once below and cannot become a
    // rival to itself.
    std::ranges::sort(exts);
    exts.erase(std::unique(exts.begin(), exts.end()), exts.end());
    ext_count += exts.size();
    registry.exts_by_lang.emplace(std::move(canon), std::move(exts));
  }
  // Each extension goes to the first language seen with it; the few that
  // several languages share are decided afterwards, from all their claimants.
  // The views point into exts_by_lang, whose nodes and values stay put.
  registry.lang_by_ext.reserve(ext_count);
  std::unordered_map<std::string_view, std::vector<std::string_view>> shared;
  for (const auto& [canon, exts] : registry.exts_by_lang) {
    for (const auto& ext : exts) {
      auto [it, fresh] = registry.lang_by_ext.try_emplace(ext, canon);
      if (fresh) continue;
      auto& claimants = shared[ext];
      // Views the key in exts_by_lang instead of the value in lang_by_ext, which the last loop
      // overwrites. If a, b and c share an extension in that order, b's turn records a and b, and
      // c's adds c.
      if (claimants.empty()) claimants.push_back(registry.exts_by_lang.find(it->second)->first);
      claimants.push_back(canon);
    }
  }
  std::string probe;
  for (const auto& [ext, claimants] : shared)
    registry.lang_by_ext.find(std::string(ext))->second = choose_language(languages, index, ext, claimants, probe);
  return registry;
}

}  // namespace linguist
