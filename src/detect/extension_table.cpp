/*
 * Builds and searches a hash table with linear probing. Both functions must hash the same bytes
 * from the same seed, so make_extension_table() needs keys already lowered, while find_extension()
 * lowers its argument as it goes.
 */
#include "detect/extension_table.h"

#include <bit>
#include <cstring>

#include "lang/extension_hash.h"

namespace dirtally {

ExtensionTable make_extension_table(const std::vector<std::pair<std::string, std::uint32_t>>& entries) {
  ExtensionTable table;
  // Three entries ask for 6 slots and get 8; five ask for 10 and get 16. The unused half
  // guarantees that each probe ends.
  table.slots.resize(std::bit_ceil(std::max<std::size_t>(entries.size() * 2, 8)));
  const std::size_t mask = table.slots.size() - 1;
  for (const auto& [ext, value] : entries) {
    std::uint64_t hash = EXTENSION_HASH_SEED;
    for (char c : ext) hash = extension_hash_step(hash, c);
    std::size_t i = extension_slot(hash, mask);
    while (table.slots[i].used && table.slots[i].ext != ext) i = (i + 1) & mask;
    if (table.slots[i].used) continue;
    table.slots[i] = ExtensionSlot{ext, value, true};
    table.longest = std::max(table.longest, ext.size());
  }
  return table;
}

const std::uint32_t* find_extension(const ExtensionTable& table, std::string_view ext) {
  // Callers check that the table has slots first, since an empty ext passes this test even when
  // longest is 0.
  if (ext.size() > table.longest) return nullptr;
  char lowered[256];
  if (ext.size() > sizeof lowered) return nullptr;  // longer than any file name
  std::uint64_t hash = EXTENSION_HASH_SEED;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    lowered[i] = ascii_lower_char(ext[i]);
    hash = extension_hash_step(hash, lowered[i]);
  }
  const std::size_t mask = table.slots.size() - 1;
  for (std::size_t i = extension_slot(hash, mask);; i = (i + 1) & mask) {
    const ExtensionSlot& slot = table.slots[i];
    if (!slot.used) return nullptr;
    if (slot.ext.size() == ext.size() && std::memcmp(slot.ext.data(), lowered, ext.size()) == 0) return &slot.value;
  }
}

}  // namespace dirtally
