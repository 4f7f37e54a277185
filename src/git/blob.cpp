/*
 * Reads blobs through libgit2's object database, either with their content or, from the header
 * alone, just their size. A GitBlob keeps the libgit2 object it was read into, and content()
 * points into that object, so the view must not outlive the blob.
 */
#include "git/blob.h"

#include "git/libgit2.h"
#include "git/loose.h"

namespace dirtally {

std::string_view GitBlob::content() const {
  return {static_cast<const char*>(git_odb_object_data(object_.get())), git_odb_object_size(object_.get())};
}

std::expected<GitBlob, GitObjectFailure> read_git_blob(const GitRepository& repo, const GitObjectId& id,
                                                       std::size_t limit) {
  git_oid oid = to_git_oid(id);
  git_odb_object* object = nullptr;
  // Set up before the read it limits, and asked afterwards whether it cut anything.
  const LooseBlobLimit cut(limit);
  if (const int status = git_odb_read(&object, repo.odb(), &oid); status < 0)
    return std::unexpected(object_failure(repo, status, id, "not a blob"));
  GitBlob blob;
  // Handed over before the type check, so the early return releases the object too.
  blob.object_.reset(object);
  if (git_odb_object_type(object) != GIT_OBJECT_BLOB) return std::unexpected(GitObjectFailure{id, false, "not a blob"});
  // After a cut the object's own size covers only the bytes read, so the whole size comes from the
  // limit.
  blob.size_ = cut.cut_from().value_or(git_odb_object_size(object));
  return blob;
}

std::expected<std::uint64_t, std::string> read_git_blob_size(const GitRepository& repo, const GitObjectId& id) {
  git_oid oid = to_git_oid(id);
  std::size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  if (git_odb_read_header(&size, &type, repo.odb(), &oid) < 0)
    return std::unexpected("failed to read " + to_hex(id) + ": " + libgit2_error_text());
  if (type != GIT_OBJECT_BLOB) return std::unexpected("failed to read " + to_hex(id) + ": not a blob");
  return size;
}

}  // namespace dirtally
