// Languages by exact base name, from a hash table of constant data.
#include "detect/strategies.h"
#include "lang/extension_hash.h"

namespace dirtally::detect {

namespace data = detection_data;

Candidates filename_languages(std::string_view name) {
  std::uint64_t hash = EXTENSION_HASH_SEED;
  for (char c : name) hash = extension_hash_step(hash, c);
  const auto slots = data::filename_slots();
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = extension_slot(hash, mask); slots[i] != 0; i = (i + 1) & mask) {
    const data::NameEntry& entry = data::filenames()[slots[i] - 1u];
    if (data::text(entry.name) == name) return from_list(entry.languages);
  }
  return {};
}

}  // namespace dirtally::detect
