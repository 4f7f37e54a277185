#pragma once
// Why an object could not be read, and the one form every such message
// takes: "no such object {id} at {where}", "corrupt object {id} at {where}:
// {detail}", where {where} is the path in the tree where the walk met it
// ("{path} in {rev}") or the revision that named it.
#include <expected>
#include <string>
#include <string_view>

#include "git/object_id.h"

namespace dirtally {

class GitRepository;

struct GitObjectFailure {
  GitObjectId id;
  // Not in the repository, rather than there but unreadable.
  bool missing = false;
  // What is wrong; for a missing object, the damage to the object store
  // that explains it ("missing pack ..."), if any is seen.
  std::string detail;
};

// The failure of a libgit2 call that read id, from its status and the
// thread's last libgit2 message; wrong_type names the case where the object
// is there but of another type ("not a tree").
GitObjectFailure object_failure(const GitRepository& repo, int status, const GitObjectId& id,
                                std::string_view wrong_type);

std::string describe(const GitObjectFailure& failure, std::string_view where);

// "{path} in {rev}", with "/" for the top, as describe's where.
std::string tree_place(std::string_view rev, std::string_view path);

// What is visibly wrong with the object store under objects_dir: a pack
// without its index or an index without its pack, a pack cut short, an
// alternate object directory that is not there; "" when nothing is.
std::string object_store_damage(const std::string& objects_dir);

}  // namespace dirtally
