#pragma once
// Tallies as the walk builds them: per directory in per-thread space, then
// recorded once per directory in the shared arena.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace dirtally {

// One directory's counted files, by language; few languages share a directory.
struct DirTally {
  Tally own;
  std::vector<LanguageTally> languages;
  // The directory holds exactly the index's entries (DirData::matches_index).
  bool matches_index = false;

  void clear() {
    own = {};
    languages.clear();
    matches_index = false;
  }
  // One file counted by its name alone: its count, nothing else.
  [[gnu::always_inline]] void add_file(LanguageId language) {
    ++own[Measure::Files];
    if (language == NO_LANGUAGE) return;
    auto found = std::ranges::find(languages, language, &LanguageTally::language);
    if (found == languages.end()) found = languages.insert(languages.end(), LanguageTally{language, {}});
    ++found->tally[Measure::Files];
  }
  [[gnu::always_inline]] void add(LanguageId language, const Tally& tally) {
    own += tally;
    if (language == NO_LANGUAGE) return;
    auto found = std::ranges::find(languages, language, &LanguageTally::language);
    if (found == languages.end()) found = languages.insert(languages.end(), LanguageTally{language, {}});
    found->tally += tally;
  }
};

// Adds each language's tally of from to into, which is in id order and
// stays so.
void add_languages(std::vector<LanguageTally>& into, const std::vector<LanguageTally>& from);

// The arena and the totals, shared by the walk's threads.
class SharedTallies {
 public:
  explicit SharedTallies(std::string root_name);

  // Adds a directory's tally and its subdirectories, in name order, under the
  // one lock; returns the index of the first subdirectory.
  DirIndex record(DirIndex dir, const DirTally& tally, const std::vector<std::string_view>& subdirs,
                  bool keep_languages, std::vector<FileRecord>* files, std::vector<LeftOut>* left_out = nullptr);

  // Sets room aside for many directories' records, before the walk's threads
  // share the store. Grown as it fills, the store would move every record
  // under the lock, and its new memory would be touched page by page there,
  // while the other threads wait; room set aside is touched only as far as
  // the tree reaches, on the huge pages of the heap.
  void expect_large_tree(bool keep_languages);

  // The walk's records, as the reports read them.
  ScanResult collect(const std::string& root, bool keep_languages, bool keep_files, bool keep_left_out = false);

 private:
  std::uint32_t slot(LanguageId language);

  std::mutex mutex_;
  std::vector<DirData> dirs_;
  // The totals of each language met, in the order met, and where each
  // language's stands (UINT32_MAX before it is met); sorted at the end.
  std::vector<LanguageTally> languages_;
  std::vector<std::uint32_t> slot_of_;
  Tally total_;
  std::vector<std::vector<LanguageTally>> dir_languages_;
  std::vector<std::vector<FileRecord>> dir_files_;
  std::vector<std::vector<LeftOut>> dir_left_out_;
};

}  // namespace dirtally
