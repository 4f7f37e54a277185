/*
 * Counts commits by turning git trees into memoised summaries, one directory level each, and
 * combining these. summarize() looks in the memo and falls back on read_tree(), which classifies
 * the entries with the one stage set up by the constructor; totals() and tree_scan_result() then
 * walk from summary to summary without recursion. name_commit() and, where stats rules are used,
 * use_commit() set the commit that messages and attribute rules refer to, so they come before that
 * commit's trees are read.
 */
#include "revision/tree_counter.h"

#include <algorithm>
#include <optional>

#include "count/file_stage.h"
#include "detect/extension_classifier.h"
#include "detect/linguist_classifier.h"
#include "detect/stats_classifier.h"
#include "git/blob.h"
#include "git/tree.h"
#include "read/file_reading.h"
#include "read/newline_count.h"
#include "revision/tree_counter_parts.h"
#include "walk/disk.h"

namespace dirtally {

TreeCounter::TreeCounter(const GitRepository& repo, const RunPlan& plan)
    : repo_(repo), rules_(plan.commit_rules), count_(plan.count), stages_(std::make_unique<Stages>(rules_)) {
  const ClassifyPlan& classify = count_.classify;
  // Stats rules take precedence over the detect mode. One branch runs, and read_tree() later picks
  // the stage by which of them is set. The classifier is created first because its stage is built
  // from it.
  if (classify.stats_rules) {
    stages_->stats.emplace(classify.selection, classify.github);
    stages_->stats_stage.emplace(*stages_->stats, count_.measures);
  } else if (classify.detect == DetectMode::Linguist) {
    stages_->linguist.emplace(classify.selection);
    stages_->linguist_stage.emplace(*stages_->linguist, count_.measures);
  } else {
    stages_->by_extension.emplace(classify.extensions);
    stages_->extension_stage.emplace(*stages_->by_extension, count_.measures);
  }
}

// Defined here, where Stages is a complete type, as its deletion through the unique_ptr requires.
TreeCounter::~TreeCounter() = default;

namespace {

// The memo's summary under key, made by read() the first time; nothing is
// kept when the read fails.
template <class Memo, class Key, class Read>
std::expected<const TreeSummary*, std::string> memoised(Memo& memo, const Key& key, Read&& read) {
  // The slot is taken before read() runs, so read() must not add to the same memo, which could
  // invalidate the iterator. read_tree() keeps to this: it lists subdirectories without
  // summarizing them.
  auto [slot, added] = memo.try_emplace(key);
  if (!added) return slot->second.get();
  auto summary = read();
  if (!summary) {
    // A slot left empty would be handed out as a null summary by the next call.
    memo.erase(slot);
    return std::unexpected(std::move(summary.error()));
  }
  // On the heap, so that the address stays the same while the memo grows; totals_ uses it as a
  // key.
  slot->second = std::make_unique<TreeSummary>(std::move(*summary));
  return slot->second.get();
}

}  // namespace

std::expected<const TreeSummary*, std::string> TreeCounter::summarize(const GitObjectId& id, std::string_view rel) {
  const auto read = [&] { return read_tree(id, rel); };
  // When no rule looks at paths, equal trees have equal summaries wherever they sit, so a
  // directory copied to a second place is read once. Otherwise the same id is read again for each
  // path.
  if (!stages_->filter.path_dependent() && !stages_->stats) return memoised(trees_, id, read);
  return memoised(trees_at_paths_, tree_key(id, rel), read);
}

// Rules that see paths or attributes make a tree's summary depend on them.
const std::string& TreeCounter::tree_key(const GitObjectId& id, std::string_view rel) {
  // The id has a fixed length and a path holds no NUL, so the parts cannot run into each other.
  // The buffer is reused: the reference returned is good only until the next call.
  key_.assign(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size());
  key_ += rel;
  if (stages_->stats) {
    key_ += '\0';
    key_ += attributes_key_;
  }
  return key_;
}

// Only looks, and gives null for a tree not yet summarized. The choice of memo and key must match
// summarize(), or trees already read would not be found.
const TreeSummary* TreeCounter::memoised_summary(const GitObjectId& id, std::string_view rel) {
  if (!stages_->filter.path_dependent() && !stages_->stats) {
    auto found = trees_.find(id);
    return found == trees_.end() ? nullptr : found->second.get();
  }
  auto found = trees_at_paths_.find(tree_key(id, rel));
  return found == trees_at_paths_.end() ? nullptr : found->second.get();
}

std::expected<TreeSummary, std::string> TreeCounter::read_tree(const GitObjectId& id, std::string_view rel) {
  // A placeholder, replaced in both branches below.
  std::expected<GitTree, GitObjectFailure> tree = std::unexpected(GitObjectFailure{});
  if (auto found = looked_up_.find(id); found != looked_up_.end()) {
    // A tree looked up earlier is used once: it is moved out and its entry erased, since the
    // summary takes its place.
    tree = std::move(found->second);
    looked_up_.erase(found);
  } else {
    tree = lookup_git_tree(repo_, id);
  }
  if (!tree) return std::unexpected(describe(tree.error(), place(rel, "")));
  ++trees_read_;
  TreeSummary summary;
  auto read = stages_->stats_stage      ? read_entries(*tree, rel, *stages_->stats_stage, summary)
              : stages_->linguist_stage ? read_entries(*tree, rel, *stages_->linguist_stage, summary)
                                        : read_entries(*tree, rel, *stages_->extension_stage, summary);
  if (!read) return std::unexpected(std::move(read.error()));
  // Trees answered from the memo do not get here, so progress shows what was read, not the size of
  // the result.
  if (ScanProgress* progress = count_.progress) {
    progress->directories.fetch_add(1, std::memory_order_relaxed);
    progress->entries.fetch_add(tree->size(), std::memory_order_relaxed);
    progress->files.fetch_add(summary.tally.own.files(), std::memory_order_relaxed);
  }
  // Git orders a tree's entries as if directories ended in '/'; the reports
  // order names by their bytes.
  std::ranges::sort(summary.subdirs, {}, &TreeSummary::Subdir::name);
  return summary;
}

template <class Stage>
std::expected<void, std::string> TreeCounter::read_entries(const GitTree& tree, std::string_view rel,
                                                           const Stage& stage, TreeSummary& summary) {
  const PatternFilter::State state{std::string(rel)};
  std::string rules_dir;
  // Attribute rules count paths from the top of the work tree, so the root's own place goes in
  // front: "src" and "a/b" give "src/a/b". If either is empty, the other stands alone without a
  // slash.
  if (stages_->stats) {
    rules_dir = below_top_;
    if (!rules_dir.empty() && !rel.empty()) rules_dir += '/';
    rules_dir += rel;
  }
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const GitTreeEntry entry = tree.entry(i);
    const auto left_out = [&](NotCounted why, bool is_dir) {
      if (count_.keep_left_out)
        summary.left_out.push_back(LeftOut{std::string(entry.name), why.reason, why.language, is_dir});
    };
    // A submodule is put to the filter as a directory, so the patterns that leave out directories
    // apply to it too.
    if (entry.mode == GIT_MODE_TREE || entry.mode == GIT_MODE_GITLINK) {
      const Reason reason = stages_->filter.verdict(stages_->scratch, state, entry.name, true);
      if (reason != Reason::Kept) {
        left_out({reason, NO_LANGUAGE}, true);
        continue;
      }
      // A submodule stays among the subdirectories but is marked as not entered, because its id
      // names a commit of another repository, not a tree of this one. It is also listed as left
      // out, with its reason.
      summary.subdirs.push_back({std::string(entry.name), entry.id, entry.mode == GIT_MODE_TREE});
      if (entry.mode == GIT_MODE_GITLINK) left_out({Reason::Submodule, NO_LANGUAGE}, true);
    } else if (is_file_mode(entry.mode)) {
      const Reason reason = stages_->filter.verdict(stages_->scratch, state, entry.name, false);
      if (reason != Reason::Kept) {
        left_out({reason, NO_LANGUAGE}, false);
        continue;
      }
      NotCounted why;
      if (!stage.reads_content()) {
        // Names alone decide: no blob, no record of the stage's.
        const auto classified = stage.by_name(entry.name, count_.keep_left_out ? &why : nullptr);
        if (!classified) {
          left_out(why, false);
          continue;
        }
        summary.tally.add_file(classified->language);
        if (count_.keep_files)
          summary.files.push_back(
              FileRecord{std::string(entry.name), classified->language, classified->strategy, Tally::one_file()});
        continue;
      }
      BlobContent content{*this, entry.id, rel, entry.name, stages_->stats ? &rules_dir : nullptr};
      auto counted = stage.file(entry.name, content, count_.keep_left_out ? &why : nullptr);
      // The outer failure is a read that went wrong and fails the whole tree; the inner empty
      // value is a file deliberately not counted, for the reason in why.
      if (!counted) return std::unexpected(std::move(counted.error()));
      if (!*counted) {
        left_out(why, false);
        continue;
      }
      summary.tally.add((*counted)->classified.language, (*counted)->tally);
      if (count_.keep_files)
        summary.files.push_back(FileRecord{std::string(entry.name), (*counted)->classified.language,
                                           (*counted)->classified.strategy, (*counted)->tally});
    } else if (entry.mode == GIT_MODE_SYMLINK) {
      // A link is noted but neither followed nor counted. Entries of modes not tested here are
      // passed over without a record.
      left_out({Reason::Link, NO_LANGUAGE}, false);
    }
  }
  return {};
}

// The memos are left alone, so commits go on sharing them. below_top enters rules_dir but not the
// memo's keys, so it has to stay the same for the counter's lifetime; RevisionSource passes one
// fixed value.
void TreeCounter::name_commit(std::string_view rev, std::string_view below_top) {
  rev_ = rev;
  below_top_ = below_top;
}

std::string TreeCounter::place(std::string_view rel, std::string_view name) const {
  std::string path = below_top_;
  for (const std::string_view part : {rel, name}) {
    // Skipping empty parts avoids stray slashes: "src", "" and "a.c" give "src/a.c".
    if (part.empty()) continue;
    if (!path.empty()) path += '/';
    path += part;
  }
  return tree_place(rev_, path);
}

// Paths are relative to the tree asked for, so a memoised list serves wherever that tree sits, and
// each level up adds its entry's name. A file in a/b is listed under "" for b, "b" for a and "a/b"
// for the top.
std::expected<const TreeCounter::AttributeFiles*, std::string> TreeCounter::attribute_files(
    const GitObjectId& tree_id) {
  if (auto found = attribute_files_.find(tree_id); found != attribute_files_.end()) return found->second.get();
  auto tree = lookup_git_tree(repo_, tree_id);
  if (!tree) return std::unexpected(describe(tree.error(), rev_));
  AttributeFiles files;
  for (std::size_t i = 0; i < tree->size(); ++i) {
    const GitTreeEntry entry = tree->entry(i);
    if (entry.mode == GIT_MODE_TREE) {
      auto below = attribute_files(entry.id);
      if (!below) return std::unexpected(std::move(below.error()));
      for (const auto& [dir, blob] : **below)
        files.emplace_back(dir.empty() ? std::string(entry.name) : std::string(entry.name) + "/" + dir, blob);
    } else if (is_file_mode(entry.mode) && entry.name == ".gitattributes") {
      files.emplace_back("", entry.id);
    }
  }
  // Taken only after the loop, whose recursive calls add to the same map; a failure above leaves
  // nothing behind.
  auto& slot = attribute_files_[tree_id];
  slot = std::make_unique<AttributeFiles>(std::move(files));
  return slot.get();
}

std::expected<void, std::string> TreeCounter::use_commit(const GitObjectId& top_tree) {
  if (!stages_->stats) return {};
  auto files = attribute_files(top_tree);
  if (!files) return std::unexpected(std::move(files.error()));
  std::string key;
  // Equal keys mean the same files with the same contents in the same directories, as the blob ids
  // stand for the contents.
  for (const auto& [dir, blob] : **files) key += dir + '\0' + to_hex(blob) + '\0';
  // A commit without attribute files has an empty key, just like a counter that has not loaded
  // any, so the key alone would not show that rules exist.
  if (attributes_ && key == attributes_key_) return {};
  // Keeps the contents in memory until the rules are compiled from the views.
  std::vector<GitBlob> blobs;
  std::vector<linguist_stats::AttributeFile> views;
  for (const auto& [dir, blob] : **files) {
    auto read = read_git_blob(repo_, blob);
    if (!read)
      return std::unexpected(
          describe(read.error(), tree_place(rev_, dir.empty() ? ".gitattributes" : dir + "/.gitattributes")));
    blobs.push_back(std::move(*read));
    views.push_back({dir, blobs.back().content()});
  }
  attributes_ = std::make_unique<linguist_stats::AttributeRules>(linguist_stats::compile_attribute_rules(views));
  attributes_key_ = std::move(key);
  // Follows the assignment directly, since that has freed the rules used before. The key has
  // changed even if null is passed here, so trees are summarized anew after any change to a
  // .gitattributes file.
  stages_->stats->use_attributes(linguist_stats::has_linguist_rules(*attributes_) ? attributes_.get() : nullptr);
  return {};
}

// Children before parents, with an explicit stack: trees may nest deeper
// than the call stack would allow.
std::expected<const TreeTotals*, std::string> TreeCounter::totals(const GitObjectId& id, std::string_view rel) {
  struct Frame {
    const TreeSummary* tree;
    std::string rel;
    std::size_t next = 0;
    // The summaries of the subdirectories entered so far.
    std::vector<const TreeSummary*> children{};
  };
  auto root = summarize(id, rel);
  if (!root) return std::unexpected(std::move(root.error()));
  std::vector<Frame> stack{{*root, std::string(rel)}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    // Covers trees totalled for an earlier commit as well as repeats within this one; their
    // subdirectories are not visited again.
    if (totals_.contains(top.tree)) {
      stack.pop_back();
    } else if (top.next < top.tree->subdirs.size()) {
      const auto& subdir = top.tree->subdirs[top.next++];
      if (!subdir.entered) continue;
      std::string child_rel;
      relative_path(child_rel, top.rel, subdir.name);
      auto child = summarize(subdir.id, child_rel);
      if (!child) return std::unexpected(std::move(child.error()));
      // Has to come before the push, which may move the frames and leave top dangling.
      top.children.push_back(*child);
      stack.push_back({*child, std::move(child_rel)});
    } else {
      auto made = std::make_unique<TreeTotals>();
      made->total = top.tree->tally.own;
      made->languages = top.tree->tally.languages;
      std::ranges::sort(made->languages, {}, &LanguageTally::language);
      for (const TreeSummary* child : top.children) {
        // Present for each child: its frame is popped only once its totals are stored.
        const TreeTotals& below = *totals_.at(child);
        made->total += below.total;
        add_languages(made->languages, below.languages);
        // A directory is counted by its parent, so the top one is left out. With files in a and
        // a/b, a has 1 and the root 1 + 1 = 2, whether or not the root has files itself.
        made->dirs_with_files += below.dirs_with_files + (child->tally.own.files() > 0 ? 1 : 0);
      }
      totals_[top.tree] = std::move(made);
      stack.pop_back();
    }
  }
  return totals_.at(*root).get();
}

std::expected<ScanResult, std::string> tree_totals_result(TreeCounter& counter, const GitObjectId& root_id,
                                                          const std::string& root_path) {
  auto totals = counter.totals(root_id, "");
  if (!totals) return std::unexpected(std::move(totals.error()));
  ScanResult result;
  result.root = root_path;
  // The only directory recorded, so it carries the total of the whole tree.
  result.dirs.push_back(DirData{walk::root_name(root_path), ROOT_DIR, false, {}, (*totals)->total});
  result.total = (*totals)->total;
  result.languages = (*totals)->languages;
  result.dirs_with_files = (*totals)->dirs_with_files;
  return result;
}

std::expected<ScanResult, std::string> tree_scan_result(TreeCounter& counter, const GitObjectId& root_id,
                                                        const std::string& root_path, bool keep_languages,
                                                        bool keep_files) {
  struct Pending {
    DirIndex index;
    GitObjectId id;
    std::string rel;
  };
  SharedTallies shared(walk::root_name(root_path));
  std::vector<Pending> queue{{ROOT_DIR, root_id, ""}};
  std::vector<std::string_view> names;
  for (std::size_t at = 0; at < queue.size(); ++at) {
    // Moved out rather than referred to, because the push_back below may reallocate the queue.
    Pending pending = std::move(queue[at]);
    auto summary = counter.summarize(pending.id, pending.rel);
    if (!summary) return std::unexpected(std::move(summary.error()));
    const TreeSummary& tree = **summary;
    // Nothing to record: the directory itself is already known, from its parent's record or as the
    // root.
    if (tree.tally.own.files() == 0 && tree.subdirs.empty() && tree.left_out.empty()) continue;
    names.clear();
    for (const auto& subdir : tree.subdirs) names.push_back(subdir.name);
    // Copied, because the summary stays in the memo for other commits and record() is given lists
    // it may change.
    std::vector<FileRecord> files = keep_files ? tree.files : std::vector<FileRecord>{};
    std::vector<LeftOut> left_out = counter.keeps_left_out() ? tree.left_out : std::vector<LeftOut>{};
    const DirIndex first = shared.record(pending.index, tree.tally, names, keep_languages,
                                         keep_files ? &files : nullptr, counter.keeps_left_out() ? &left_out : nullptr);
    for (std::size_t i = 0; i < tree.subdirs.size(); ++i) {
      if (!tree.subdirs[i].entered) continue;
      std::string rel;
      relative_path(rel, pending.rel, tree.subdirs[i].name);
      // The subdirectories are numbered in a row in the order of names, so with first at 5 the
      // third is 7. One that is not entered still takes its number, which is why i counts it.
      queue.push_back({first + static_cast<DirIndex>(i), tree.subdirs[i].id, std::move(rel)});
    }
  }
  return shared.collect(root_path, keep_languages, keep_files, counter.keeps_left_out());
}

}  // namespace dirtally
