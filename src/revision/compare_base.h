#pragma once
// The base commit of --compare, counted with the disk's help. Where the
// index's cache-tree shows that a directory of the index is the commit's
// tree there, and the walk of the disk found that directory holding just
// the index's entries (filter/index_match.h), the commit's counts below it
// are the disk's: the base's result says so there (ScanResult::same_as_now),
// and neither the subtree's trees nor its blobs are read. Everywhere else
// the commit is read as --rev reads it.
//
// In two steps, so that the first runs beside the walk: read_changed()
// reads the trees that the index does not hold, and sets the others aside;
// finish() takes those from the disk, or reads them where the disk does not
// match.
#include <expected>
#include <string>
#include <vector>

#include "count/tallies.h"
#include "git/index_trees.h"
#include "git/object_id.h"
#include "model.h"
#include "revision/tree_counter.h"

namespace dirtally {

class CompareBase {
 public:
  // root_id: the commit's tree at the root's place; below_top: the root's
  // path from the top of the work tree, where the index's paths start.
  CompareBase(TreeCounter& counter, const GitObjectId& root_id, std::string root_path, std::string below_top,
              IndexTrees trees, bool keep_languages);

  std::expected<void, std::string> read_changed();
  // disk: the walk's result, with its notes.
  std::expected<ScanResult, std::string> finish(const ScanResult& disk);

 private:
  struct Pending {
    DirIndex index;
    GitObjectId id;
    // Below the root.
    std::string rel;
  };

  // Whether the index holds the commit's tree at the pending directory.
  bool index_has(const Pending& pending) const;
  // Reads the pending tree and queues its subdirectories.
  std::expected<void, std::string> read(const Pending& pending);
  // The path from the top of the work tree of a directory below the root.
  std::string top_path(std::string_view rel) const;
  // The disk's directory at rel, if it recorded one.
  static std::optional<DirIndex> disk_dir(const ScanResult& disk, std::string_view rel);
  static DirTally disk_tally(const ScanResult& disk, DirIndex at);
  // The disk's directory from alone, recorded at the pending directory, its
  // subdirectories set aside with their trees from the index; false, with
  // nothing done, where the index lacks one of those trees.
  bool copy_own(const ScanResult& disk, DirIndex from, const Pending& pending);

  TreeCounter& counter_;
  std::string root_path_;
  std::string below_top_;
  IndexTrees trees_;
  bool keep_languages_;
  SharedTallies shared_;
  std::vector<Pending> queue_;
  // What the index holds, set aside until the disk's count is in.
  std::vector<Pending> set_aside_;
};

}  // namespace dirtally
