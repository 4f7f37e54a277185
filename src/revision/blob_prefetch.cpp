// Reading a commit's blobs on every core. libgit2 inflates one object
// database's objects one at a time, so the blobs that counting a tree will
// need are first listed (walking only the trees the memo does not hold),
// read through git's object database directly on the pool, and put through
// the per-file stage there; their records go into the blob memo, where the
// count then finds them.
#include "git/blob_batch.h"
#include "revision/tree_counter_parts.h"

namespace dirtally {

namespace {

// Below this many blobs the pool's start costs more than it saves.
constexpr std::size_t PARALLEL_FROM = 64;

// A blob read in the batch, as the per-file stage reads it.
struct FetchedContent {
  std::string_view data;
  std::uint64_t size;
  std::string_view rules_path;

  std::expected<ContentRead, std::string> read(const ContentNeeds& needs) const {
    return ContentRead{std::span<const char>(data.data(), std::min(data.size(), HEAD_SIZE)), size,
                       needs.lines ? lines_of(data) : 0};
  }
  std::expected<sloc::LineKinds, std::string> kinds(const sloc::Syntax* syntax, std::uint64_t) const {
    return sloc::count_line_kinds_in_parts(syntax, std::span<const char>(data.data(), data.size()));
  }
  std::string_view path(std::string_view) const { return rules_path; }
  static constexpr const std::optional<CountedFile>* recall(std::string_view) { return nullptr; }
  static constexpr void remember(std::string_view, const std::optional<CountedFile>&) {}
};

}  // namespace

// One file whose blob is to be read: where its record goes in the memo.
struct TreeCounter::Prefetch {
  GitObjectId id;
  std::string name;
  // The path from the top of the repository, when the rules see paths.
  std::string rules_path;
  // The memo's key for its record: its name, or its attributes and path.
  std::string key;
};

// A blob's size is the same under every name: with names alone deciding
// everything else, the memo keeps the size by blob id.
void TreeCounter::prefetch_sizes(std::span<const GitObjectId> ids) {
  std::vector<std::uint64_t> sizes(ids.size(), UINT64_MAX);
  read_git_blob_sizes(*store_, ids, [&](std::size_t index, std::expected<GitBlobContent, std::string>&& blob) {
    if (blob) sizes[index] = blob->size;
  });
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (sizes[i] == UINT64_MAX) continue;
    auto& facts = blobs_[ids[i]];
    if (!facts) facts = std::make_unique<BlobFacts>();
    facts->measured = true;
    facts->size = sizes[i];
  }
}

void TreeCounter::prefetch(const GitObjectId& root_id) {
  if (store_failed_) return;
  if (!store_) {
    auto opened = open_git_object_store(repo_.common_dir() + "/objects");
    if (!opened) {
      store_failed_ = true;
      return;
    }
    store_ = std::make_unique<GitObjectStore>(std::move(*opened));
  }
  if (stages_->stats_stage) return prefetch_with(*stages_->stats_stage, root_id);
  if (stages_->linguist_stage) return prefetch_with(*stages_->linguist_stage, root_id);
  prefetch_with(*stages_->extension_stage, root_id);
}

template <class Stage>
void TreeCounter::prefetch_with(const Stage& stage, const GitObjectId& root_id) {
  // Lines and line kinds need whole blobs; detection its head; bytes the
  // header alone, and then, where names decide the rest, only the blob ids.
  const MeasureSet measures = count_.measures;
  const std::size_t limit = measures.needs_content()                         ? SIZE_MAX
                            : count_.classify.detect == DetectMode::Linguist ? HEAD_SIZE
                                                                             : 0;
  const bool sizes_only = limit == 0 && !stages_->stats;
  // The files of the trees the memo does not hold, depth first.
  std::vector<Prefetch> wanted;
  std::vector<GitObjectId> sizes;
  std::vector<std::pair<GitObjectId, std::string>> pending{{root_id, ""}};
  looked_up_.clear();
  while (!pending.empty()) {
    auto [id, rel] = std::move(pending.back());
    pending.pop_back();
    if (memoised_summary(id, rel)) continue;
    auto tree = lookup_git_tree(repo_, id);
    if (!tree) continue;
    const PatternFilter::State state{rel};
    std::string rules_dir = below_top_;
    if (stages_->stats && !rules_dir.empty() && !rel.empty()) rules_dir += '/';
    if (stages_->stats) rules_dir += rel;
    for (std::size_t i = 0; i < tree->size(); ++i) {
      const GitTreeEntry entry = tree->entry(i);
      const bool is_dir = entry.mode == GIT_MODE_TREE;
      if (!is_dir && !is_file_mode(entry.mode)) continue;
      if (stages_->filter.verdict(stages_->scratch, state, entry.name, is_dir) != Reason::Kept) continue;
      if (is_dir) {
        std::string child;
        relative_path(child, rel, entry.name);
        pending.emplace_back(entry.id, std::move(child));
        continue;
      }
      BlobContent content{*this, entry.id, rel, entry.name, stages_->stats ? &rules_dir : nullptr};
      if (!stage.reads(entry.name, content)) continue;
      if (sizes_only) {
        if (auto known = blobs_.find(entry.id); known == blobs_.end() || !known->second->measured)
          sizes.push_back(entry.id);
        continue;
      }
      std::string key(content.key(entry.name));
      if (auto known = blobs_.find(entry.id); known != blobs_.end() && known->second->recall(key)) continue;
      std::string path = stages_->stats ? std::string(content.path(entry.name)) : std::string();
      wanted.push_back({entry.id, std::string(entry.name), std::move(path), std::move(key)});
    }
    looked_up_.emplace(id, std::move(*tree));
  }
  if (wanted.size() + sizes.size() < PARALLEL_FROM) return;

  if (sizes_only) return prefetch_sizes(sizes);
  std::vector<GitObjectId> ids;
  ids.reserve(wanted.size());
  for (const auto& file : wanted) ids.push_back(file.id);
  std::vector<std::optional<std::optional<CountedFile>>> records(wanted.size());
  const auto each = [&](std::size_t index, std::expected<GitBlobContent, std::string>&& blob) {
    if (!blob) return;
    FetchedContent content{blob->data, blob->size, wanted[index].rules_path};
    auto counted = stage.file(wanted[index].name, content);
    if (counted) records[index] = std::move(*counted);
  };
  if (limit == 0) {
    read_git_blob_sizes(*store_, ids, each);
  } else {
    read_git_blobs(*store_, ids, limit, each);
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (!records[i]) continue;
    auto& facts = blobs_[wanted[i].id];
    if (!facts) facts = std::make_unique<BlobFacts>();
    facts->named.emplace_back(std::move(wanted[i].key), std::move(*records[i]));
    ++blobs_read_;
    if (ScanProgress* progress = count_.progress) progress->files_read.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace dirtally
