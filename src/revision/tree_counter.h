#pragma once
// Counting the trees of commits, read straight from git's objects: a tree
// is a directory, a blob of mode 100644 or 100755 a file. Symbolic links are
// links that are never followed, and a submodule is a directory that is not
// entered. The filter (hidden names, the skip list, --exclude) and the
// classifier are the disk walk's; no ignore rules apply to committed files.
//
// Memoised by object id: a tree is summarised once per run wherever and
// whenever it appears, and a blob is read once. A tree's summary depends only
// on its id, except through --exclude, whose patterns see the path: with
// patterns the summary is kept per (id, path), so it is reused only where the
// same tree appears at the same path (in another commit). A blob's lines
// depend only on its id; its language on its id and its name.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "count/tallies.h"
#include "filter/entry_filter.h"
#include "git/object_failure.h"
#include "git/object_id.h"
#include "git/repository.h"
#include "lang.h"
#include "model.h"

namespace dirtally {

// What one tree holds once filtered and classified.
struct TreeSummary {
  DirTally tally;
  // When files are kept.
  std::vector<FileRecord> files;
  struct Subdir {
    std::string name;
    GitObjectId id;
    // False for a submodule, which is not entered.
    bool entered = true;
  };
  // In byte order of their names.
  std::vector<Subdir> subdirs;
};

// A whole subtree's counts.
struct TreeTotals {
  Tally total;
  // In id order.
  std::vector<LanguageTally> languages;
  // Directories below the tree that directly hold a counted file.
  std::uint64_t dirs_with_files = 0;
};

struct TreeCountOptions {
  FilterOptions filter{};
  ExtensionSelection extensions{};
  bool detect_linguist = false;
  Selection selection{};
  bool count_lines = false;
  bool keep_files = false;
};

class TreeCounter {
 public:
  TreeCounter(const GitRepository& repo, const TreeCountOptions& options);
  ~TreeCounter();
  TreeCounter(const TreeCounter&) = delete;
  TreeCounter& operator=(const TreeCounter&) = delete;

  // The summary of the tree id found at rel (relative to the counted root,
  // as --exclude sees it); valid as long as the counter.
  std::expected<const TreeSummary*, std::string> summarize(const GitObjectId& id, std::string_view rel);

  // The totals of the whole subtree below the tree id at rel, memoised like
  // the summaries: what a report of totals alone needs, without building
  // the directories.
  std::expected<const TreeTotals*, std::string> totals(const GitObjectId& id, std::string_view rel);

  // The commit counted next, for messages: the revision as given, and the
  // root's path below the top of its tree.
  void name_commit(std::string_view rev, std::string_view below_top);

  // How many trees and blobs were read, for the benchmarks.
  std::size_t trees_read() const { return trees_read_; }
  std::size_t blobs_read() const { return blobs_read_; }

 private:
  struct Classifiers;
  struct BlobFacts;
  std::expected<TreeSummary, std::string> read_tree(const GitObjectId& id, std::string_view rel);
  std::expected<bool, GitObjectFailure> add_file(TreeSummary& summary, std::string_view name, const GitObjectId& id);
  // "{path} in {rev}" for an object met at rel/name.
  std::string place(std::string_view rel, std::string_view name) const;

  const GitRepository& repo_;
  const TreeCountOptions& options_;
  std::unique_ptr<Classifiers> classifiers_;
  // By tree id; by id and path where --exclude patterns see the path.
  std::unordered_map<GitObjectId, std::unique_ptr<TreeSummary>> trees_;
  std::unordered_map<std::string, std::unique_ptr<TreeSummary>> trees_at_paths_;
  std::unordered_map<const TreeSummary*, std::unique_ptr<TreeTotals>> totals_;
  std::unordered_map<GitObjectId, std::unique_ptr<BlobFacts>> blobs_;
  std::string key_;
  std::string rev_;
  std::string below_top_;
  std::size_t trees_read_ = 0;
  std::size_t blobs_read_ = 0;
};

// The scan result of the tree root_id with only its root directory, which
// holds the whole tree's totals: for reports that show nothing below.
std::expected<ScanResult, std::string> tree_totals_result(TreeCounter& counter, const GitObjectId& root_id,
                                                          const std::string& root_path);

// The scan result of the tree root_id as the reports read it: every
// directory below it, parents before children, as the disk walk lays it out.
std::expected<ScanResult, std::string> tree_scan_result(TreeCounter& counter, const GitObjectId& root_id,
                                                        const std::string& root_path, bool keep_languages,
                                                        bool keep_files);

}  // namespace dirtally
