#pragma once
// Loose objects (objects/xx/yyyy..., one zlib stream each) read by this
// module rather than by libgit2, whose reader loops forever on a stream cut
// short. A damaged object fails at once, and a blob is inflated no further
// than its reader needs. Not for other modules.
#include <git2.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "git/object_id.h"

namespace dirtally {

struct LooseObject {
  git_object_t type = GIT_OBJECT_INVALID;
  // The whole content's size, as the header gives it.
  std::uint64_t size = 0;
  // At most the limit asked for.
  std::string content;
};

struct LooseFailure {
  // No such file: the object is not loose here.
  bool missing = false;
  // Why the object cannot be read: "truncated", zlib's message, ...
  std::string detail;
};

// The loose object id under objects_dir, keeping at most limit bytes of its
// content. Whole reads check the content against the header's size.
std::expected<LooseObject, LooseFailure> read_loose_object(const std::string& objects_dir, const GitObjectId& id,
                                                           std::size_t limit);

// Adds to odb, at priority, backends that read the loose objects of
// objects_dir and of its alternates with read_loose_object. libgit2's own
// loose reader must come after them (see ensure_libgit2), so that it meets
// only objects that are not there.
std::expected<void, std::string> add_loose_backends(git_odb* odb, const std::string& objects_dir, int priority);

// The object directories that objects_dir's info/alternates names, and
// theirs in turn, as git reads them: one a line, '#' for a comment, a
// relative path taken from objects_dir, at most five deep.
std::vector<std::string> alternate_object_dirs(const std::string& objects_dir);

// For as long as it lives, reads of a blob through the object database on
// this thread keep at most limit bytes of a loose blob: one read at a time.
// libgit2's object cache is off (see ensure_libgit2), so a blob cut short is
// never handed to a later read that wants it whole.
class LooseBlobLimit {
 public:
  explicit LooseBlobLimit(std::size_t limit);
  ~LooseBlobLimit();
  LooseBlobLimit(const LooseBlobLimit&) = delete;
  LooseBlobLimit& operator=(const LooseBlobLimit&) = delete;
  // The blob's whole size when its content was cut to the limit.
  std::optional<std::uint64_t> cut_from() const;
};

}  // namespace dirtally
