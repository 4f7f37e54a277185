#pragma once
// Counting the trees of commits, read straight from git's objects: a tree
// is a directory, a blob of mode 100644 or 100755 a file. Symbolic links are
// links that are never followed, and a submodule is a directory that is not
// entered. The path rules are hidden names and --exclude; no ignore rules
// and no skip list apply to committed files, which are git's own file set.
// Each file goes through the per-file stage that the disk walk uses.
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
#include "git/object_store.h"
#include "git/repository.h"
#include "git/tree.h"
#include "lang.h"
#include "linguist_stats/attributes.h"
#include "model.h"
#include "plan.h"

namespace dirtally {

// What one tree holds once filtered and classified.
struct TreeSummary {
  DirTally tally;
  // When files are kept.
  std::vector<FileRecord> files;
  // When entries left out are kept.
  std::vector<LeftOut> left_out;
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

class TreeCounter {
 public:
  TreeCounter(const GitRepository& repo, const RunPlan& plan);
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

  bool keeps_left_out() const { return count_.keep_left_out; }

  // With Linguist's statistics rules: the commit whose trees are counted
  // next, by its top tree (its attribute files apply); rule paths start from
  // the top, at the root's place that name_commit gave.
  std::expected<void, std::string> use_commit(const GitObjectId& top_tree);
  bool reads_attributes() const { return count_.classify.stats_rules; }

  // Reads, on every core, the blobs below the tree root_id that counting it
  // will need and no memo holds yet, and remembers their records, so that
  // counting it reads none itself. Anything that fails here is left for the
  // count to meet and report.
  void prefetch(const GitObjectId& root_id);
  // Whether counting reads blobs at all.
  bool reads_blobs() const { return reads_contents(count_); }
  // The commit counted next, for messages: the revision as given, and the
  // root's path below the top of its tree.
  void name_commit(std::string_view rev, std::string_view below_top);

  // How many trees and blobs were read, for the benchmarks.
  std::size_t trees_read() const { return trees_read_; }
  std::size_t blobs_read() const { return blobs_read_; }

 private:
  struct Stages;
  struct BlobFacts;
  friend struct BlobContent;
  struct Prefetch;
  template <class Stage>
  void prefetch_with(const Stage& stage, const GitObjectId& root_id);
  void prefetch_sizes(std::span<const GitObjectId> ids);
  // The memo's summary of the tree id at rel, if it holds one.
  const TreeSummary* memoised_summary(const GitObjectId& id, std::string_view rel);
  // How memoised summaries are keyed: by id, or by id, path and attributes.
  const std::string& tree_key(const GitObjectId& id, std::string_view rel);
  std::expected<TreeSummary, std::string> read_tree(const GitObjectId& id, std::string_view rel);
  template <class Stage>
  std::expected<void, std::string> read_entries(const GitTree& tree, std::string_view rel, const Stage& stage,
                                                TreeSummary& summary);

  // The attribute files below a tree, by the tree's id: (directory below
  // it, blob id), for Linguist's statistics rules.
  using AttributeFiles = std::vector<std::pair<std::string, GitObjectId>>;
  std::expected<const AttributeFiles*, std::string> attribute_files(const GitObjectId& tree);
  // "{path} in {rev}" for an object met at rel/name.
  std::string place(std::string_view rel, std::string_view name) const;

  const GitRepository& repo_;
  const FilterOptions& rules_;
  const CountPlan& count_;
  std::unique_ptr<Stages> stages_;
  // By tree id; by id and path where --exclude patterns see the path.
  std::unordered_map<GitObjectId, std::unique_ptr<TreeSummary>> trees_;
  std::unordered_map<std::string, std::unique_ptr<TreeSummary>> trees_at_paths_;
  std::unordered_map<const TreeSummary*, std::unique_ptr<TreeTotals>> totals_;
  std::unordered_map<GitObjectId, std::unique_ptr<BlobFacts>> blobs_;
  std::string key_;
  std::unordered_map<GitObjectId, std::unique_ptr<AttributeFiles>> attribute_files_;
  // The commit's compiled attribute files and what tells them apart: the
  // files' places and blob ids.
  std::unique_ptr<linguist_stats::AttributeRules> attributes_;
  std::string attributes_key_;
  std::string rev_;
  std::string below_top_;
  std::size_t trees_read_ = 0;
  std::size_t blobs_read_ = 0;
  // git's object database read directly, for reads on every core; opened
  // at the first prefetch.
  std::unique_ptr<GitObjectStore> store_;
  // The trees the last prefetch looked up, until the count reads them.
  std::unordered_map<GitObjectId, GitTree> looked_up_;
  bool store_failed_ = false;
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
