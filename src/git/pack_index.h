#pragma once
// A pack's index (objects/pack/pack-*.idx), version 2: the ids of the pack's
// objects, sorted, with a fan-out table by first byte, and where each entry
// starts in the pack (31-bit offsets, or an index into a table of 64-bit
// ones). Mapped whole, read from any number of threads.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "git/mapped_file.h"
#include "git/object_id.h"

namespace dirtally {

class GitPackIndex {
 public:
  std::uint32_t count() const { return count_; }
  // The i-th id in sorted order, i < count().
  GitObjectId id(std::uint32_t i) const;
  // Where id is in the sorted list.
  std::optional<std::uint32_t> find(const GitObjectId& id) const;
  // Where the i-th object's entry starts in the pack; nothing when its
  // 64-bit offset is missing from the table.
  std::optional<std::uint64_t> offset(std::uint32_t i) const;
  // The pack's own checksum, which the pack ends with.
  const std::uint8_t* pack_checksum() const { return file_.data() + file_.size() - 40; }

 private:
  friend std::expected<GitPackIndex, std::string> open_git_pack_index(const std::string& path);
  MappedFile file_;
  std::uint32_t count_ = 0;
  std::uint32_t large_count_ = 0;
  const std::uint8_t* fanout_ = nullptr;
  const std::uint8_t* ids_ = nullptr;
  const std::uint8_t* offsets_ = nullptr;
  const std::uint8_t* large_offsets_ = nullptr;
};

// Failures: "failed to read {path}: {reason}", the reason the system's or
// one of "not a pack index", "unsupported pack index version N", "corrupt
// pack index (...)".
std::expected<GitPackIndex, std::string> open_git_pack_index(const std::string& path);

inline std::uint32_t read_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace dirtally
