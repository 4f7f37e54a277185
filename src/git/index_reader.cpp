// The index file format: git's Documentation/gitformat-index.txt.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <type_traits>

#include "git/byte_source.h"
#include "git/index.h"
#include "git/index_chunks.h"
#include "git/index_format.h"
#include "git/tracked_offsets.h"
#include "util/os_error.h"

namespace dirtally {

using namespace index_format;

namespace {

using Failure = std::optional<std::string>;

Failure short_read(const ByteSource& in) {
  if (in.error() != 0) return os_error_text(in.error());
  return "the file is truncated";
}

struct Header {
  std::uint32_t version = 0;
  std::uint32_t entries = 0;
};

std::expected<Header, std::string> read_header(ByteSource& in) {
  if (!in.want(12)) return std::unexpected(*short_read(in));
  if (std::memcmp(in.data(), "DIRC", 4) != 0) return std::unexpected("not an index file");
  Header header{be32(in.data() + 4), be32(in.data() + 8)};
  in.advance(12);
  if (header.version < 2 || header.version > 4) {
    return std::unexpected("unsupported index version " + std::to_string(header.version));
  }
  // Every entry takes more than its fixed part, so a count the file cannot
  // hold is corruption, not a reason to reserve memory for it.
  if (header.entries > in.remaining() / ENTRY_FIXED) return std::unexpected("the entry count is corrupt");
  return header;
}

// Where the NUL ending the text at the current position is, reading on as
// far as needed.
std::optional<std::size_t> find_nul(ByteSource& in) {
  std::size_t scanned = 0;
  for (;;) {
    const void* nul = std::memchr(in.data() + scanned, 0, in.available() - scanned);
    if (nul != nullptr) return static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - in.data());
    scanned = in.available();
    if (!in.want(scanned + 1)) return std::nullopt;
  }
}

// Version 4's count of bytes to drop from the previous path (git's varint).
std::optional<std::uint64_t> read_varint(ByteSource& in) {
  std::uint64_t value = 0;
  for (std::size_t i = 0;; ++i) {
    if (i == 10 || !in.want(i + 1)) return std::nullopt;
    unsigned char byte = in.data()[i];
    value = i == 0 ? byte & 0x7f : ((value + 1) << 7) | (byte & 0x7f);
    if ((byte & 0x80) == 0) {
      in.advance(i + 1);
      return value;
    }
  }
}

// The path of a version 4 entry whose fixed part is consumed: what follows
// the part kept from the previous path, current, which it updates.
std::expected<std::string_view, std::string> read_v4_path(ByteSource& in, std::size_t name_length,
                                                          std::string& current) {
  auto drop = read_varint(in);
  if (!drop || *drop > current.size()) return std::unexpected("an entry's path is corrupt");
  const std::size_t kept = current.size() - static_cast<std::size_t>(*drop);
  std::size_t length = name_length - kept;
  if (name_length == NAME_MASK || name_length < kept) {
    auto nul = find_nul(in);
    if (!nul) return std::unexpected(*short_read(in));
    length = *nul;
  } else if (!in.want(length + 1)) {
    return std::unexpected(*short_read(in));
  }
  if (in.data()[length] != 0) return std::unexpected("an entry's path is corrupt");
  current.resize(kept);
  current.append(reinterpret_cast<const char*>(in.data()), length);
  in.advance(length + 1);
  return std::string_view(current);
}

// The entry at the current position: of version 4 its fixed part alone, of
// versions 2 and 3 the whole entry, read on as far as it takes.
Failure next_entry(ByteSource& in, std::uint32_t version, EntryView& entry) {
  for (;;) {
    const EntryFit fit = version == 4 ? fixed_part_at(in.data(), in.available(), version, entry)
                                      : entry_at(in.data(), in.data() + in.available(), version, entry);
    if (fit == EntryFit::Whole) return std::nullopt;
    if (fit == EntryFit::BadFlags) return "an entry's flags are corrupt";
    if (fit == EntryFit::BadPath) return "an entry's path is corrupt";
    if (!in.want(in.available() + 1)) return short_read(in);
  }
}

// The extensions after the entries, up to the file's checksum: take(signature,
// size) consumes an extension of size bytes, which the file holds. Optional
// extensions (an upper-case first letter) are always allowed; of the
// required ones only sparse directories are understood, and those need
// nothing beyond their entries.
template <class Take>
Failure read_extensions(ByteSource& in, Take&& take) {
  while (in.remaining() > HASH_SIZE) {
    if (!in.want(8)) return short_read(in);
    std::string signature(reinterpret_cast<const char*>(in.data()), 4);
    std::uint32_t size = be32(in.data() + 4);
    in.advance(8);
    if (signature[0] < 'A' || signature[0] > 'Z') {
      if (signature == "link") return "split indexes are not supported";
      if (signature != "sdir") return "unsupported index extension \"" + signature + "\"";
    }
    if (size > in.remaining() - std::min<std::uint64_t>(in.remaining(), HASH_SIZE)) return "the file is truncated";
    if (Failure failure = take(signature, size)) return failure;
  }
  if (in.remaining() != HASH_SIZE) return "the file is truncated";
  return std::nullopt;
}

// What a reader takes of an entry beyond its path and mode, by the detail
// asked for: with the modes, whether the entry is a plain copy of a file
// checked out (no stage, intent-to-add or skip-worktree); with the stats,
// also what git recorded of the file.
struct NoFacts {};
struct EntryFlags {
  bool unusual = false;
};
struct EntryFacts {
  bool unusual = false;
  IndexEntryStat stat;
};
template <IndexDetail Detail>
using FactsOf = std::conditional_t<Detail == IndexDetail::Paths, NoFacts,
                                   std::conditional_t<Detail == IndexDetail::Modes, EntryFlags, EntryFacts>>;

// Reads the entries, calling visit(path, mode, facts) for each; visit
// returns a failure to stop.
template <IndexDetail Detail, class Visit>
Failure scan_entries(ByteSource& in, const Header& header, Visit&& visit) {
  std::string current;
  FactsOf<Detail> facts;
  for (std::uint32_t i = 0; i < header.entries; ++i) {
    EntryView entry;
    if (Failure failure = next_entry(in, header.version, entry)) return failure;
    if constexpr (Detail != IndexDetail::Paths) facts.unusual = is_unusual(entry.flags, entry.extended);
    if constexpr (Detail == IndexDetail::Stats) facts.stat = entry_stat(entry.fixed);
    // The buffer keeps what was advanced past until the next read.
    in.advance(entry.size);
    std::string_view path = entry.path;
    if (header.version == 4) {
      auto read = read_v4_path(in, entry.flags & NAME_MASK, current);
      if (!read) return read.error();
      path = *read;
    }
    if (Failure failure = visit(path, entry.mode, facts)) return failure;
  }
  return std::nullopt;
}

}  // namespace

class IndexReader {
 public:
  static std::expected<TrackedPaths, std::string> read(int fd, std::uint64_t file_size, IndexDetail detail,
                                                       const IndexReading& reading, const struct timespec& written);

 private:
  static std::expected<std::size_t, std::string> arena_size(ByteSource& in, const Header& header);
  template <IndexDetail Detail>
  static Failure fill(ByteSource& in, const Header& header, std::size_t capacity, TrackedPaths& paths,
                      Failure& misordered);
};

std::expected<TrackedPaths, std::string> IndexReader::read(int fd, std::uint64_t file_size, IndexDetail detail,
                                                           const IndexReading& reading,
                                                           const struct timespec& written) {
  ByteSource in(fd, file_size);
  auto header = read_header(in);
  if (!header) return std::unexpected(header.error());
  TrackedPaths paths;
  Failure failure, misordered;
  std::optional<std::uint64_t> extensions;
  if (header->version != 4 && header->entries > 0 && file_size >= reading.parallel_from) {
    extensions = IndexChunks::read(fd, IndexShape{file_size, header->version, header->entries}, detail,
                                   reading.chunk_bytes, paths);
  }
  if (reading.read_in_chunks != nullptr) *reading.read_in_chunks = extensions.has_value();
  if (extensions) {
    in.skip(*extensions - HEADER_SIZE);
  } else {
    auto capacity = arena_size(in, *header);
    if (!capacity) return std::unexpected(capacity.error());
    failure = detail == IndexDetail::Stats   ? fill<IndexDetail::Stats>(in, *header, *capacity, paths, misordered)
              : detail == IndexDetail::Modes ? fill<IndexDetail::Modes>(in, *header, *capacity, paths, misordered)
                                             : fill<IndexDetail::Paths>(in, *header, *capacity, paths, misordered);
  }
  paths.written_ = written;
  // The cache-tree is kept with more than the paths.
  std::string trees;
  const auto take = [&](std::string_view signature, std::uint32_t size) -> Failure {
    if (signature != "TREE" || detail == IndexDetail::Paths) return in.skip(size) ? Failure{} : short_read(in);
    if (!in.want(size)) return short_read(in);
    trees.assign(reinterpret_cast<const char*>(in.data()), size);
    in.advance(size);
    return std::nullopt;
  };
  // A split index's entries may lack their names, which live in the shared
  // index: its extension explains them best.
  if (!failure) failure = read_extensions(in, take);
  if (!failure) failure = misordered;
  if (failure) return std::unexpected(*failure);
  if (paths.plain_) paths.tree_text_ = std::move(trees);
  return paths;
}

// Room for the paths, allocated once: a growing arena would hold its old and
// new copies at once. Versions 2 and 3 store each path whole after 62 bytes
// and before at least one NUL, so the file's size bounds them; only the pages
// written become resident. Version 4's paths are told by a first pass.
std::expected<std::size_t, std::string> IndexReader::arena_size(ByteSource& in, const Header& header) {
  if (header.version != 4) {
    std::uint64_t fixed = std::uint64_t{header.entries} * (ENTRY_FIXED + 1) + HASH_SIZE;
    if (fixed > in.remaining()) return std::unexpected("the entry count is corrupt");
    return static_cast<std::size_t>(std::min<std::uint64_t>(in.remaining() - fixed, TRACKED_OFFSET_MASK));
  }
  std::size_t bytes = 0;
  Failure failure =
      scan_entries<IndexDetail::Paths>(in, header, [&](std::string_view path, std::uint32_t mode, NoFacts) -> Failure {
        if (!is_sparse_directory(mode)) bytes += path.size();
        if (bytes > TRACKED_OFFSET_MASK) return "the index is too large";
        return std::nullopt;
      });
  if (failure) return std::unexpected(*failure);
  in.rewind();
  in.skip(12);
  return bytes;
}

// Copies the paths, and what more Detail asks for; an empty path or one out
// of order goes to misordered (the first such) and the reading goes on.
template <IndexDetail Detail>
Failure IndexReader::fill(ByteSource& in, const Header& header, std::size_t capacity, TrackedPaths& paths,
                          Failure& misordered) {
  auto reserved = ByteArena::reserve(capacity);
  if (!reserved) return "out of memory for " + std::to_string(capacity) + " bytes of paths";
  paths.arena_ = std::move(*reserved);
  paths.offsets_.reserve(header.entries + std::size_t{1});
  if constexpr (Detail != IndexDetail::Paths) {
    paths.modes_.reserve(header.entries);
    if constexpr (Detail == IndexDetail::Stats) paths.stats_.reserve(header.entries);
    paths.plain_ = true;
  }
  char* arena = paths.arena_.data();
  std::uint32_t used = 0;
  std::string_view last;
  Failure failure = scan_entries<Detail>(
      in, header, [&](std::string_view path, std::uint32_t mode, const FactsOf<Detail>& facts) -> Failure {
        if constexpr (Detail != IndexDetail::Paths)
          if (facts.unusual || is_sparse_directory(mode)) paths.plain_ = false;
        if (is_sparse_directory(mode)) return std::nullopt;
        const bool gitlink = is_gitlink(mode);
        // One comparison with the last path tells both order and stages.
        const int order = paths.offsets_.empty() ? 1 : path.compare(last);
        if (path.empty() || order < 0) {
          if (!misordered) misordered = path.empty() ? "an entry's path is empty" : "the entries are out of order";
          return std::nullopt;
        }
        if (order == 0) {  // the stages of a conflicted path: one path, a file if any stage is
          if (!gitlink) paths.offsets_.back() &= TRACKED_OFFSET_MASK;
          return std::nullopt;
        }
        // Past the bound the file's size sets, the file ends before its checksum.
        if (path.size() > capacity - used) {
          return capacity == TRACKED_OFFSET_MASK ? "the index is too large" : "the file is truncated";
        }
        std::memcpy(arena + used, path.data(), path.size());
        paths.offsets_.push_back(used | (gitlink ? TRACKED_GITLINK : 0));
        if constexpr (Detail != IndexDetail::Paths) paths.modes_.push_back(mode);
        if constexpr (Detail == IndexDetail::Stats) paths.stats_.push_back(facts.stat);
        last = std::string_view(arena + used, path.size());
        used += static_cast<std::uint32_t>(path.size());
        return std::nullopt;
      });
  paths.offsets_.push_back(used);
  return failure;
}

std::expected<TrackedPaths, std::string> read_git_index(const std::string& path, IndexDetail detail,
                                                        const IndexReading& reading) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return TrackedPaths{};
  if (fd < 0) return std::unexpected("failed to read " + path + ": " + os_error_text(errno));
  struct stat info {};
  std::expected<TrackedPaths, std::string> paths;
  if (::fstat(fd, &info) != 0) {
    paths = std::unexpected(os_error_text(errno));
  } else {
    paths = IndexReader::read(fd, static_cast<std::uint64_t>(info.st_size), detail, reading, info.st_mtim);
  }
  ::close(fd);
  if (!paths) return std::unexpected("failed to read " + path + ": " + paths.error());
  return paths;
}

}  // namespace dirtally
