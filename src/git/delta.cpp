/*
 * Decodes a delta in three steps that share one DeltaSizes. read_delta_sizes finds both sizes and
 * where the instructions start, check_delta walks the instructions without writing, and
 * apply_delta walks them again to copy the bytes. The last step repeats no bounds check, so it
 * needs the same delta and sizes that check_delta accepted.
 */
#include "git/delta.h"

#include <cstring>

namespace dirtally {

namespace {

constexpr std::size_t MAX_VARINT_BYTES = 10;

bool read_varint(std::string_view data, std::size_t& pos, std::uint64_t& value) {
  value = 0;
  for (unsigned shift = 0, n = 0; pos < data.size() && n < MAX_VARINT_BYTES; shift += 7, ++n) {
    const auto c = static_cast<unsigned char>(data[pos++]);
    const std::uint64_t bits = c & 0x7f;
    // The tenth byte lands at bit 63, where one bit is left; a value above 1 would lose its high
    // bits in the shift.
    if (shift == 63 && bits > 1) return false;
    value |= bits << shift;
    if ((c & 0x80) == 0) return true;
  }
  return false;
}

struct Copy {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// A copy instruction's operands: the flag bits of c say which bytes follow.
bool read_copy(std::string_view delta, std::size_t& pos, unsigned char c, Copy& copy) {
  copy = {};
  // With c = 0x91, bits 0 and 4 are set, so the bytes 05 0a give offset 5 and size 10.
  for (unsigned i = 0; i < 7; ++i) {
    if ((c & (1u << i)) == 0) continue;
    if (pos >= delta.size()) return false;
    const std::uint64_t byte = static_cast<unsigned char>(delta[pos++]);
    if (i < 4) {
      copy.offset |= byte << (8 * i);
    } else {
      copy.size |= byte << (8 * (i - 4));
    }
  }
  // A size left at zero means 65,536: c = 0x80 alone copies that many bytes from offset 0.
  if (copy.size == 0) copy.size = 0x10000;
  return true;
}

}  // namespace

std::expected<DeltaSizes, std::string> read_delta_sizes(std::string_view delta) {
  DeltaSizes sizes;
  std::size_t pos = 0;
  if (!read_varint(delta, pos, sizes.base) || !read_varint(delta, pos, sizes.result)) {
    return std::unexpected("bad delta");
  }
  sizes.header_size = pos;
  return sizes;
}

std::expected<void, std::string> check_delta(std::string_view delta, const DeltaSizes& sizes) {
  std::uint64_t made = 0;
  for (std::size_t pos = sizes.header_size; pos < delta.size();) {
    const auto c = static_cast<unsigned char>(delta[pos++]);
    std::uint64_t n;
    if (c & 0x80) {
      Copy copy;
      if (!read_copy(delta, pos, c, copy) || copy.offset > sizes.base || copy.size > sizes.base - copy.offset) {
        return std::unexpected("bad delta");
      }
      n = copy.size;
    } else if (c != 0) {
      if (c > delta.size() - pos) return std::unexpected("bad delta");
      n = c;
      pos += c;
    } else {
      return std::unexpected("bad delta");  // reserved
    }
    // made never passes sizes.result, so this subtraction cannot wrap.
    if (n > sizes.result - made) return std::unexpected("bad delta");
    made += n;
  }
  if (made != sizes.result) return std::unexpected("bad delta");
  return {};
}

void apply_delta(std::string_view delta, const DeltaSizes& sizes, const char* base, char* out, std::size_t limit) {
  std::size_t made = 0;
  for (std::size_t pos = sizes.header_size; pos < delta.size() && made < limit;) {
    const auto c = static_cast<unsigned char>(delta[pos++]);
    const char* from;
    std::size_t n;
    if (c & 0x80) {
      Copy copy;
      read_copy(delta, pos, c, copy);
      from = base + copy.offset;
      n = static_cast<std::size_t>(copy.size);
    } else {
      from = delta.data() + pos;
      n = c;
      pos += c;
    }
    // Cuts the instruction that crosses the limit: with limit 100 and 90 made, a copy of 50 writes
    // 10.
    if (n > limit - made) n = limit - made;
    std::memcpy(out + made, from, n);
    made += n;
  }
}

}  // namespace dirtally
