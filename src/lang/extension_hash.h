#pragma once
// The hash of a lower-cased extension, shared by the build-time table of all
// known extensions and the run-time table of extra ones: FNV-1a, taken while
// lower-casing, so a lookup reads each byte of the extension once.
#include <cstddef>
#include <cstdint>

namespace dirtally {

inline constexpr std::uint64_t EXTENSION_HASH_SEED = 14695981039346656037ull;

constexpr char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::uint64_t extension_hash_step(std::uint64_t hash, char lowered) {
  return (hash ^ static_cast<unsigned char>(lowered)) * 1099511628211ull;
}

// FNV's low bits mix poorly; fold the high half in.
constexpr std::size_t extension_slot(std::uint64_t hash, std::size_t mask) {
  return static_cast<std::size_t>(hash ^ (hash >> 32)) & mask;
}

}  // namespace dirtally
