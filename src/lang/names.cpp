// Lookups in the build-time tables: by binary search for names, through the
// open-addressing table for the walk's extensions. Nothing is built or
// allocated to answer them.
#include <algorithm>

#include "lang.h"
#include "lang/extension_hash.h"
#include "lang/language_data.h"

namespace dirtally {

namespace {

namespace data = language_data;

// Binary search over the text that the given member refers to, so the entries must be sorted by
// that same member. The lower bound may be the end or a greater text, hence the equality test. The
// result points into the table itself.
template <class Entry>
const Entry* find_entry(std::span<const Entry> entries, data::TextRef Entry::*key, std::string_view wanted) {
  auto it = std::ranges::lower_bound(entries, wanted, {}, [&](const Entry& e) { return data::text(e.*key); });
  if (it == entries.end() || data::text((*it).*key) != wanted) return nullptr;
  return &*it;
}

}  // namespace

std::string_view language_name(LanguageId language) { return data::text(data::languages()[language].name); }

std::optional<LanguageId> language_id(std::string_view canonical_name) {
  const auto* entry = find_entry(data::languages(), &data::LanguageEntry::name, canonical_name);
  if (!entry) return std::nullopt;
  // An entry's position in the table is its language id, so the distance from the first entry
  // gives it.
  return static_cast<LanguageId>(entry - data::languages().data());
}

std::size_t language_count() { return data::languages().size(); }

std::string_view language_color(LanguageId language) { return data::text(data::languages()[language].color); }

std::optional<std::string_view> canonical_language_name(std::string_view name) {
  // The aliases are stored in lower case, so the wanted name is folded first. Canonical names are
  // aliases too, so one search serves both.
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

std::optional<std::uint32_t> find_known_extension(std::string_view ext) {
  char lowered[256];
  if (ext.size() > sizeof lowered) return std::nullopt;  // longer than any file name
  std::uint64_t hash = EXTENSION_HASH_SEED;
  // Folding and hashing share one pass; the folded bytes are kept for the comparison below.
  for (std::size_t i = 0; i < ext.size(); ++i) {
    lowered[i] = ascii_lower_char(ext[i]);
    hash = extension_hash_step(hash, lowered[i]);
  }
  const auto slots = data::extension_slots();
  const std::size_t mask = slots.size() - 1;
  // Linear probing, wrapping at the end through the mask. A slot holds the index plus one: 8 means
  // entry 7, and 0 ends the search. Empty slots are sure to exist because the table is at most
  // half full. Different extensions can share a slot, so the text decides.
  for (std::size_t i = extension_slot(hash, mask); slots[i] != 0; i = (i + 1) & mask) {
    const std::uint32_t index = slots[i] - 1u;
    if (data::text(data::extensions()[index].extension) == std::string_view(lowered, ext.size())) return index;
  }
  return std::nullopt;
}

LanguageId extension_language(std::uint32_t known_extension) { return data::extensions()[known_extension].language; }

std::span<const std::uint32_t> extension_candidates(std::uint32_t known_extension) {
  const auto& entry = data::extensions()[known_extension];
  return data::extension_candidates().subspan(entry.first_candidate, entry.candidate_count);
}

std::string display_langs(const std::vector<std::string>& langs) {
  if (langs.empty()) return "all";
  std::set<std::string> names;
  for (const auto& item : langs) {
    auto canon = canonical_language_name(item);
    // An unknown name is kept in lower case instead of being refused. The set sorts and drops
    // repeats: "C++", "c" and "C" give "c,c++".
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
