#pragma once
// The repository around the root, for counting commits instead of the disk:
// opened once per run and shared by --rev, --compare and --history, so that
// every commit counted in a run shares one memo of trees and blobs.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "git/discovery.h"
#include "git/repository.h"
#include "model.h"
#include "plan.h"
#include "revision/compare_base.h"
#include "revision/tree_counter.h"

namespace dirtally {

// A commit's tree counted at the root's place in it.
struct RevisionScan {
  ScanResult result;
  // 40 hex digits.
  std::string commit;
  // Committer time, seconds since the epoch.
  std::int64_t time = 0;
};

class RevisionSource {
 public:
  // The repository that holds root (an absolute path without links): found
  // as git finds it, or root itself when it is a bare repository. "not a git
  // repository: {root}" when there is none.
  static std::expected<std::unique_ptr<RevisionSource>, std::string> open(const RunPlan& plan);

  std::expected<GitCommit, std::string> resolve(std::string_view rev) const;
  // The commit's tree at the root's place: "{path} does not exist at {rev}".
  std::expected<RevisionScan, std::string> scan(const GitCommit& commit, bool keep_languages, bool keep_files);
  // A commit of history(): where the root is absent it counts nothing.
  std::expected<RevisionScan, std::string> scan(const GitObjectId& commit, std::string_view rev, bool keep_languages,
                                                bool keep_files);
  // The same with the commit's totals alone: the result holds only the root
  // directory.
  std::expected<RevisionScan, std::string> scan_totals(const GitObjectId& commit, std::string_view rev);
  // The commit as --compare's base beside a walk of the disk that matched
  // it against the index whose trees are given (compare_base.h); the
  // commit's id beside it.
  std::expected<std::pair<std::unique_ptr<CompareBase>, std::string>, std::string> compare_base(const GitCommit& commit,
                                                                                                bool keep_languages,
                                                                                                IndexTrees trees);
  // from and its first parents, newest first, at most limit of them, down to
  // the oldest where the root exists: "{path} does not exist at {rev} or
  // before it" when it exists in none.
  std::expected<std::vector<GitHistoryEntry>, std::string> history(const GitCommit& from, std::size_t limit) const;

 private:
  RevisionSource(std::string root, GitLocation location, GitRepository repo, std::string below_top,
                 const RunPlan& plan);
  // The commit with that id; rev names it in messages.
  std::expected<GitCommit, std::string> resolve_id(const GitObjectId& commit, std::string_view rev) const;
  template <class Count>
  std::expected<RevisionScan, std::string> scan_with(const GitCommit& commit, bool absent_is_empty, Count&& count);

  std::string root_;
  GitLocation location_;
  GitRepository repo_;
  // The root relative to the top of the work tree; "" at the top.
  std::string below_top_;
  TreeCounter counter_;
};

}  // namespace dirtally
