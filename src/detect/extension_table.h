#pragma once
// The selected extensions as the walk looks them up, once per file: an
// open-addressing table probed with a hash taken while lower-casing, so a
// lookup allocates nothing and reads each byte of the extension once.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dirtally {

struct ExtensionSlot {
  std::string ext;  // lower-cased, without the dot; empty slot when !used
  std::uint32_t value = 0;
  bool used = false;
};

struct ExtensionTable {
  std::vector<ExtensionSlot> slots;  // a power of two of them, at most half used
  std::size_t longest = 0;
};

// Entries are (lower-cased extension, value); a repeated extension keeps its
// first value.
ExtensionTable make_extension_table(const std::vector<std::pair<std::string, std::uint32_t>>& entries);

// The value of the extension after ASCII lower-casing, or nullptr when it is
// not in the table.
const std::uint32_t* find_extension(const ExtensionTable& table, std::string_view ext);

}  // namespace dirtally
