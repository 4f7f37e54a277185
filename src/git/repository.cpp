/*
 * Opens a repository through libgit2, resolves revisions to commits and walks first parents.
 * Resolving tries a plain reference, then libgit2's revision parser, and peels the result to a
 * commit; when a step fails, the helpers look again to find out what to report. libgit2 must be
 * set up before any other call to it, which open_git_repository sees to, so the other functions
 * depend on a repository it opened.
 */
#include "git/repository.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <ranges>
#include <string_view>
#include <unordered_set>

#include "git/libgit2.h"
#include "git/loose.h"
#include "git/object_failure.h"
#include "util/files.h"

namespace dirtally {

namespace {

// Frees an object of any kind, for handles held before it is known whether they lead to a commit.
struct ObjectFree {
  void operator()(git_object* object) const { git_object_free(object); }
};
using ObjectHandle = std::unique_ptr<git_object, ObjectFree>;

// What a revision that is a plain reference name points at, as git
// rev-parse finds it (a full id comes first).
std::optional<git_oid> reference_target(const GitRepository& repo, const std::string& rev) {
  git_oid oid;
  // Forty hex digits give nothing here even if a branch has that name, which leaves them to
  // git_revparse_single. A 40-character name that is not all hex still goes on to the reference
  // lookup.
  if (rev.empty() || (rev.size() == GIT_OID_HEXSZ && git_oid_fromstrn(&oid, rev.data(), rev.size()) == 0))
    return std::nullopt;
  git_reference* ref = nullptr;
  // Short names are tried in the usual places, so "main" can find refs/heads/main. An expression
  // such as "HEAD~2" is no reference name and ends here with nothing.
  if (git_reference_dwim(&ref, repo.handle(), rev.c_str()) < 0) return std::nullopt;
  git_reference* resolved = nullptr;
  // A symbolic reference such as HEAD holds another reference's name, not an id, so it has to be
  // followed first. On a branch without commits this fails, and the caller falls back to the
  // revision parser.
  const int status = git_reference_resolve(&resolved, ref);
  git_reference_free(ref);
  if (status < 0) return std::nullopt;
  // The id belongs to the reference, so it is copied out before the reference is freed.
  oid = *git_reference_target(resolved);
  git_reference_free(resolved);
  return oid;
}

// The object a short id names, without reading it.
std::optional<git_oid> short_id_target(const GitRepository& repo, const std::string& rev) {
  git_oid oid, full;
  // Takes 4 to 39 hex digits. A prefix shared by several objects makes git_odb_exists_prefix fail,
  // so it gives nothing either.
  if (rev.size() < GIT_OID_MINPREFIXLEN || rev.size() >= GIT_OID_HEXSZ ||
      rev.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
      git_oid_fromstrn(&oid, rev.data(), rev.size()) != 0 ||
      git_odb_exists_prefix(&full, repo.odb(), &oid, rev.size()) != 0)
    return std::nullopt;
  return full;
}

// Why rev, which is no reference, leads to no commit: the object its short
// id names cannot be read, or it names nothing.
std::string revision_failure(const GitRepository& repo, int status, const std::string& rev) {
  if (status == GIT_EAMBIGUOUS) return "ambiguous revision: " + rev;
  // If the object exists but cannot be read, that is reported instead of an unknown revision. If
  // it reads well, the reason lies elsewhere and the status decides below.
  if (auto target = short_id_target(repo, rev)) {
    git_object* object = nullptr;
    const int read = git_object_lookup(&object, repo.handle(), &*target, GIT_OBJECT_ANY);
    if (read < 0) return describe(object_failure(repo, read, to_object_id(*target), "not a commit"), rev);
    git_object_free(object);
  }
  if (status == GIT_ENOTFOUND || status == GIT_EINVALIDSPEC || status == GIT_EPEEL || status == GIT_EINVALID) {
    const std::string damage = object_store_damage(repo.common_dir() + "/objects");
    return "unknown revision: " + rev + (damage.empty() ? "" : ": " + damage);
  }
  return "failed to resolve " + rev + ": " + libgit2_error_text();
}

// Why a revision that names an object does not lead to a commit: the object
// is of another kind, or a tag's target cannot be read.
std::string peel_failure(const GitRepository& repo, git_object* named, const std::string& rev) {
  git_object* target = nullptr;
  // With GIT_OBJECT_ANY a tag is followed until something other than a tag is met, so a tag of a
  // blob is reported as a blob. A plain tree or blob cannot be peeled, and then its own type is
  // used.
  const int status = git_object_peel(&target, named, GIT_OBJECT_ANY);
  if (status < 0 && git_object_type(named) == GIT_OBJECT_TAG) {
    const GitObjectId id = to_object_id(*git_tag_target_id(reinterpret_cast<git_tag*>(named)));
    return describe(object_failure(repo, status, id, "not a commit"), rev);
  }
  const git_object_t type = git_object_type(status < 0 ? named : target);
  git_object_free(target);
  return "not a commit: " + rev + " is a " + git_object_type2string(type);
}

// The commits at the edge of a shallow clone, whose parents are not there.
std::unordered_set<GitObjectId> shallow_commits(const std::string& common_dir) {
  std::string text;
  // A file that cannot be opened leaves text empty and so yields an empty set: the history then
  // has no shallow edge.
  if (const int fd = ::open((common_dir + "/shallow").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); fd >= 0) {
    read_all(fd, 0, text);
    ::close(fd);
  }
  std::unordered_set<GitObjectId> commits;
  for (const auto line : std::views::split(std::string_view(text), '\n')) {
    git_oid oid;
    // Pieces that are not hex ids, such as the empty one after the last newline, fail to parse and
    // are skipped.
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
  // NO_SEARCH keeps libgit2 to this very path; otherwise it could climb to a repository in a
  // parent directory.
  if (git_repository_open_ext(&raw, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0) {
    return std::unexpected("failed to open the repository at " + path + ": " + libgit2_error_text());
  }
  // Owned from here on, so that each later failure return closes it.
  repo.repo_.reset(raw);
  git_odb* odb = nullptr;
  if (git_repository_odb(&odb, raw) < 0) {
    return std::unexpected("failed to open the objects of " + location.common_dir + ": " + libgit2_error_text());
  }
  repo.odb_.reset(odb);
  // This is the object database the repository itself uses, so lookups made through repo.handle()
  // go through the added backends too.
  if (auto added = add_loose_backends(odb, location.common_dir + "/objects", LOOSE_PRIORITY); !added)
    return std::unexpected(std::move(added.error()));
  repo.common_dir_ = location.common_dir;
  return repo;
}

std::expected<GitCommit, std::string> resolve_git_revision(const GitRepository& repo, std::string_view rev) {
  std::string rev_text(rev);
  // libgit2 takes a C string, which would end at the null byte: "main\0x" would resolve as "main".
  if (rev_text.find('\0') != std::string::npos) return std::unexpected("unknown revision: " + rev_text);
  git_object* raw = nullptr;
  // A reference is looked up here: libgit2 1.5's revparse leaks the
  // reference when the object it names cannot be read.
  if (auto target = reference_target(repo, rev_text)) {
    // Any kind is accepted, because an annotated tag's reference points at a tag object, which is
    // peeled below.
    if (const int read = git_object_lookup(&raw, repo.handle(), &*target, GIT_OBJECT_ANY); read < 0)
      return std::unexpected(describe(object_failure(repo, read, to_object_id(*target), "not a commit"), rev_text));
  } else if (const int status = git_revparse_single(&raw, repo.handle(), rev_text.c_str()); status < 0) {
    return std::unexpected(revision_failure(repo, status, rev_text));
  }
  ObjectHandle named(raw);
  git_object* peeled = nullptr;
  // Peeling to a commit also succeeds when named already is one, so both cases end in the same
  // handle.
  if (git_object_peel(&peeled, named.get(), GIT_OBJECT_COMMIT) < 0)
    return std::unexpected(peel_failure(repo, named.get(), rev_text));
  GitCommit commit;
  commit.handle.reset(reinterpret_cast<git_commit*>(peeled));
  commit.id = to_object_id(*git_commit_id(commit.handle.get()));
  commit.rev = std::move(rev_text);
  commit.time = git_commit_time(commit.handle.get());
  return commit;
}

std::expected<std::vector<GitHistoryEntry>, std::string> first_parent_chain(const GitRepository& repo,
                                                                            const GitCommit& from, std::size_t limit) {
  std::vector<GitHistoryEntry> chain;
  std::unordered_set<GitObjectId> shallow = shallow_commits(repo.common_dir());
  git_object* start = nullptr;
  // The walk drops each commit as it moves on, so it starts with a handle of its own and leaves
  // the one in from alone.
  if (git_object_dup(&start, reinterpret_cast<git_object*>(from.handle.get())) < 0)
    return std::unexpected("out of memory");
  GitHandle<git_commit> commit(reinterpret_cast<git_commit*>(start));
  while (chain.size() < limit) {
    GitObjectId id = to_object_id(*git_commit_id(commit.get()));
    chain.push_back({id, git_commit_time(commit.get())});
    // A commit at the shallow edge still lists its parents, though their objects are absent, so it
    // has to end the walk before the lookup. It is already in the chain by then.
    if (git_commit_parentcount(commit.get()) == 0 || shallow.contains(id)) break;
    git_commit* parent = nullptr;
    if (const int status = git_commit_parent(&parent, commit.get(), 0); status < 0) {
      // The chain already holds the child, so its size is the parent's distance: if from's own
      // parent fails, the size is 1 and the place reads "~1".
      const GitObjectId parent_id = to_object_id(*git_commit_parent_id(commit.get(), 0));
      return std::unexpected(describe(object_failure(repo, status, parent_id, "not a commit"),
                                      from.rev + "~" + std::to_string(chain.size())));
    }
    // Releases the child, which had to live until here because the failure message takes the
    // parent's id from it.
    commit.reset(parent);
  }
  return chain;
}

}  // namespace dirtally
