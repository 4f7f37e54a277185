#pragma once
// One thread's recently made delta bases, by where their entries are in the
// packs: the objects of a delta chain are mostly read one after another, so
// each needs only its last step applied. Bounded in bytes; the least
// recently used go first.
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "git/byte_buffer.h"
#include "git/object_types.h"

namespace dirtally {

class DeltaBaseCache {
 public:
  struct Entry {
    std::uint32_t pack;
    std::uint64_t offset;
    GitObjectType type;
    ByteBuffer bytes;
  };

  explicit DeltaBaseCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // The base made from the entry at offset of pack, if it is held.
  const Entry* find(std::uint32_t pack, std::uint64_t offset);
  // Keeps bytes (moved from) unless they alone exceed the bound; the entry
  // kept, or null. Adding may drop other entries, never the one returned.
  const Entry* add(std::uint32_t pack, std::uint64_t offset, GitObjectType type, ByteBuffer& bytes);

 private:
  struct Key {
    std::uint32_t pack;
    std::uint64_t offset;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept { return key.offset * 0x9e3779b97f4a7c15ull ^ key.pack; }
  };
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> by_key_;
};

}  // namespace dirtally
