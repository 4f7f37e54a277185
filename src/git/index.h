#pragma once
// The paths git tracks, read from the index file ($GIT_DIR/index), kept
// compact for a walk that goes directory by directory.
//
// The index lists every tracked path relative to the top of the work tree,
// sorted by its bytes, so the paths under "a/b/" always form one contiguous
// run: a directory's tracked entries are a range, and a child directory's
// are a sub-range of it, found by binary search without allocating.
//
// Read: index versions 2, 3 and 4, with sparse-directory entries (which stand
// for directories that are not checked out) left out. A split index ("link"
// extension) is refused; git's trailing checksum is not verified (git does
// not either). Conflicted paths appear once. Submodules (gitlinks, mode
// 160000) are kept apart from files: a gitlink's path is a directory in the
// work tree that holds another repository.
//
// Ranges and lookups are read-only and may be used from many threads at once.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/arena.h"
#include "git/index_trees.h"

namespace dirtally {

class TrackedPaths;

// What git recorded of a file when it last found it equal to its entry, as
// the index stores it (32 bits a field).
struct IndexEntryStat {
  std::uint32_t ctime_sec = 0;
  std::uint32_t ctime_nsec = 0;
  std::uint32_t mtime_sec = 0;
  std::uint32_t mtime_nsec = 0;
  std::uint32_t ino = 0;
  std::uint32_t mode = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t size = 0;
  // False where the record proves nothing: git zeroes the size of an entry
  // it could not trust.
  bool trusted = true;
};

// How much of each entry a reader keeps.
enum class IndexDetail {
  Paths,
  // Also each entry's mode, and whether any entry is other than a plain
  // file checked out (a conflict, intent-to-add, skip-worktree, a sparse
  // directory).
  Modes,
  // Also each entry's stat data.
  Stats,
};

// A tracked file of a directory, read with more than the paths.
struct TrackedFile {
  std::uint32_t mode = 0;
  // With IndexDetail::Stats.
  const IndexEntryStat* stat = nullptr;
};

// The tracked paths below one directory. Holds pointers into its
// TrackedPaths, which must outlive it (moving the TrackedPaths is fine).
class TrackedRange {
 public:
  TrackedRange() = default;

  bool empty() const { return first_ == last_; }
  // Paths in the range, at any depth below the directory.
  std::size_t size() const { return last_ - first_; }
  // The range of the child directory name (one or more path components).
  TrackedRange sub_range(std::string_view name) const;
  // Whether the directory has the tracked file name directly in it.
  bool contains_file(std::string_view name) const;
  // Whether name, directly in the directory, is a tracked submodule.
  bool contains_gitlink(std::string_view name) const;
  // The tracked file name directly in the directory; none when it is not
  // one, or the index was read with its paths alone.
  std::optional<TrackedFile> tracked_file(std::string_view name) const;

 private:
  friend class TrackedPaths;
  // The entry's path below the range's directory.
  std::string_view rest(std::uint32_t entry) const;
  bool is_gitlink(std::uint32_t entry) const;
  // The first entry of [first_, last_) whose rest is not less than name.
  std::uint32_t lower_bound(std::string_view name) const;

  const char* arena_ = nullptr;
  const std::uint32_t* offsets_ = nullptr;
  const std::uint32_t* modes_ = nullptr;
  const IndexEntryStat* stats_ = nullptr;
  std::uint32_t first_ = 0;
  std::uint32_t last_ = 0;
  // Length of the directory's path with its trailing slash; 0 at the top.
  std::uint32_t prefix_ = 0;
};

class TrackedPaths {
 public:
  TrackedPaths() = default;

  // The whole work tree.
  TrackedRange root() const;
  std::size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  // The i-th path in index order, bytes as stored.
  std::string_view path(std::size_t i) const;
  bool is_gitlink(std::size_t i) const;

  // Read with more than the paths: whether every entry is a plain file or
  // submodule checked out.
  bool plain() const { return plain_; }
  // The cache-tree extension's bytes, where the index is plain: parsed
  // where they are used, off the walk's way.
  const std::string& tree_text() const { return tree_text_; }
  // The cache-tree's trees; none where the index is not plain or has none,
  // or where that optional extension is corrupt.
  IndexTrees trees() const { return IndexTrees::parse(tree_text_); }
  // Whether a file whose metadata is st still holds what the entry
  // recorded, as strictly as git's own status check: the same kind, size,
  // times, inode and owner, and not changed in the second the index was
  // written ("racily clean"), which the times cannot tell.
  bool unchanged(const IndexEntryStat& entry, const struct stat& st) const;

 private:
  friend class IndexReader;
  friend class IndexChunks;
  // All paths back to back.
  ByteArena arena_;
  // Where each path starts in the arena, then one past the last path's end;
  // the top bit marks a gitlink.
  std::vector<std::uint32_t> offsets_;
  // With more than the paths, one per path.
  std::vector<std::uint32_t> modes_;
  std::vector<IndexEntryStat> stats_;
  bool plain_ = false;
  std::string tree_text_;
  // The index file's modification time.
  struct timespec written_ {};
};

// How the entries are read: an index of versions 2 or 3 of at least
// parallel_from bytes in chunks of chunk_bytes on the pool, since a walk
// waits for its index; a smaller one, or one of version 4 (whose paths each
// depend on the one before), front to back.
struct IndexReading {
  std::uint64_t parallel_from = std::uint64_t{1} << 20;
  std::size_t chunk_bytes = std::size_t{32} << 10;
  // Set to whether the chunks were read and joined, where given.
  bool* read_in_chunks = nullptr;
};

// Reads the index file at path. A missing file is an empty index (a new
// repository). Failures read "failed to read {path}: {reason}".
std::expected<TrackedPaths, std::string> read_git_index(const std::string& path,
                                                        IndexDetail detail = IndexDetail::Paths,
                                                        const IndexReading& reading = {});

}  // namespace dirtally
