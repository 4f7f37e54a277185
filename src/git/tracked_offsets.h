#pragma once
// How TrackedPaths packs an entry's kind into its arena offset.
#include <cstdint>

namespace dirtally {

inline constexpr std::uint32_t TRACKED_GITLINK = std::uint32_t{1} << 31;
inline constexpr std::uint32_t TRACKED_OFFSET_MASK = TRACKED_GITLINK - 1;

}  // namespace dirtally
