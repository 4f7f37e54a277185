/*
 * Builds and searches an open-addressing hash table from file extensions to numbers. Keys are
 * hashed and stored as given, while a lookup lowers its ASCII letters first, so a key with
 * capitals would not be found. Both sides must keep the same hash and probe order.
 */
#include "scanner/extension_table.h"

#include <bit>
#include <cstring>

namespace dirtally {

namespace {

constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr std::uint64_t FNV_PRIME = 1099511628211ull;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t slot_of(std::uint64_t hash, std::size_t mask) {
  // FNV's low bits mix poorly; fold the high half in.
  return static_cast<std::size_t>(hash ^ (hash >> 32)) & mask;
}

}  // namespace

ExtensionTable make_extension_table(const std::vector<std::pair<std::string, std::uint32_t>>& entries) {
  ExtensionTable table;
  // At least twice as many slots as entries, rounded up to a power of two so that a mask can
  // replace the modulo: 5 entries give 10, then 16 slots and mask 15. The free slots are what ends
  // every probe.
  table.slots.resize(std::bit_ceil(std::max<std::size_t>(entries.size() * 2, 8)));
  const std::size_t mask = table.slots.size() - 1;
  for (const auto& [ext, value] : entries) {
    std::uint64_t hash = FNV_OFFSET;
    for (char c : ext) hash = (hash ^ static_cast<unsigned char>(c)) * FNV_PRIME;
    std::size_t i = slot_of(hash, mask);
    while (table.slots[i].used && table.slots[i].ext != ext) i = (i + 1) & mask;
    // For a duplicate extension the first value stays.
    if (table.slots[i].used) continue;
    table.slots[i] = ExtensionSlot{ext, value, true};
    table.longest = std::max(table.longest, ext.size());
  }
  return table;
}

// Needs a table with slots, as make_extension_table builds. The result points into the table; null
// means not found.
const std::uint32_t* find_extension(const ExtensionTable& table, std::string_view ext) {
  if (ext.size() > table.longest) return nullptr;
  char lowered[256];
  if (ext.size() > sizeof lowered) return nullptr;  // longer than any file name
  std::uint64_t hash = FNV_OFFSET;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    lowered[i] = lower(ext[i]);
    hash = (hash ^ static_cast<unsigned char>(lowered[i])) * FNV_PRIME;
  }
  const std::size_t mask = table.slots.size() - 1;
  for (std::size_t i = slot_of(hash, mask);; i = (i + 1) & mask) {
    const ExtensionSlot& slot = table.slots[i];
    if (!slot.used) return nullptr;
    if (slot.ext.size() == ext.size() && std::memcmp(slot.ext.data(), lowered, ext.size()) == 0) return &slot.value;
  }
}

}  // namespace dirtally
