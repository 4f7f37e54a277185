#pragma once
// git's delta encoding (the data of OFS_DELTA and REF_DELTA pack entries):
// the base's size and the result's size as varints, then instructions that
// either copy a range of the base or insert literal bytes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace dirtally {

struct DeltaSizes {
  std::uint64_t base = 0;
  std::uint64_t result = 0;
  std::size_t header_size = 0;  // where the instructions start
};

// The two sizes at the start of a delta; "bad delta" when they are cut short
// or overflow. A few bytes suffice: each size takes at most 10.
std::expected<DeltaSizes, std::string> read_delta_sizes(std::string_view delta);

// Checks every instruction against a base of sizes.base bytes, and that they
// make exactly sizes.result bytes: "bad delta" otherwise. After it,
// apply_delta cannot go out of bounds.
std::expected<void, std::string> check_delta(std::string_view delta, const DeltaSizes& sizes);

// Writes the first min(limit, sizes.result) bytes of the result to out; the
// delta must have passed check_delta against this base.
void apply_delta(std::string_view delta, const DeltaSizes& sizes, const char* base, char* out, std::size_t limit);

}  // namespace dirtally
