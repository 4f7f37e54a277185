#pragma once
// File contents at a commit. See git/repository.h for threads: this may be
// called from many threads at once on one repository.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "git/handles.h"
#include "git/object_failure.h"
#include "git/object_id.h"
#include "git/repository.h"

namespace dirtally {

class GitBlob {
 public:
  // The bytes read: the whole content, or its first bytes when the read was
  // given a limit.
  std::string_view content() const;
  // The whole content's size.
  std::uint64_t size() const { return size_; }

 private:
  friend std::expected<GitBlob, GitObjectFailure> read_git_blob(const GitRepository& repo, const GitObjectId& id,
                                                                std::size_t limit);
  GitHandle<git_odb_object> object_;
  std::uint64_t size_ = 0;
};

// The content of the blob id, or at least its first limit bytes: a loose
// blob is inflated no further (a packed one is inflated whole, by libgit2).
std::expected<GitBlob, GitObjectFailure> read_git_blob(const GitRepository& repo, const GitObjectId& id,
                                                       std::size_t limit = SIZE_MAX);

// The size of the blob id, from its object header: the blob is not inflated
// (but for the start of a delta).
std::expected<std::uint64_t, std::string> read_git_blob_size(const GitRepository& repo, const GitObjectId& id);

}  // namespace dirtally
