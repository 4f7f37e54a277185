#include "git/index_chunks.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "git/index_format.h"
#include "git/tracked_offsets.h"
#include "util/files.h"

namespace dirtally {

using namespace index_format;

namespace {

constexpr std::uint64_t NO_START = UINT64_MAX;
// Read past a chunk's end for the entry that crosses it: enough for one that
// starts in the chunk's last 8 bytes with 64 bytes of fixed part and flags,
// the longest path whose length the flags tell (4,094 bytes) and its NULs.
// A longer entry leaves the index to the reader that goes front to back.
constexpr std::size_t OVERHANG = 4160;
// Bytes of the file from offset on.
struct Bytes {
  std::unique_ptr<unsigned char[]> data;
  std::size_t size = 0;
  std::uint64_t offset = 0;

  bool holds(std::uint64_t pos) const { return pos >= offset && pos - offset < size; }
  const unsigned char* at(std::uint64_t pos) const { return data.get() + (pos - offset); }
  const unsigned char* end() const { return data.get() + size; }
};

// Up to length bytes from offset, fewer where the file ends; none when a
// read fails. Not cleared first: every byte used is read.
std::optional<Bytes> read_bytes(int fd, std::uint64_t offset, std::size_t length) {
  Bytes bytes{std::unique_ptr<unsigned char[]>(new unsigned char[length]), 0, offset};
  const ssize_t got = read_at_most(fd, bytes.data.get(), length, offset);
  if (got < 0) return std::nullopt;
  bytes.size = static_cast<std::size_t>(got);
  return bytes;
}

// An entry as git writes one: a mode git gives files, links and submodules,
// a path without NUL bytes, and padding of NULs alone.
bool written_by_git(const EntryView& entry) {
  switch (entry.mode) {
    case 0100644:
    case 0100755:
    case 0120000:
    case 0160000:
      break;
    default:
      return false;
  }
  if (entry.path.empty() || std::memchr(entry.path.data(), 0, entry.path.size()) != nullptr) return false;
  const auto* padding = reinterpret_cast<const unsigned char*>(entry.path.data() + entry.path.size());
  return std::all_of(padding, entry.fixed + entry.size, [](unsigned char c) { return c == 0; });
}

// Whether an entry as git writes one starts at pos. Inside a path no entry
// can seem to start (a mode holds NUL bytes), and inside an entry's fixed part
// one seems to only where its times or object name spell a mode; the join
// trusts a start only where the chunk before ended, and anything else goes
// to the reader that goes front to back.
bool plausible_start(const Bytes& bytes, std::uint64_t pos, std::uint32_t version) {
  EntryView entry;
  return bytes.holds(pos) && entry_at(bytes.at(pos), bytes.end(), version, entry) == EntryFit::Whole &&
         written_by_git(entry);
}

// What the first pass finds in one chunk of the file: the entries that
// start in [low, high).
struct ChunkScan {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint64_t start = NO_START;
  // Where the entry after the last one counted starts.
  std::uint64_t next = 0;
  std::uint32_t count = 0;
  std::uint64_t path_bytes = 0;
  // Ended before high: at an entry not whole or out of the ordinary.
  bool stopped = false;
};

// Counts entries from scan.start, up to limit of them.
void scan_from(const Bytes& bytes, std::uint32_t version, std::uint32_t limit, ChunkScan& scan) {
  std::uint64_t pos = scan.start;
  while (pos < scan.high && scan.count < limit) {
    EntryView entry;
    if (!bytes.holds(pos) || entry_at(bytes.at(pos), bytes.end(), version, entry) != EntryFit::Whole ||
        is_sparse_directory(entry.mode) || entry.path.empty()) {
      scan.stopped = true;
      break;
    }
    scan.path_bytes += entry.path.size();
    ++scan.count;
    pos += entry.size;
  }
  scan.next = pos;
}

ChunkScan scan_chunk(int fd, const IndexShape& shape, std::uint64_t low, std::uint64_t high, std::uint64_t start,
                     std::uint32_t limit) {
  ChunkScan scan{low, high};
  const auto bytes = read_bytes(fd, low, static_cast<std::size_t>(std::min(high + OVERHANG, shape.size) - low));
  if (!bytes) return scan;
  if (start != NO_START) {
    scan.start = start;
  } else {
    for (std::uint64_t pos = low; pos < high; pos += 8) {
      if (plausible_start(*bytes, pos, shape.version)) {
        scan.start = pos;
        break;
      }
    }
  }
  if (scan.start != NO_START) scan_from(*bytes, shape.version, limit, scan);
  return scan;
}

// One chunk's part of the result, as the second pass fills it.
struct ChunkFill {
  std::uint64_t start = 0;
  std::uint64_t next = 0;
  std::uint32_t count = 0;
  std::uint32_t first_index = 0;
  std::uint64_t first_byte = 0;
  std::uint64_t path_bytes = 0;
};

// The chunks joined in order, each starting where the one before ended;
// extensions is set to where the last entry ends. The chunk that holds the
// last entry is counted again up to it.
std::optional<std::vector<ChunkFill>> join(int fd, const IndexShape& shape, std::vector<ChunkScan>& scans,
                                           std::uint64_t& extensions) {
  std::vector<ChunkFill> fills;
  std::uint64_t pos = HEADER_SIZE;
  std::uint64_t bytes = 0;
  std::uint32_t index = 0;
  for (ChunkScan& scan : scans) {
    if (index == shape.entries) break;
    // An entry of the chunks before covers this one.
    if (pos >= scan.high) continue;
    if (scan.start != pos) return std::nullopt;
    const std::uint32_t need = shape.entries - index;
    if (scan.count > need) {
      scan = scan_chunk(fd, shape, scan.low, scan.high, scan.start, need);
      if (scan.count != need) return std::nullopt;
    } else if (scan.count < need && scan.stopped) {
      return std::nullopt;
    }
    fills.push_back(ChunkFill{scan.start, scan.next, scan.count, index, bytes, scan.path_bytes});
    index += scan.count;
    bytes += scan.path_bytes;
    pos = scan.next;
  }
  if (index != shape.entries || bytes > TRACKED_OFFSET_MASK) return std::nullopt;
  extensions = pos;
  return fills;
}

// Where the second pass writes.
struct FillTarget {
  char* arena = nullptr;
  std::uint32_t* offsets = nullptr;
  std::uint32_t* modes = nullptr;
  IndexEntryStat* stats = nullptr;
};

// The second pass over one chunk: its paths copied to their place, with the
// modes and stat data where asked for. False where the chunk no longer
// reads as the first pass found it, or its paths are out of order.
bool fill_chunk(int fd, std::uint32_t version, const ChunkFill& fill, const FillTarget& target, bool& unusual) {
  const auto bytes = read_bytes(fd, fill.start, static_cast<std::size_t>(fill.next - fill.start));
  if (!bytes || bytes->size != fill.next - fill.start) return false;
  std::uint64_t pos = fill.start;
  std::uint64_t used = 0;
  std::string_view last;
  for (std::uint32_t j = 0; j < fill.count; ++j) {
    EntryView entry;
    if (!bytes->holds(pos) || entry_at(bytes->at(pos), bytes->end(), version, entry) != EntryFit::Whole) return false;
    if (entry.path.empty() || entry.path.size() > fill.path_bytes - used || is_sparse_directory(entry.mode) ||
        (j > 0 && !(last < entry.path))) {
      return false;
    }
    last = entry.path;
    const std::uint64_t at = fill.first_byte + used;
    std::memcpy(target.arena + at, entry.path.data(), entry.path.size());
    const std::uint32_t index = fill.first_index + j;
    target.offsets[index] = static_cast<std::uint32_t>(at) | (is_gitlink(entry.mode) ? TRACKED_GITLINK : 0);
    if (target.modes != nullptr) {
      target.modes[index] = entry.mode;
      unusual = unusual || is_unusual(entry.flags, entry.extended);
    }
    if (target.stats != nullptr) target.stats[index] = entry_stat(entry.fixed);
    used += entry.path.size();
    pos += entry.size;
  }
  return pos == fill.next && used == fill.path_bytes;
}

// A nested repository's index is read inside one of the walk's tasks:
// isolated, the thread that waits for the chunks takes none of the walk's
// other tasks meanwhile, whose per-thread space its own task still holds.
template <class Body>
void on_pool(std::size_t count, const Body& body) {
  tbb::this_task_arena::isolate([&] { tbb::parallel_for(std::size_t{0}, count, body); });
}

}  // namespace

std::optional<std::uint64_t> IndexChunks::read(int fd, const IndexShape& shape, IndexDetail detail,
                                               std::size_t chunk_bytes, TrackedPaths& paths) {
  // Entries start a multiple of eight bytes after the header.
  chunk_bytes = std::max<std::size_t>(8, chunk_bytes & ~std::size_t{7});
  const std::size_t chunks = static_cast<std::size_t>((shape.size - HEADER_SIZE + chunk_bytes - 1) / chunk_bytes);
  std::vector<ChunkScan> scans(chunks);
  on_pool(chunks, [&](std::size_t k) {
    const std::uint64_t low = HEADER_SIZE + std::uint64_t{k} * chunk_bytes;
    scans[k] = scan_chunk(fd, shape, low, std::min<std::uint64_t>(low + chunk_bytes, shape.size),
                          k == 0 ? low : NO_START, UINT32_MAX);
  });
  std::uint64_t extensions = 0;
  const auto fills = join(fd, shape, scans, extensions);
  if (!fills) return std::nullopt;
  const std::uint64_t total = fills->back().first_byte + fills->back().path_bytes;
  auto arena = ByteArena::reserve(static_cast<std::size_t>(total));
  if (!arena) return std::nullopt;
  paths.arena_ = std::move(*arena);
  paths.offsets_.resize(shape.entries + std::size_t{1});
  if (detail != IndexDetail::Paths) paths.modes_.resize(shape.entries);
  if (detail == IndexDetail::Stats) paths.stats_.resize(shape.entries);
  // One flag a chunk: a vector<bool> would share bytes between threads.
  std::vector<char> whole(fills->size()), unusual(fills->size());
  const FillTarget target{paths.arena_.data(), paths.offsets_.data(),
                          paths.modes_.empty() ? nullptr : paths.modes_.data(),
                          paths.stats_.empty() ? nullptr : paths.stats_.data()};
  on_pool(fills->size(), [&](std::size_t k) {
    bool odd = false;
    whole[k] = fill_chunk(fd, shape.version, (*fills)[k], target, odd);
    unusual[k] = odd;
  });
  paths.offsets_.back() = static_cast<std::uint32_t>(total);
  bool joined = std::ranges::all_of(whole, [](char ok) { return ok != 0; });
  // Each chunk's paths are in order; so must the chunks be.
  for (std::size_t k = 1; joined && k < fills->size(); ++k) {
    const std::uint32_t first = (*fills)[k].first_index;
    joined = paths.path(first - 1) < paths.path(first);
  }
  if (!joined) {
    paths = TrackedPaths{};
    return std::nullopt;
  }
  paths.plain_ = detail != IndexDetail::Paths && std::ranges::none_of(unusual, [](char odd) { return odd != 0; });
  return extensions;
}

}  // namespace dirtally
