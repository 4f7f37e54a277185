#pragma once
// File contents at a commit. See git/repository.h for threads: this may be
// called from many threads at once on one repository.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "git/handles.h"
#include "git/object_id.h"
#include "git/repository.h"

namespace dirtally {

class GitBlob {
 public:
  std::string_view content() const;
  std::size_t size() const { return content().size(); }

 private:
  friend std::expected<GitBlob, std::string> read_git_blob(const GitRepository& repo, const GitObjectId& id);

  // The size of the blob id, from its object header: the blob is not inflated
  // (but for the start of a delta).
  std::expected<std::uint64_t, std::string> read_git_blob_size(const GitRepository& repo, const GitObjectId& id);
  GitHandle<git_odb_object> object_;
};

// The whole content of the blob id: "failed to read {id}: {reason}" when it
// is missing, corrupt or not a blob.
std::expected<GitBlob, std::string> read_git_blob(const GitRepository& repo, const GitObjectId& id);

// The size of the blob id, from its object header: the blob is not inflated
// (but for the start of a delta).
std::expected<std::uint64_t, std::string> read_git_blob_size(const GitRepository& repo, const GitObjectId& id);

}  // namespace dirtally
