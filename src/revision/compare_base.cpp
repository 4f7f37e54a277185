/*
 * Builds the scan of a commit's tree, taking counts from the disk's scan where the index holds the
 * same trees and the disk matched the index. read_changed comes first: it walks down from the
 * root, reads the trees that differ from the index's and sets aside, unread, those with equal ids.
 * finish then settles these against the disk's scan: a subtree that matched throughout is only
 * marked and its totals added at the end, a directory that matched in its own listing alone is
 * copied, and anything else is read through the counter. Both work on the same queue, set-aside
 * list and recorder, so finish needs a read_changed that succeeded.
 */
#include "revision/compare_base.h"

#include <algorithm>

#include "walk/disk.h"

namespace dirtally {

// The parameter root_path is moved from by the time shared_ is made, so the name comes from the
// member, which must be declared before shared_.
CompareBase::CompareBase(TreeCounter& counter, const GitObjectId& root_id, std::string root_path, std::string below_top,
                         IndexTrees trees, bool keep_languages)
    : counter_(counter),
      root_path_(std::move(root_path)),
      below_top_(std::move(below_top)),
      trees_(std::move(trees)),
      keep_languages_(keep_languages),
      shared_(walk::root_name(root_path_)),
      queue_{{ROOT_DIR, root_id, ""}} {}

// A git tree's id is a hash over everything below it, so equal ids mean equal subtrees without
// reading either.
bool CompareBase::index_has(const Pending& pending) const {
  const IndexTree* tree = trees_.find(top_path(pending.rel));
  return tree != nullptr && tree->id == pending.id;
}

std::expected<void, std::string> CompareBase::read(const Pending& pending) {
  auto summary = counter_.summarize(pending.id, pending.rel);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const TreeSummary& tree = **summary;
  // Nothing to record: the directory keeps the place its parent's record gave it, with zero
  // counts.
  if (tree.tally.own.files() == 0 && tree.subdirs.empty()) return {};
  std::vector<std::string_view> names;
  for (const auto& subdir : tree.subdirs) names.push_back(subdir.name);
  const DirIndex first = shared_.record(pending.index, tree.tally, names, keep_languages_, nullptr);
  for (std::size_t i = 0; i < tree.subdirs.size(); ++i) {
    // A subdirectory not entered still takes up an index, which is why i counts it though it is
    // not queued.
    if (!tree.subdirs[i].entered) continue;
    std::string rel;
    relative_path(rel, pending.rel, tree.subdirs[i].name);
    queue_.push_back({first + static_cast<DirIndex>(i), tree.subdirs[i].id, std::move(rel)});
  }
  return {};
}

std::expected<void, std::string> CompareBase::read_changed() {
  while (!queue_.empty()) {
    Pending pending = std::move(queue_.back());
    queue_.pop_back();
    if (index_has(pending)) {
      set_aside_.push_back(std::move(pending));
      continue;
    }
    if (auto done = read(pending); !done) return done;
  }
  return {};
}

// Follows rel one name at a time: "src/util" looks up "src", then "util", and an empty rel is the
// root itself. The binary search needs each child list in byte order of the names.
std::optional<DirIndex> CompareBase::disk_dir(const ScanResult& disk, std::string_view rel) {
  DirIndex at = ROOT_DIR;
  while (!rel.empty()) {
    const std::size_t slash = rel.find('/');
    const std::string_view name = rel.substr(0, slash);
    rel.remove_prefix(slash == std::string_view::npos ? rel.size() : slash + 1);
    const auto& children = disk.dirs[at].children;
    auto found = std::ranges::lower_bound(children, name, {},
                                          [&](DirIndex child) { return std::string_view(disk.dirs[child].name); });
    if (found == children.end() || disk.dirs[*found].name != name) return std::nullopt;
    at = *found;
  }
  return at;
}

// The index's trees are keyed from the top of the repository: "lib" and "src" give "lib/src", and
// no slash is added when either is empty.
std::string CompareBase::top_path(std::string_view rel) const {
  std::string path = below_top_;
  if (!path.empty() && !rel.empty()) path += '/';
  path += rel;
  return path;
}

// Every child's tree is found before anything is recorded, so on false the caller can still read
// the directory without counting it twice.
bool CompareBase::copy_own(const ScanResult& disk, DirIndex from, const Pending& pending) {
  const DirData& dir = disk.dirs[from];
  std::vector<Pending> below;
  for (DirIndex child : dir.children) {
    std::string rel;
    relative_path(rel, pending.rel, disk.dirs[child].name);
    const IndexTree* tree = trees_.find(top_path(rel));
    if (tree == nullptr) return false;
    // The 0 stands in until record has given the children their indices.
    below.push_back({0, tree->id, std::move(rel)});
  }
  std::vector<std::string_view> names;
  for (DirIndex child : dir.children) names.push_back(disk.dirs[child].name);
  const DirIndex first = shared_.record(pending.index, disk_tally(disk, from), names, keep_languages_, nullptr);
  for (std::size_t i = 0; i < below.size(); ++i) {
    below[i].index = first + static_cast<DirIndex>(i);
    set_aside_.push_back(std::move(below[i]));
  }
  return true;
}

DirTally CompareBase::disk_tally(const ScanResult& disk, DirIndex at) {
  return DirTally{disk.dirs[at].own,
                  disk.dir_languages.empty() ? std::vector<LanguageTally>{} : disk.dir_languages[at]};
}

namespace {

// What the disk counted outside the subtrees the base takes from it: the
// directories reached from the root without entering one of those.
struct Outside {
  Tally total;
  std::vector<LanguageTally> languages;
  std::uint64_t dirs_with_files = 0;
};

Outside outside_of(const ScanResult& disk, const std::vector<bool>& taken) {
  Outside outside;
  std::vector<DirIndex> queue{ROOT_DIR};
  while (!queue.empty()) {
    const DirIndex at = queue.back();
    queue.pop_back();
    // Stopping here leaves out the whole subtree, as its children are never queued.
    if (taken[at]) continue;
    const DirData& dir = disk.dirs[at];
    outside.total += dir.own;
    if (at != ROOT_DIR && dir.own.files() > 0) ++outside.dirs_with_files;
    if (!disk.dir_languages.empty()) add_languages(outside.languages, disk.dir_languages[at]);
    queue.insert(queue.end(), dir.children.begin(), dir.children.end());
  }
  return outside;
}

// Adds to result what the disk counted inside the subtrees taken: all of
// it, less what lies outside them.
void add_taken(ScanResult& result, const ScanResult& disk, const Outside& outside) {
  // With 32 files read from git, 100 on disk and 30 of those outside, the total is 32 + 100 - 30 =
  // 102.
  result.total += disk.total;
  result.total -= outside.total;
  result.dirs_with_files += disk.dirs_with_files - outside.dirs_with_files;
  std::vector<LanguageTally> inside;
  for (LanguageTally counted : disk.languages) {
    // Needs outside.languages in language order.
    auto out = std::ranges::lower_bound(outside.languages, counted.language, {}, &LanguageTally::language);
    if (out != outside.languages.end() && out->language == counted.language) counted.tally -= out->tally;
    if (counted.tally.files() > 0) inside.push_back(counted);
  }
  add_languages(result.languages, inside);
}

}  // namespace

std::expected<ScanResult, std::string> CompareBase::finish(const ScanResult& disk) {
  // Where every directory of a subtree matched; a child's index is always
  // past its parent's.
  std::vector<bool> matching(disk.dirs.size());
  for (std::size_t i = 0; i < disk.dirs.size(); ++i) matching[i] = disk.dirs[i].matches_index;
  // Going backwards, one mismatch reaches all its ancestors in a single pass; the root, having no
  // parent, is not visited.
  for (std::size_t i = disk.dirs.size(); i-- > 1;)
    if (!matching[i]) matching[disk.dirs[i].parent] = false;
  // Where nothing matched, each tree set aside is read whole on every core.
  const bool prefetch = counter_.reads_blobs() && std::ranges::find(matching, true) == matching.end();
  // The disk's subtrees taken whole, and where they stand in the base.
  std::vector<bool> taken(disk.dirs.size());
  std::vector<DirIndex> same;
  while (!set_aside_.empty()) {
    Pending pending = std::move(set_aside_.back());
    set_aside_.pop_back();
    if (index_has(pending)) {
      const std::optional<DirIndex> from = disk_dir(disk, pending.rel);
      if (from && matching[*from]) {
        // taken goes by the disk's indices, same by the base's; the two numberings differ.
        taken[*from] = true;
        same.push_back(pending.index);
        continue;
      }
      // Its own listing matched, what differs is further down.
      if (from && disk.dirs[*from].matches_index && copy_own(disk, *from, pending)) continue;
    }
    // Read here; below it the index may still hold the commit's trees.
    if (prefetch) counter_.prefetch(pending.id);
    if (auto done = read(pending); !done) return std::unexpected(std::move(done.error()));
    // read queues the subdirectories; moving them here puts each through the index check above
    // before it is read.
    for (Pending& below : queue_) set_aside_.push_back(std::move(below));
    queue_.clear();
  }
  ScanResult result = shared_.collect(root_path_, keep_languages_, false);
  if (same.empty()) return result;
  // Sized only when something was taken; otherwise it stays empty, which compare_scans reads as
  // false throughout.
  result.same_as_now.resize(result.dirs.size());
  for (DirIndex at : same) result.same_as_now[at] = true;
  add_taken(result, disk, outside_of(disk, taken));
  return result;
}

}  // namespace dirtally
