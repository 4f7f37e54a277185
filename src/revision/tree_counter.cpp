#include "revision/tree_counter.h"

#include <algorithm>
#include <optional>

#include "detect/extension_classifier.h"
#include "detect/linguist_classifier.h"
#include "git/blob.h"
#include "git/tree.h"
#include "read/file_reading.h"
#include "read/newline_count.h"
#include "walk/disk.h"

namespace dirtally {

struct TreeCounter::Classifiers {
  explicit Classifiers(const FilterOptions& options) : filter(options) {}
  PatternFilter filter;
  PatternFilter::Scratch scratch{};
  std::optional<ExtensionClassifier> by_extension{};
  std::optional<LinguistClassifier> linguist{};
};

// What is known of a blob: its lines, and its language under each name it
// was met with.
struct TreeCounter::BlobFacts {
  std::uint64_t lines = 0;
  std::vector<std::pair<std::string, std::optional<Classified>>> named;

  const std::optional<Classified>* language_of(std::string_view name) const {
    for (const auto& [known, classified] : named)
      if (known == name) return &classified;
    return nullptr;
  }
};

namespace {

std::uint64_t lines_of(std::string_view content) {
  if (content.empty()) return 0;
  return count_newlines(content.data(), content.size()) + (content.back() != '\n' ? 1 : 0);
}

bool is_file_mode(std::uint32_t mode) { return mode == GIT_MODE_FILE || mode == GIT_MODE_EXECUTABLE; }

}  // namespace

TreeCounter::TreeCounter(const GitRepository& repo, const TreeCountOptions& options)
    : repo_(repo), options_(options), classifiers_(std::make_unique<Classifiers>(options.filter)) {
  if (options.detect_linguist) {
    classifiers_->linguist.emplace(options.selection);
  } else {
    classifiers_->by_extension.emplace(options.extensions);
  }
}

TreeCounter::~TreeCounter() = default;

namespace {

// The memo's summary under key, made by read() the first time; nothing is
// kept when the read fails.
template <class Memo, class Key, class Read>
std::expected<const TreeSummary*, std::string> memoised(Memo& memo, const Key& key, Read&& read) {
  auto [slot, added] = memo.try_emplace(key);
  if (!added) return slot->second.get();
  auto summary = read();
  if (!summary) {
    memo.erase(slot);
    return std::unexpected(std::move(summary.error()));
  }
  slot->second = std::make_unique<TreeSummary>(std::move(*summary));
  return slot->second.get();
}

}  // namespace

std::expected<const TreeSummary*, std::string> TreeCounter::summarize(const GitObjectId& id, std::string_view rel) {
  const auto read = [&] { return read_tree(id, rel); };
  if (!PathPatterns(options_.filter).any()) return memoised(trees_, id, read);
  key_.assign(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size());
  key_ += rel;
  return memoised(trees_at_paths_, key_, read);
}

std::expected<TreeSummary, std::string> TreeCounter::read_tree(const GitObjectId& id, std::string_view rel) {
  auto tree = lookup_git_tree(repo_, id);
  if (!tree) return std::unexpected(describe(tree.error(), place(rel, "")));
  ++trees_read_;
  TreeSummary summary;
  const PatternFilter::State state{std::string(rel)};
  for (std::size_t i = 0; i < tree->size(); ++i) {
    const GitTreeEntry entry = tree->entry(i);
    if (entry.mode == GIT_MODE_TREE || entry.mode == GIT_MODE_GITLINK) {
      if (classifiers_->filter.keep(classifiers_->scratch, state, entry.name, true))
        summary.subdirs.push_back({std::string(entry.name), entry.id, entry.mode == GIT_MODE_TREE});
    } else if (is_file_mode(entry.mode)) {
      if (!classifiers_->filter.keep(classifiers_->scratch, state, entry.name, false)) continue;
      auto added = add_file(summary, entry.name, entry.id);
      if (!added) return std::unexpected(describe(added.error(), place(rel, entry.name)));
    }
  }
  // Git orders a tree's entries as if directories ended in '/'; the reports
  // order names by their bytes.
  std::ranges::sort(summary.subdirs, {}, &TreeSummary::Subdir::name);
  return summary;
}

std::expected<bool, GitObjectFailure> TreeCounter::add_file(TreeSummary& summary, std::string_view name,
                                                            const GitObjectId& id) {
  std::optional<Classified> classified;
  std::uint64_t lines = 0;
  if (classifiers_->by_extension) {
    classified = classifiers_->by_extension->classify(name);
    if (!classified) return false;
    if (options_.count_lines) {
      auto& facts = blobs_[id];
      if (!facts) {
        auto blob = read_git_blob(repo_, id);
        if (!blob) return std::unexpected(std::move(blob.error()));
        ++blobs_read_;
        facts = std::make_unique<BlobFacts>(BlobFacts{lines_of(blob->content()), {}});
      }
      lines = facts->lines;
    }
  } else {
    if (!classifiers_->linguist->may_count(name)) return false;
    auto& facts = blobs_[id];
    if (auto known = facts ? facts->language_of(name) : nullptr) {
      classified = *known;
    } else {
      // The head is all detection reads; lines need the whole.
      auto blob = read_git_blob(repo_, id, options_.count_lines ? SIZE_MAX : HEAD_SIZE);
      if (!blob) return std::unexpected(std::move(blob.error()));
      ++blobs_read_;
      const std::string_view content = blob->content();
      const std::string_view head = content.substr(0, HEAD_SIZE);
      classified = classifiers_->linguist->classify(name, head, blob->size());
      if (!facts) facts = std::make_unique<BlobFacts>(BlobFacts{options_.count_lines ? lines_of(content) : 0, {}});
      facts->named.emplace_back(std::string(name), classified);
    }
    if (!classified) return false;
    lines = facts->lines;
  }
  summary.tally.add(classified->language, Tally{1, lines});
  if (options_.keep_files)
    summary.files.push_back(FileRecord{std::string(name), classified->language, classified->strategy, lines});
  return true;
}

void TreeCounter::name_commit(std::string_view rev, std::string_view below_top) {
  rev_ = rev;
  below_top_ = below_top;
}

std::string TreeCounter::place(std::string_view rel, std::string_view name) const {
  std::string path = below_top_;
  for (const std::string_view part : {rel, name}) {
    if (part.empty()) continue;
    if (!path.empty()) path += '/';
    path += part;
  }
  return tree_place(rev_, path);
}

namespace {

void add_languages(std::vector<LanguageTally>& into, const std::vector<LanguageTally>& from) {
  for (const auto& counted : from) {
    auto it = std::ranges::lower_bound(into, counted.language, {}, &LanguageTally::language);
    if (it == into.end() || it->language != counted.language) it = into.insert(it, LanguageTally{counted.language, {}});
    it->tally += counted.tally;
  }
}

}  // namespace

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
    if (totals_.contains(top.tree)) {
      stack.pop_back();
    } else if (top.next < top.tree->subdirs.size()) {
      const auto& subdir = top.tree->subdirs[top.next++];
      if (!subdir.entered) continue;
      std::string child_rel;
      relative_path(child_rel, top.rel, subdir.name);
      auto child = summarize(subdir.id, child_rel);
      if (!child) return std::unexpected(std::move(child.error()));
      top.children.push_back(*child);
      stack.push_back({*child, std::move(child_rel)});
    } else {
      auto made = std::make_unique<TreeTotals>();
      made->total = top.tree->tally.own;
      made->languages = top.tree->tally.languages;
      std::ranges::sort(made->languages, {}, &LanguageTally::language);
      for (const TreeSummary* child : top.children) {
        const TreeTotals& below = *totals_.at(child);
        made->total += below.total;
        add_languages(made->languages, below.languages);
        made->dirs_with_files += below.dirs_with_files + (child->tally.own.files > 0 ? 1 : 0);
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
  result.dirs.push_back(DirData{walk::root_name(root_path), ROOT_DIR, {}, (*totals)->total});
  result.total = (*totals)->total;
  result.languages.assign(language_count(), Tally{});
  for (const auto& counted : (*totals)->languages) result.languages[counted.language] = counted.tally;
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
    Pending pending = std::move(queue[at]);
    auto summary = counter.summarize(pending.id, pending.rel);
    if (!summary) return std::unexpected(std::move(summary.error()));
    const TreeSummary& tree = **summary;
    if (tree.tally.own.files == 0 && tree.subdirs.empty()) continue;
    names.clear();
    for (const auto& subdir : tree.subdirs) names.push_back(subdir.name);
    std::vector<FileRecord> files = keep_files ? tree.files : std::vector<FileRecord>{};
    const DirIndex first =
        shared.record(pending.index, tree.tally, names, keep_languages, keep_files ? &files : nullptr);
    for (std::size_t i = 0; i < tree.subdirs.size(); ++i) {
      if (!tree.subdirs[i].entered) continue;
      std::string rel;
      relative_path(rel, pending.rel, tree.subdirs[i].name);
      queue.push_back({first + static_cast<DirIndex>(i), tree.subdirs[i].id, std::move(rel)});
    }
  }
  return shared.collect(root_path, keep_languages, keep_files);
}

}  // namespace dirtally
