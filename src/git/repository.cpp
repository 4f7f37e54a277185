/*
 * Opens a repository through libgit2, turns a revision string into a commit and walks a commit's
 * first parents. open_git_repository comes first: it initialises the library and yields the
 * GitRepository that the other two functions work on. A resolved commit carries its own libgit2
 * handle, which first_parent_chain duplicates rather than consumes. libgit2 objects point back at
 * their repository, so a GitCommit must not outlive the GitRepository it came from.
 */
#include "git/repository.h"

#include <fcntl.h>
#include <unistd.h>

#include <ranges>
#include <string_view>
#include <unordered_set>

#include "git/libgit2.h"
#include "util/files.h"

namespace dirtally {

namespace {

struct ObjectFree {
  void operator()(git_object* object) const { git_object_free(object); }
};
using ObjectHandle = std::unique_ptr<git_object, ObjectFree>;

// An object that exists but leads to no commit, such as a blob or a tag of one, comes back from
// peeling as GIT_EINVALIDSPEC or GIT_EPEEL, so it counts as unknown too. Other codes are read
// failures and carry libgit2's reason.
std::string revision_failure(int status, std::string_view rev) {
  if (status == GIT_EAMBIGUOUS) return "ambiguous revision: " + std::string(rev);
  if (status == GIT_ENOTFOUND || status == GIT_EINVALIDSPEC || status == GIT_EPEEL || status == GIT_EINVALID) {
    return "unknown revision: " + std::string(rev);
  }
  return "failed to resolve " + std::string(rev) + ": " + libgit2_error_text();
}

// The commits at the edge of a shallow clone, whose parents are not there.
std::unordered_set<GitObjectId> shallow_commits(const std::string& common_dir) {
  std::string text;
  // A full clone has no such file: text then stays empty and the set does too.
  if (const int fd = ::open((common_dir + "/shallow").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); fd >= 0) {
    read_all(fd, 0, text);
    ::close(fd);
  }
  std::unordered_set<GitObjectId> commits;
  for (const auto line : std::views::split(std::string_view(text), '\n')) {
    git_oid oid;
    // Lines that are not hex are skipped, and so is the empty piece after the final newline.
    if (git_oid_fromstrn(&oid, line.data(), line.size()) == 0) commits.insert(to_object_id(oid));
  }
  return commits;
}

}  // namespace

std::expected<GitRepository, std::string> open_git_repository(const GitLocation& location) {
  if (auto ready = ensure_libgit2(); !ready) return std::unexpected(ready.error());
  // A checkout is opened through its .git, so that HEAD is its own even in a
  // linked worktree.
  const std::string& path = location.bare ? location.git_dir : location.work_tree;
  GitRepository repo;
  git_repository* raw = nullptr;
  // With NO_SEARCH only this very path is tried; a repository in a directory above is not picked
  // up instead.
  if (git_repository_open_ext(&raw, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0) {
    return std::unexpected("failed to open the repository at " + path + ": " + libgit2_error_text());
  }
  // Ownership is taken before the next call that can fail, so the early return below still frees
  // the repository.
  repo.repo_.reset(raw);
  git_odb* odb = nullptr;
  if (git_repository_odb(&odb, raw) < 0) {
    return std::unexpected("failed to open the objects of " + location.common_dir + ": " + libgit2_error_text());
  }
  repo.odb_.reset(odb);
  repo.common_dir_ = location.common_dir;
  return repo;
}

std::expected<GitCommit, std::string> resolve_git_revision(const GitRepository& repo, std::string_view rev) {
  std::string spec(rev);
  // c_str() would end at the NUL, and "main\0x" would resolve as "main".
  if (spec.find('\0') != std::string::npos) return std::unexpected("unknown revision: " + spec);
  git_object* raw = nullptr;
  int status = git_revparse_single(&raw, repo.handle(), spec.c_str());
  if (status < 0) return std::unexpected(revision_failure(status, rev));
  ObjectHandle named(raw);
  git_object* peeled = nullptr;
  // Peeling hands back a reference of its own, even when the object is already a commit, so named
  // can be freed separately.
  status = git_object_peel(&peeled, named.get(), GIT_OBJECT_COMMIT);
  if (status < 0) return std::unexpected(revision_failure(status, rev));
  GitCommit commit;
  commit.handle.reset(reinterpret_cast<git_commit*>(peeled));
  commit.id = to_object_id(*git_commit_id(commit.handle.get()));
  commit.rev = std::move(spec);
  commit.time = git_commit_time(commit.handle.get());
  return commit;
}

std::expected<std::vector<GitHistoryEntry>, std::string> first_parent_chain(const GitRepository& repo,
                                                                            const GitCommit& from, std::size_t limit) {
  std::vector<GitHistoryEntry> chain;
  std::unordered_set<GitObjectId> shallow = shallow_commits(repo.common_dir());
  git_object* start = nullptr;
  // The loop replaces its handle at each step, so it works on its own reference and the caller's
  // commit stays usable.
  if (git_object_dup(&start, reinterpret_cast<git_object*>(from.handle.get())) < 0) {
    return std::unexpected("failed to read " + to_hex(from.id) + ": " + libgit2_error_text());
  }
  GitHandle<git_commit> commit(reinterpret_cast<git_commit*>(start));
  // The limit is tested before each push: 0 gives an empty chain, and with 3 the parent loaded
  // after the third entry is released unused.
  while (chain.size() < limit) {
    GitObjectId id = to_object_id(*git_commit_id(commit.get()));
    chain.push_back({id, git_commit_time(commit.get())});
    // A shallow commit still records its parents' ids, but the clone lacks those objects, so
    // looking one up would fail. The commit itself is already in the chain.
    if (git_commit_parentcount(commit.get()) == 0 || shallow.contains(id)) break;
    git_commit* parent = nullptr;
    if (git_commit_parent(&parent, commit.get(), 0) < 0) {
      return std::unexpected("failed to read " + to_hex(to_object_id(*git_commit_parent_id(commit.get(), 0))) + ": " +
                             libgit2_error_text());
    }
    commit.reset(parent);
  }
  return chain;
}

}  // namespace dirtally
