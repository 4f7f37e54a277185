#pragma once
// Many blobs read at once on the oneTBB pool, for the counts of a commit's
// files: each worker thread reads through its own GitObjectReader
// (git/object_store.h), in the order the objects lie in their packs, so
// that neighbours in a delta chain find their bases in the thread's cache.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "git/object_id.h"
#include "git/object_store.h"

namespace dirtally {

struct GitBlobContent {
  std::uint64_t size;     // the whole blob's
  std::string_view data;  // its first min(limit, size) bytes
};

// Called once per id, on a worker thread, from several threads at once; the
// bytes are valid only during the call. index is the id's place in ids.
// Failures as GitObjectReader's, and "failed to read {id}: not a blob".
using GitBlobCallback = std::function<void(std::size_t index, std::expected<GitBlobContent, std::string>&& blob)>;

// Reads ids (each as often as it appears) in the calling thread's task arena,
// which sets how many threads take part, and returns when every callback has.
// A callback that throws stops the reads; the exception reaches the caller.
void read_git_blobs(const GitObjectStore& store, std::span<const GitObjectId> ids, std::size_t limit,
                    const GitBlobCallback& each);

// The same for the blobs' sizes alone, from their headers: nothing is
// inflated but the start of a delta. The callback's data is empty.
void read_git_blob_sizes(const GitObjectStore& store, std::span<const GitObjectId> ids, const GitBlobCallback& each);

}  // namespace dirtally
