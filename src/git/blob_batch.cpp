#include "git/blob_batch.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace dirtally {

namespace {

struct Plan {
  std::vector<std::uint32_t> order;  // the ids' indices, in the order they are read
  std::vector<std::uint64_t> bases;  // where the deltas among them have their bases, sorted
};

// The order of the reads: by where their delta chains end, then down each
// chain, so that a delta comes right after its base and finds it among the
// reader's kept bases; the chains as their ends lie in the packs; loose
// objects and unknown ids last. And which objects are bases of others, so
// that those are kept once read.
Plan plan_reads(const GitObjectStore& store, std::span<const GitObjectId> ids) {
  struct Read {
    std::uint64_t root;
    std::uint32_t depth;
    std::uint32_t index;
  };
  std::vector<Read> reads(ids.size());
  std::vector<std::uint64_t> bases(ids.size(), UINT64_MAX);
  // Entry headers only, but one per id and more per delta: on the pool too.
  tbb::enumerable_thread_specific<std::unique_ptr<GitObjectReader>> readers;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, ids.size(), 256), [&](const tbb::blocked_range<std::size_t>& range) {
        auto& reader = readers.local();
        if (!reader) reader = std::make_unique<GitObjectReader>(store, 0);
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          const auto place = reader->place(ids[i]);
          reads[i] = {place ? place->root : UINT64_MAX, place ? place->depth : 0, static_cast<std::uint32_t>(i)};
          if (place && place->depth > 0) bases[i] = place->base;
        }
      });
  tbb::parallel_sort(reads.begin(), reads.end(), [](const Read& a, const Read& b) {
    return a.root != b.root ? a.root < b.root : a.depth != b.depth ? a.depth < b.depth : a.index < b.index;
  });
  Plan plan;
  plan.order.resize(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) plan.order[i] = reads[i].index;
  std::erase(bases, UINT64_MAX);
  tbb::parallel_sort(bases.begin(), bases.end());
  bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
  plan.bases = std::move(bases);
  return plan;
}

}  // namespace

void read_git_blobs(const GitObjectStore& store, std::span<const GitObjectId> ids, std::size_t limit,
                    const GitBlobCallback& each) {
  const Plan plan = plan_reads(store, ids);
  const std::vector<std::uint32_t>& order = plan.order;
  tbb::enumerable_thread_specific<std::unique_ptr<GitObjectReader>> readers;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size()),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      auto& reader = readers.local();
                      if (!reader) {
                        reader = std::make_unique<GitObjectReader>(store);
                        reader->keep_bases(plan.bases);
                      }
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

void read_git_blob_sizes(const GitObjectStore& store, std::span<const GitObjectId> ids, const GitBlobCallback& each) {
  tbb::enumerable_thread_specific<std::unique_ptr<GitObjectReader>> readers;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ids.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      auto& reader = readers.local();
                      if (!reader) reader = std::make_unique<GitObjectReader>(store, 0);
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        auto header = reader->read_header(ids[i]);
                        if (!header) {
                          each(i, std::unexpected(std::move(header.error())));
                        } else if (header->type != GitObjectType::blob) {
                          each(i, std::unexpected("failed to read " + to_hex(ids[i]) + ": not a blob"));
                        } else {
                          each(i, GitBlobContent{header->size, {}});
                        }
                      }
                    });
}

}  // namespace dirtally
