#pragma once
// git's object database read directly: the packs of objects/pack (pack
// index version 2, offset and reference deltas), loose objects, and the
// object directories that objects/info/alternates names, recursively.
//
// Threads: a GitObjectStore is immutable once open; any number of threads
// may read it at once, each through its own GitObjectReader (which holds
// the thread's zlib stream, buffers and cache of delta bases). A reader
// belongs to one thread at a time; the store must outlive its readers and
// stay where it is while they exist.
//
// Failures are values, one line each:
//   failed to read {id}: no such object
//   failed to read {id}: missing pack {path}    (its index names the object)
//   failed to read {id}: corrupt object: {what} ({file} at {offset})
//     what: truncated, garbled zlib data, size mismatch, bad header, bad
//     delta, bad delta base offset, delta chain too long, missing delta
//     base {id}, unknown type N
//   failed to read {id}: out of memory          (a size no memory can hold)
// Nothing here writes to the repository.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "git/byte_buffer.h"
#include "git/delta_base_cache.h"
#include "git/inflate.h"
#include "git/mapped_file.h"
#include "git/object_id.h"
#include "git/object_types.h"
#include "git/pack_index.h"

namespace dirtally {

struct GitPack {
  std::string path;  // the .pack
  GitPackIndex index;
  MappedFile data;  // empty when the pack is missing
};

class GitObjectStore {
 public:
  // Readable packs, the most recently written first.
  const std::vector<GitPack>& packs() const { return packs_; }
  // The object directories: the repository's, then its alternates'.
  const std::vector<std::string>& object_dirs() const { return object_dirs_; }

 private:
  friend std::expected<GitObjectStore, std::string> open_git_object_store(const std::string& objects_dir);
  friend class GitObjectReader;
  std::vector<GitPack> packs_;
  std::vector<GitPack> missing_packs_;  // an index whose pack is gone
  std::vector<std::string> object_dirs_;
};

// Opens the object database in objects_dir (a repository's objects
// directory) with its alternates. Failures: "failed to read {path}:
// {reason}" for an objects directory that cannot be listed, or a pack or
// pack index that is not one (bad signature, version, size, or a pack that
// does not match its index). An index without its pack is no failure here:
// reading an object only it names fails with "missing pack".
std::expected<GitObjectStore, std::string> open_git_object_store(const std::string& objects_dir);

struct GitObjectHeader {
  GitObjectType type;
  std::uint64_t size;
};

struct GitObjectData {
  GitObjectType type;
  std::uint64_t size;     // the whole object's
  std::string_view data;  // its first min(limit, size) bytes
};

class GitObjectReader {
 public:
  // Delta bases kept per reader, in bytes.
  static constexpr std::size_t DEFAULT_BASE_CACHE = 8u << 20;

  explicit GitObjectReader(const GitObjectStore& store, std::size_t base_cache_bytes = DEFAULT_BASE_CACHE);

  // The type and size from the headers alone: a packed object's entry
  // header, for a delta the start of the delta (and its bases' entry
  // headers for the type), a loose object's first bytes.
  std::expected<GitObjectHeader, std::string> read_header(const GitObjectId& id);

  // The object's type and size, and its first min(limit, size) bytes. An
  // undeltified object is inflated only that far; a delta needs its bases
  // whole. A whole read checks that the object ends where its size says.
  // The bytes stay valid until the next call on this reader.
  std::expected<GitObjectData, std::string> read(const GitObjectId& id, std::size_t limit = SIZE_MAX);

  // Where a packed object lies, as a number that orders objects as their
  // packs do (pack, then offset), and for a delta where its base and the
  // end of its chain lie, from entry headers alone. Nothing for a loose or
  // unknown object.
  struct Place {
    std::uint64_t at;
    std::uint64_t base;  // at, for an undeltified object
    std::uint64_t root;  // the undeltified object the chain ends at
    std::uint32_t depth;
  };
  std::optional<Place> place(const GitObjectId& id);
  // Objects at these places (sorted; they must outlive the reader's use of
  // them) are kept among the delta bases once read whole, for deltas read
  // later: a base is otherwise kept only when a delta needed it.
  void keep_bases(std::span<const std::uint64_t> places) { wanted_ = places; }

 private:
  struct Location {
    std::uint32_t pack;
    std::uint64_t offset;
  };
  // A pack entry's header.
  struct Entry {
    unsigned type;           // 1-4 an object, 6 OFS_DELTA, 7 REF_DELTA
    std::uint64_t size;      // inflated, for a delta the delta's own
    std::uint64_t data;      // where its zlib stream starts
    std::uint64_t base = 0;  // OFS_DELTA: the base's offset
    GitObjectId base_id;     // REF_DELTA: the base's id
  };
  // A delta of the chain being resolved.
  struct Step {
    Location at;
    Entry entry;
  };
  enum class Found { packed, missing_pack, none };

  Found locate(const GitObjectId& id, Location& where, std::string& missing_pack);
  static std::uint64_t place_of(Location at) { return (std::uint64_t{at.pack} << 48) | at.offset; }
  void keep_if_wanted(Location at, GitObjectType type, const ByteBuffer& bytes);
  std::expected<Entry, std::string> entry_at(Location at) const;
  std::expected<GitObjectData, std::string> read_packed(Location at, std::size_t limit);
  std::expected<GitObjectHeader, std::string> header_packed(Location at);
  std::expected<void, std::string> inflate_entry(Location at, const Entry& entry, std::size_t want, ByteBuffer& into);
  // A loose object: false in found when no object directory has it.
  std::expected<GitObjectData, std::string> read_loose(const GitObjectId& id, std::size_t limit, ByteBuffer& into,
                                                       bool& found, bool header_only);
  std::expected<GitObjectData, std::string> read_any(const GitObjectId& id, std::size_t limit);
  void release_large_buffers();

  const GitObjectStore& store_;
  Inflater inflater_;
  DeltaBaseCache bases_;
  std::uint32_t last_pack_ = 0;  // where the last object was found
  std::span<const std::uint64_t> wanted_;
  std::vector<Step> chain_;
  ByteBuffer result_;
  ByteBuffer delta_;
  ByteBuffer base_;
  ByteBuffer next_;
  ByteBuffer file_;
};

}  // namespace dirtally
