#pragma once
// The parts of git's index file format (Documentation/gitformat-index.txt)
// that its readers share: the header and the entries, read forward.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "git/byte_source.h"
#include "git/index.h"
#include "util/os_error.h"

namespace dirtally::index_format {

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

using Failure = std::optional<std::string>;

inline Failure short_read(const ByteSource& in) {
  if (in.error() != 0) return os_error_text(in.error());
  return "the file is truncated";
}

struct Header {
  std::uint32_t version = 0;
  std::uint32_t entries = 0;
};

std::expected<Header, std::string> read_header(ByteSource& in);

// Version 4's count of bytes to drop from the previous path (git's varint).
std::optional<std::uint64_t> read_varint(ByteSource& in);

// The path of an entry whose fixed part is consumed. Versions 2 and 3 store
// it whole, NUL-padded to a multiple of eight bytes from the entry's start;
// version 4 stores what follows the part kept from the previous path, in
// current, which it updates. The view is valid until the next read.
std::expected<std::string_view, std::string> read_path(ByteSource& in, std::uint32_t version, std::size_t fixed,
                                                       std::size_t name_length, std::string& current);

// Reads the extensions after the entries, up to the file's checksum, which
// goes to checksum when given. take(signature, size) consumes an extension
// of size bytes, which the file holds; without it every one is skipped.
// Optional extensions (an upper-case first letter) are always allowed; of
// the required ones only sparse directories are understood, and those need
// nothing beyond their entries.
Failure read_extensions(ByteSource& in, std::array<unsigned char, HASH_SIZE>* checksum,
                        const std::function<Failure(std::string_view, std::uint32_t)>& take);

// What an entry's fixed part says beyond its mode, read when asked for.
struct EntryFacts {
  IndexEntryStat stat;
  // Stage bits, intent-to-add or skip-worktree: the entry is no plain copy
  // of a file checked out.
  bool unusual = false;
};

inline bool is_sparse_directory(std::uint32_t mode) { return (mode & MODE_TYPE) == MODE_DIRECTORY; }

// The empty blob's name: an entry of size 0 with another name was zeroed by
// git, which could not trust its stat data.
inline bool is_empty_blob(const unsigned char* id) {
  static constexpr unsigned char EMPTY[HASH_SIZE] = {0xe6, 0x9d, 0xe2, 0x9b, 0xb2, 0xd1, 0xd6, 0x43, 0x4b, 0x8b,
                                                     0x29, 0xae, 0x77, 0x5a, 0xd8, 0xc2, 0xe4, 0x8c, 0x53, 0x91};
  return std::memcmp(id, EMPTY, HASH_SIZE) == 0;
}

inline EntryFacts entry_facts(const unsigned char* fixed, std::uint16_t flags, std::uint16_t extended) {
  EntryFacts facts;
  IndexEntryStat& stat = facts.stat;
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
  facts.unusual = (flags & FLAG_STAGE) != 0 || (extended & UNUSUAL_EXTENDED) != 0;
  return facts;
}

// Reads the entries, calling visit(path, mode) for each, with Facts
// visit(path, mode, facts), with Flags visit(path, mode, unusual); visit
// returns a failure to stop.
template <bool Facts = false, bool Flags = false, class Visit>
Failure scan_entries(ByteSource& in, const Header& header, Visit&& visit) {
  std::string current;
  for (std::uint32_t i = 0; i < header.entries; ++i) {
    if (!in.want(ENTRY_FIXED)) return short_read(in);
    std::uint32_t mode = be32(in.data() + 24);
    std::uint16_t flags = be16(in.data() + ENTRY_FIXED - 2);
    std::size_t fixed = ENTRY_FIXED;
    std::uint16_t extended = 0;
    if ((flags & FLAG_EXTENDED) != 0) {
      if (header.version < 3) return "an entry's flags are corrupt";
      fixed += 2;
      if (!in.want(fixed)) return short_read(in);
      extended = be16(in.data() + ENTRY_FIXED);
    }
    // Made only when asked for: it is the bulk of an entry.
    [[maybe_unused]] std::conditional_t<Facts, EntryFacts, char> facts{};
    if constexpr (Facts) facts = entry_facts(in.data(), flags, extended);
    in.advance(fixed);
    auto path = read_path(in, header.version, fixed, flags & NAME_MASK, current);
    if (!path) return path.error();
    if constexpr (Facts) {
      if (Failure failure = visit(*path, mode, facts)) return failure;
    } else if constexpr (Flags) {
      if (Failure failure = visit(*path, mode, (flags & FLAG_STAGE) != 0 || (extended & UNUSUAL_EXTENDED) != 0))
        return failure;
    } else {
      if (Failure failure = visit(*path, mode)) return failure;
    }
  }
  return std::nullopt;
}

}  // namespace dirtally::index_format
