#pragma once
// Reading a repository's history and objects, for the options that count a
// tree as it was at a commit.
//
// Threads (libgit2 1.5, docs/threading.md): libgit2 objects are not safe to
// use from several threads at once, except the object database, which locks
// itself. So:
//   - read_git_blob may be called on one GitRepository from any number of
//     threads at once: it only reads through the object database;
//   - everything else (resolving, trees, history) uses a GitRepository and
//     the GitCommit and GitTree handles got from it from one thread at a
//     time; a parallel walk opens a GitRepository per thread, or passes
//     object ids (plain values) between threads.
// Error messages are per thread in libgit2, so each failure is reported on
// the thread that met it.
//
// Nothing here writes to the repository or touches the network.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "git/discovery.h"
#include "git/handles.h"
#include "git/object_id.h"

namespace dirtally {

class GitRepository {
 public:
  git_repository* handle() const { return repo_.get(); }
  git_odb* odb() const { return odb_.get(); }
  // The directory shared by the worktrees (objects, refs, shallow).
  const std::string& common_dir() const { return common_dir_; }

 private:
  friend std::expected<GitRepository, std::string> open_git_repository(const GitLocation& location);
  GitHandle<git_repository> repo_;
  GitHandle<git_odb> odb_;
  std::string common_dir_;
};

// Opens a repository found by discover_git_repository or
// open_git_repository_here. Its loose objects are read by git/loose.h.
std::expected<GitRepository, std::string> open_git_repository(const GitLocation& location);

struct GitCommit {
  GitObjectId id;
  // The revision as given, for messages.
  std::string rev;
  // Committer time, seconds since the epoch.
  std::int64_t time = 0;
  GitHandle<git_commit> handle;
};

// The commit a revision names (anything git rev-parse takes: a branch, a tag,
// which is peeled, HEAD~2, a short id, ...). Failures: "unknown revision:
// {rev}" when it names nothing (with what is wrong with the object store
// after a colon, when something visibly is), "ambiguous revision: {rev}" for
// a short id of several objects, "not a commit: {rev} is a {type}", and
// "no such object" or "corrupt object {id} at {rev}: {detail}" when the
// object it names cannot be read (see git/object_failure.h).
std::expected<GitCommit, std::string> resolve_git_revision(const GitRepository& repo, std::string_view rev);

struct GitHistoryEntry {
  GitObjectId id;
  // Committer time, seconds since the epoch.
  std::int64_t time = 0;
};

// from and its first parents, newest first, at most limit of them; the
// chain ends at a root commit or at the edge of a shallow clone. A parent
// that cannot be read fails as "... object {id} at {rev}~{n}".
std::expected<std::vector<GitHistoryEntry>, std::string> first_parent_chain(const GitRepository& repo,
                                                                            const GitCommit& from,
                                                                            std::size_t limit = SIZE_MAX);

}  // namespace dirtally
