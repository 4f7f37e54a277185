#pragma once
// The index file's layout (git's Documentation/gitformat-index.txt), shared
// by the reader that goes through it front to back and the one that reads
// it in chunks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "git/index.h"

namespace dirtally::index_format {

inline constexpr std::size_t HEADER_SIZE = 12;
inline constexpr std::size_t HASH_SIZE = 20;
// ctime, mtime, dev, ino, mode, uid, gid, size; object name; flags.
inline constexpr std::size_t ENTRY_FIXED = 40 + HASH_SIZE + 2;
inline constexpr std::uint32_t MODE_TYPE = 0170000;
inline constexpr std::uint32_t MODE_DIRECTORY = 0040000;
inline constexpr std::uint32_t MODE_GITLINK = 0160000;
inline constexpr std::uint16_t FLAG_EXTENDED = 0x4000;
inline constexpr std::uint16_t FLAG_STAGE = 0x3000;
inline constexpr std::uint16_t NAME_MASK = 0x0fff;
// Extended flags: skip-worktree (bit 14) and intent-to-add (bit 13).
inline constexpr std::uint16_t UNUSUAL_EXTENDED = 0x6000;

inline std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

inline bool is_sparse_directory(std::uint32_t mode) { return (mode & MODE_TYPE) == MODE_DIRECTORY; }
inline bool is_gitlink(std::uint32_t mode) { return (mode & MODE_TYPE) == MODE_GITLINK; }

// Whether an entry is other than a plain copy of a file checked out: a
// conflict's stage, intent-to-add or skip-worktree.
inline bool is_unusual(std::uint16_t flags, std::uint16_t extended) {
  return (flags & FLAG_STAGE) != 0 || (extended & UNUSUAL_EXTENDED) != 0;
}

// The empty blob's name: an entry of size 0 with another name was zeroed by
// git, which could not trust its stat data.
inline bool is_empty_blob(const unsigned char* id) {
  static constexpr unsigned char EMPTY[HASH_SIZE] = {0xe6, 0x9d, 0xe2, 0x9b, 0xb2, 0xd1, 0xd6, 0x43, 0x4b, 0x8b,
                                                     0x29, 0xae, 0x77, 0x5a, 0xd8, 0xc2, 0xe4, 0x8c, 0x53, 0x91};
  return std::memcmp(id, EMPTY, HASH_SIZE) == 0;
}

// What git recorded of the file, from an entry's fixed part.
inline IndexEntryStat entry_stat(const unsigned char* fixed) {
  IndexEntryStat stat;
  stat.ctime_sec = be32(fixed);
  stat.ctime_nsec = be32(fixed + 4);
  stat.mtime_sec = be32(fixed + 8);
  stat.mtime_nsec = be32(fixed + 12);
  stat.ino = be32(fixed + 20);
  stat.mode = be32(fixed + 24);
  stat.uid = be32(fixed + 28);
  stat.gid = be32(fixed + 32);
  stat.size = be32(fixed + 36);
  stat.trusted = stat.size != 0 || is_empty_blob(fixed + 40);
  return stat;
}

// An entry of version 2 or 3 held in memory.
struct EntryView {
  const unsigned char* fixed = nullptr;
  std::uint32_t mode = 0;
  std::uint16_t flags = 0;
  std::uint16_t extended = 0;
  std::string_view path;
  // Its whole size, padding included: where the next entry starts.
  std::size_t size = 0;
};

enum class EntryFit : std::uint8_t {
  Whole,
  // The bytes end before the entry does.
  Short,
  // Extended flags in a version 2 entry.
  BadFlags,
  // No NUL where the flags say the path ends.
  BadPath,
};

// The fixed part of the entry at at, of any version: its mode and flags, and
// in entry.size its length (62 bytes, 64 with extended flags).
inline EntryFit fixed_part_at(const unsigned char* at, std::size_t left, std::uint32_t version, EntryView& entry) {
  if (left < ENTRY_FIXED) return EntryFit::Short;
  entry.fixed = at;
  entry.mode = be32(at + 24);
  entry.flags = be16(at + ENTRY_FIXED - 2);
  entry.extended = 0;
  entry.size = ENTRY_FIXED;
  if ((entry.flags & FLAG_EXTENDED) != 0) {
    if (version < 3) return EntryFit::BadFlags;
    entry.size += 2;
    if (left < entry.size) return EntryFit::Short;
    entry.extended = be16(at + ENTRY_FIXED);
  }
  return EntryFit::Whole;
}

// The entry of version 2 or 3 at at, whole: its path stored after the fixed
// part, before a NUL, and NUL-padded to a multiple of eight bytes from the
// entry's start. Both readers read entries with it.
inline EntryFit entry_at(const unsigned char* at, const unsigned char* end, std::uint32_t version, EntryView& entry) {
  const auto left = static_cast<std::size_t>(end - at);
  if (const EntryFit fit = fixed_part_at(at, left, version, entry); fit != EntryFit::Whole) return fit;
  const std::size_t fixed = entry.size;
  std::size_t length = entry.flags & NAME_MASK;
  if (length == NAME_MASK) {
    const void* nul = std::memchr(at + fixed, 0, left - fixed);
    if (nul == nullptr) return EntryFit::Short;
    length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (at + fixed));
  } else {
    if (left < fixed + length + 1) return EntryFit::Short;
    if (at[fixed + length] != 0) return EntryFit::BadPath;
  }
  entry.size = (fixed + length + 8) & ~std::size_t{7};
  if (left < entry.size) return EntryFit::Short;
  entry.path = std::string_view(reinterpret_cast<const char*>(at + fixed), length);
  return EntryFit::Whole;
}

}  // namespace dirtally::index_format
