// What a base name's dot-suffixes say: Linguist's extension candidates
// (longest first), its generic extensions and heuristics blocks, and the
// extension rule's language for the last extension. One hash lookup per
// suffix, in constant data; suffixes longer than any key are not looked up.
#include "detect/strategies.h"
#include "lang/extension_hash.h"

namespace dirtally::detect {
namespace {

namespace data = detection_data;

bool equals_lowered(std::string_view key, std::string_view text) {
  if (key.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (key[i] != lower(text[i])) return false;
  return true;
}

const data::SuffixEntry* find_suffix(std::string_view suffix) {
  if (suffix.size() > data::longest_suffix()) return nullptr;
  std::uint64_t hash = EXTENSION_HASH_SEED;
  for (char c : suffix) hash = extension_hash_step(hash, lower(c));
  const auto slots = data::suffix_slots();
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = extension_slot(hash, mask); slots[i] != 0; i = (i + 1) & mask) {
    const data::SuffixEntry& entry = data::suffixes()[slots[i] - 1u];
    if (equals_lowered(data::text(entry.suffix), suffix)) return &entry;
  }
  return nullptr;
}

}  // namespace

SuffixFacts suffix_facts(std::string_view name) {
  SuffixFacts facts;
  const std::size_t last_dot = name.rfind('.');
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
    const data::SuffixEntry* entry = find_suffix(name.substr(dot));
    if (!entry) continue;
    if (facts.languages.count == 0) facts.languages = entry->languages;
    facts.generic = facts.generic || entry->generic;
    if (entry->heuristic_block < facts.heuristic_block) facts.heuristic_block = entry->heuristic_block;
    if (dot == last_dot && dot != 0 && entry->default_language != data::NO_DEFAULT)
      facts.default_language = entry->default_language;
  }
  return facts;
}

}  // namespace dirtally::detect
