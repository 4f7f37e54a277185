/*
 * Maps a version 2 pack index and answers lookups straight from the mapped bytes, without copying
 * the tables. Opening checks the header, the fan-out order and the file size before it sets the
 * table pointers, and the lookups lean on those checks. find turns an id into a position in the
 * sorted list, which offset turns into a place in the pack.
 */
#include "git/pack_index.h"

#include <cstring>

#include "util/os_error.h"

namespace dirtally {

namespace {

constexpr std::size_t HEADER = 8;
constexpr std::size_t FANOUT = 256 * 4;
constexpr std::size_t TRAILER = 40;             // the pack's checksum, then the index's
constexpr std::size_t PER_OBJECT = 20 + 4 + 4;  // id, CRC, offset

}  // namespace

std::expected<GitPackIndex, std::string> open_git_pack_index(const std::string& path) {
  const auto fail = [&](const std::string& why) { return std::unexpected("failed to read " + path + ": " + why); };
  auto mapped = map_file(path);
  if (!mapped) return fail(os_error_text(mapped.error()));
  GitPackIndex index;
  index.file_ = std::move(*mapped);
  const std::uint8_t* data = index.file_.data();
  const std::size_t size = index.file_.size();
  if (size < HEADER || std::memcmp(data, "\377tOc", 4) != 0) return fail("not a pack index");
  if (const std::uint32_t version = read_be32(data + 4); version != 2) {
    return fail("unsupported pack index version " + std::to_string(version));
  }
  // Checked after the version, which needs only the 8 header bytes, and before the loop below
  // reads all 1024 bytes of the fan-out.
  if (size < HEADER + FANOUT + TRAILER) return fail("corrupt pack index (truncated)");
  index.fanout_ = data + HEADER;
  // Ascending entries, the last of which is the object count, keep the bounds that find takes from
  // this table within the id list.
  for (unsigned i = 1; i < 256; ++i) {
    if (read_be32(index.fanout_ + 4 * i) < read_be32(index.fanout_ + 4 * (i - 1))) {
      return fail("corrupt pack index (fan-out not ascending)");
    }
  }
  index.count_ = read_be32(index.fanout_ + 4 * 255);
  const std::size_t fixed = HEADER + FANOUT + std::size_t{index.count_} * PER_OBJECT + TRAILER;
  if (size < fixed || (size - fixed) % 8 != 0) return fail("corrupt pack index (wrong size)");
  // Bytes beyond the fixed tables are 64-bit offsets. Three objects need 8 + 1024 + 84 + 40 = 1156
  // bytes, so a file of 1172 has 16 left, or two large offsets.
  const std::size_t large = (size - fixed) / 8;
  if (large > index.count_) return fail("corrupt pack index (wrong size)");
  index.large_count_ = static_cast<std::uint32_t>(large);
  index.ids_ = index.fanout_ + FANOUT;
  index.offsets_ = index.ids_ + std::size_t{index.count_} * (20 + 4);
  index.large_offsets_ = index.offsets_ + std::size_t{index.count_} * 4;
  return index;
}

GitObjectId GitPackIndex::id(std::uint32_t i) const {
  GitObjectId id;
  std::memcpy(id.bytes.data(), ids_ + std::size_t{i} * 20, 20);
  return id;
}

std::optional<std::uint32_t> GitPackIndex::find(const GitObjectId& id) const {
  const unsigned first = id.bytes[0];
  // Entry b counts the ids whose first byte is at most b, so those starting with b lie from entry
  // b - 1 up to entry b. Byte 0 has no entry before it and starts at 0.
  std::uint32_t low = first == 0 ? 0 : read_be32(fanout_ + 4 * (first - 1));
  std::uint32_t high = read_be32(fanout_ + 4 * first);
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    const int order = std::memcmp(ids_ + std::size_t{mid} * 20, id.bytes.data(), 20);
    if (order == 0) return mid;
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> GitPackIndex::offset(std::uint32_t i) const {
  const std::uint32_t small = read_be32(offsets_ + std::size_t{i} * 4);
  if ((small & 0x80000000u) == 0) return small;
  // With the top bit set, the rest is a position in the 64-bit table: 0x80000002 means its third
  // entry, so large_count_ must be at least 3.
  const std::uint32_t at = small & 0x7fffffffu;
  if (at >= large_count_) return std::nullopt;
  const std::uint8_t* p = large_offsets_ + std::size_t{at} * 8;
  return (std::uint64_t{read_be32(p)} << 32) | read_be32(p + 4);
}

}  // namespace dirtally
