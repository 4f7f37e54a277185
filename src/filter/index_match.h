#pragma once
// For --compare: the walk notes where a directory of the disk holds exactly
// what the index holds there, so that the base commit's counts can be taken
// from the disk's wherever the index shows that commit's tree.
#include <cstdint>

namespace dirtally {

enum class IndexMatch : std::uint8_t {
  None,
  // The same names and kinds: enough where counts depend on names alone.
  Names,
  // Also each counted file unchanged since git last found it equal to its
  // entry, by git's own stat check, and no conversion on checkout.
  Contents,
};

// One directory's listing measured against the index.
struct IndexAccount {
  // Index entries below the directory that the listing accounts for: a
  // file as the index has it, or a subdirectory's entries.
  std::uint32_t found = 0;
  // Something the index does not have, or has otherwise.
  bool differs = false;

  void clear() { *this = {}; }
};

}  // namespace dirtally
