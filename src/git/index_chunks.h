#pragma once
// The entries of a large index read in chunks on the pool, for a walk that
// waits for them before it starts.
//
// Versions 2 and 3 store each entry whole and padded to a multiple of eight
// bytes, so a chunk read from the middle of the file can find where its
// first entry starts: the first position where an entry parses with a mode
// and padding as git writes them. That guess is trusted only where the chunk
// before ended; the chunks are then joined in order, and a second pass
// copies the paths to their places.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "git/index.h"

namespace dirtally {

struct IndexShape {
  std::uint64_t size = 0;
  std::uint32_t version = 0;
  std::uint32_t entries = 0;
};

class IndexChunks {
 public:
  // Reads the entries of the index open at fd into paths, in chunks of
  // chunk_bytes; the offset where its extensions start. None, with paths
  // left empty, where the chunks do not join up or the entries are out of
  // the ordinary (a read failure, damage, a conflict, a sparse directory,
  // paths out of order): the reader that goes front to back then reads the
  // file and says what it finds.
  static std::optional<std::uint64_t> read(int fd, const IndexShape& shape, IndexDetail detail, std::size_t chunk_bytes,
                                           TrackedPaths& paths);
};

}  // namespace dirtally
