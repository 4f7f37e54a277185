/*
 * Pairs a list in order of use with a map of iterators into it: find moves a hit to the front, and
 * add evicts from the back until the new entry fits.
 */
#include "git/delta_base_cache.h"

namespace dirtally {

const DeltaBaseCache::Entry* DeltaBaseCache::find(std::uint32_t pack, std::uint64_t offset) {
  const auto found = by_key_.find(Key{pack, offset});
  if (found == by_key_.end()) return nullptr;
  // Relinks the node without copying it, so its iterator in by_key_ stays valid.
  entries_.splice(entries_.begin(), entries_, found->second);
  return &*found->second;
}

const DeltaBaseCache::Entry* DeltaBaseCache::add(std::uint32_t pack, std::uint64_t offset, GitObjectType type,
                                                 ByteBuffer& bytes) {
  // Taken before the move below, which leaves bytes empty.
  const std::size_t size = bytes.size();
  if (size > max_bytes_ || by_key_.contains(Key{pack, offset})) return nullptr;
  while (!entries_.empty() && bytes_ + size > max_bytes_) {
    const Entry& last = entries_.back();
    bytes_ -= last.bytes.size();
    by_key_.erase(Key{last.pack, last.offset});
    entries_.pop_back();
  }
  entries_.push_front(Entry{pack, offset, type, std::move(bytes)});
  by_key_.emplace(Key{pack, offset}, entries_.begin());
  bytes_ += size;
  return &entries_.front();
}

}  // namespace dirtally
