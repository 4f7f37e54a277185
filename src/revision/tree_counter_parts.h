#pragma once
// The parts of the tree counter that its tree reading (tree_counter.cpp) and
// its parallel blob reading (blob_prefetch.cpp) share: the per-file stages,
// the memo of blobs, and a blob as the per-file stage reads it.
#include <algorithm>
#include <optional>

#include "count/file_stage.h"
#include "detect/extension_classifier.h"
#include "detect/linguist_classifier.h"
#include "detect/stats_classifier.h"
#include "git/blob.h"
#include "git/object_failure.h"
#include "git/tree.h"
#include "read/file_reading.h"
#include "read/newline_count.h"
#include "revision/tree_counter.h"
#include "sloc/parts.h"

namespace dirtally {

struct TreeCounter::Stages {
  explicit Stages(const FilterOptions& rules) : filter(rules) {}
  PatternFilter filter;
  PatternFilter::Scratch scratch{};
  std::optional<ExtensionClassifier> by_extension{};
  std::optional<FileStage<ExtensionClassifier>> extension_stage{};
  std::optional<LinguistClassifier> linguist{};
  std::optional<FileStage<LinguistClassifier>> linguist_stage{};
  std::optional<StatsClassifier> stats{};
  std::optional<FileStage<StatsClassifier>> stats_stage{};
};

// What is known of a blob: its measures, and its record under each name it
// was met with.
struct TreeCounter::BlobFacts {
  bool measured = false;
  std::uint64_t lines = 0;
  std::uint64_t size = 0;
  std::vector<std::pair<std::string, std::optional<CountedFile>>> named;

  const std::optional<CountedFile>* recall(std::string_view name) const {
    for (const auto& [known, counted] : named)
      if (known == name) return &counted;
    return nullptr;
  }
};

namespace tree_counting {

inline std::uint64_t lines_of(std::string_view content) {
  if (content.empty()) return 0;
  return count_newlines(content.data(), content.size()) + (content.back() != '\n' ? 1 : 0);
}

inline bool is_file_mode(std::uint32_t mode) { return mode == GIT_MODE_FILE || mode == GIT_MODE_EXECUTABLE; }

}  // namespace tree_counting

using tree_counting::is_file_mode;
using tree_counting::lines_of;

// A blob as the per-file stage reads it, remembered by its id: a blob is
// read once however many trees hold it, and its record once per name.
struct BlobContent {
  TreeCounter& counter;
  const GitObjectId& id;
  // Where the blob was met, for messages: the tree's path and the name.
  std::string_view rel;
  std::string_view entry_name;
  // The tree's path from the top of the repository, and the attributes in
  // force, when the rules see paths: then a blob's record is remembered by
  // path, not by name.
  const std::string* rules_dir = nullptr;
  std::unique_ptr<TreeCounter::BlobFacts>* facts = nullptr;
  // Holds the bytes the head points into until the stage is done.
  std::optional<GitBlob> blob{};

  TreeCounter::BlobFacts& known() {
    if (!facts) facts = &counter.blobs_[id];
    if (!*facts) *facts = std::make_unique<TreeCounter::BlobFacts>();
    return **facts;
  }

  std::expected<ContentRead, std::string> read(const ContentNeeds& needs) {
    TreeCounter::BlobFacts& blob_facts = known();
    if (!needs.head && blob_facts.measured) return ContentRead{{}, blob_facts.size, blob_facts.lines};
    if (!needs.head && !needs.lines) {
      auto size = read_git_blob_size(counter.repo_, id);
      if (!size) return std::unexpected(std::move(size.error()));
      return ContentRead{{}, *size, 0};
    }
    // The head is all detection reads; lines need the whole.
    auto read = read_git_blob(counter.repo_, id, needs.lines ? SIZE_MAX : HEAD_SIZE);
    if (!read) return std::unexpected(failed(read.error()));
    ++counter.blobs_read_;
    if (ScanProgress* progress = counter.count_.progress) progress->files_read.fetch_add(1, std::memory_order_relaxed);
    blob = std::move(*read);
    const std::string_view content = blob->content();
    if (!blob_facts.measured) {
      blob_facts.measured = true;
      blob_facts.lines = needs.lines ? lines_of(content) : 0;
      blob_facts.size = blob->size();
    }
    const std::span<const char> head(content.data(), std::min(content.size(), HEAD_SIZE));
    return ContentRead{head, blob_facts.size, blob_facts.lines};
  }

  // The blob is read whole for its lines, so it is still held here.
  std::expected<sloc::LineKinds, std::string> kinds(const sloc::Syntax* syntax, std::uint64_t) {
    if (!blob || blob->content().size() < blob->size()) {
      auto read = read_git_blob(counter.repo_, id);
      if (!read) return std::unexpected(failed(read.error()));
      blob = std::move(*read);
    }
    const std::string_view content = blob->content();
    return sloc::count_line_kinds_in_parts(syntax, std::span<const char>(content.data(), content.size()));
  }

  std::string_view path(std::string_view name) {
    joined_.assign(*rules_dir);
    if (!joined_.empty()) joined_ += '/';
    joined_ += name;
    return joined_;
  }
  const std::optional<CountedFile>* recall(std::string_view name) { return known().recall(key(name)); }
  void remember(std::string_view name, const std::optional<CountedFile>& counted) {
    known().named.emplace_back(std::string(key(name)), counted);
  }

  std::string failed(const GitObjectFailure& failure) const {
    return describe(failure, counter.place(rel, entry_name));
  }

  std::string_view key(std::string_view name) {
    if (!rules_dir) return name;
    key_ = counter.attributes_key_;
    key_ += path(name);
    return key_;
  }
  std::string joined_{};
  std::string key_{};
};

}  // namespace dirtally
