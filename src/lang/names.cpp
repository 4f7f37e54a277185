// Lookups by binary search in the build-time tables: nothing is built or
// allocated to answer them.
#include <algorithm>
#include <set>

#include "lang.h"
#include "lang/language_data.h"

namespace dirtally {

namespace {

namespace data = language_data;

template <class Entry>
const Entry* find_entry(std::span<const Entry> entries, data::TextRef Entry::*key, std::string_view wanted) {
  auto it = std::ranges::lower_bound(entries, wanted, {}, [&](const Entry& e) { return data::text(e.*key); });
  if (it == entries.end() || data::text((*it).*key) != wanted) return nullptr;
  return &*it;
}

std::string_view language_name(std::uint32_t language) { return data::text(data::languages()[language].name); }

}  // namespace

std::optional<std::string_view> canonical_language_name(std::string_view name) {
  const auto* entry = find_entry(data::aliases(), &data::AliasEntry::alias, ascii_lower(name));
  if (!entry) return std::nullopt;
  return language_name(entry->language);
}

std::optional<std::string_view> canonical_language_for_extension(std::string_view ext) {
  auto normal = normalize_ext(ext);
  if (!normal) return std::nullopt;
  const auto* entry = find_entry(data::extensions(), &data::ExtensionEntry::extension, *normal);
  if (!entry) return std::nullopt;
  return language_name(entry->language);
}

std::string_view language_color(std::string_view canonical_name) {
  const auto* entry = find_entry(data::languages(), &data::LanguageEntry::name, canonical_name);
  return entry ? data::text(entry->color) : std::string_view();
}

std::string display_langs(const std::vector<std::string>& langs) {
  if (langs.empty()) return "all";
  std::set<std::string> names;
  for (const auto& item : langs) {
    auto canon = canonical_language_name(item);
    names.insert(canon ? std::string(*canon) : ascii_lower(item));
  }
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ',';
    out += name;
  }
  return out;
}

}  // namespace dirtally
