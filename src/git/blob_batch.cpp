#include "git/blob_batch.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace dirtally {

namespace {

// Each id's pack and offset, with loose objects and unknown ids last.
std::vector<std::uint32_t> pack_order(const GitObjectStore& store, std::span<const GitObjectId> ids) {
  struct Place {
    std::uint64_t key;
    std::uint32_t index;
  };
  std::vector<Place> places(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::uint64_t key = UINT64_MAX;
    for (std::size_t p = 0; p < store.packs().size(); ++p) {
      const GitPackIndex& index = store.packs()[p].index;
      if (const auto pos = index.find(ids[i])) {
        // Packs are rarely larger than 2^48 bytes; a key only orders reads.
        key = (std::uint64_t{p} << 48) | (index.offset(*pos).value_or(0) & ((std::uint64_t{1} << 48) - 1));
        break;
      }
    }
    places[i] = {key, static_cast<std::uint32_t>(i)};
  }
  std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.key < b.key; });
  std::vector<std::uint32_t> order(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) order[i] = places[i].index;
  return order;
}

}  // namespace

void read_git_blobs(const GitObjectStore& store, std::span<const GitObjectId> ids, std::size_t limit,
                    const GitBlobCallback& each) {
  const std::vector<std::uint32_t> order = pack_order(store, ids);
  tbb::enumerable_thread_specific<std::unique_ptr<GitObjectReader>> readers;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size()),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      auto& reader = readers.local();
                      if (!reader) reader = std::make_unique<GitObjectReader>(store);
                      for (std::size_t k = range.begin(); k != range.end(); ++k) {
                        const std::size_t i = order[k];
                        auto read = reader->read(ids[i], limit);
                        if (!read) {
                          each(i, std::unexpected(std::move(read.error())));
                        } else if (read->type != GitObjectType::blob) {
                          each(i, std::unexpected("failed to read " + to_hex(ids[i]) + ": not a blob"));
                        } else {
                          each(i, GitBlobContent{read->size, read->data});
                        }
                      }
                    });
}

}  // namespace dirtally
