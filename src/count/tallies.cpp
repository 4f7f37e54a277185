/*
 * Gathers per-directory counts into one flat array of directory records plus running totals, then
 * hands them over as a ScanResult. Recording a directory also creates the records of its
 * subdirectories, so a parent must be recorded before its children, and children always stand
 * after it. Recording runs under the mutex; reserving room and collecting take no lock, so they
 * belong before and after the threads' work. Collecting moves the store out and ends its use.
 */
#include "count/tallies.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "lang.h"

namespace dirtally {

// Binary search needs into sorted by id, while from may come in any order. A missing language is
// inserted with a zero tally at the spot found, which keeps the order.
void add_languages(std::vector<LanguageTally>& into, const std::vector<LanguageTally>& from) {
  for (const auto& counted : from) {
    auto it = std::ranges::lower_bound(into, counted.language, {}, &LanguageTally::language);
    if (it == into.end() || it->language != counted.language) it = into.insert(it, LanguageTally{counted.language, {}});
    it->tally += counted.tally;
  }
}

// The root takes the first record and names itself as parent, so a climb through parents has to
// stop at ROOT_DIR.
SharedTallies::SharedTallies(std::string root_name) {
  dirs_.push_back(DirData{std::move(root_name), ROOT_DIR, false, {}, {}});
}

DirIndex SharedTallies::record(DirIndex dir, const DirTally& tally, const std::vector<std::string_view>& subdirs,
                               bool keep_languages, std::vector<FileRecord>* files, std::vector<LeftOut>* left_out) {
  // The subdirectories' records need no lock to be made, only to be placed.
  static thread_local std::vector<DirData> made;
  made.clear();
  for (std::string_view name : subdirs) made.push_back(DirData{std::string(name), dir, false, {}, {}});
  std::vector<DirIndex> children(subdirs.size());
  // Copied before the lock is taken, so the others wait on no allocation.
  std::vector<LanguageTally> languages;
  if (keep_languages) languages = tally.languages;
  std::lock_guard lock(mutex_);
  // Read before the insert below, so it is the index the first new record will get: with 5 records
  // and 3 subdirectories, the children are 5, 6 and 7, and 5 is returned.
  const auto first_child = static_cast<DirIndex>(dirs_.size());
  dirs_[dir].own += tally.own;
  dirs_[dir].matches_index = tally.matches_index;
  total_ += tally.own;
  // Files without a language are in total_ but in no language's tally, so the languages may add up
  // to less.
  for (const auto& counted : tally.languages) languages_[slot(counted.language)].tally += counted.tally;
  for (std::size_t i = 0; i < children.size(); ++i) children[i] = first_child + static_cast<DirIndex>(i);
  dirs_[dir].children = std::move(children);
  dirs_.insert(dirs_.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
  if (keep_languages) {
    // Sized after the insert, so the side table covers the new children too.
    dir_languages_.resize(dirs_.size());
    dir_languages_[dir] = std::move(languages);
  }
  if (files) {
    dir_files_.resize(dirs_.size());
    dir_files_[dir] = std::move(*files);
  }
  if (left_out) {
    dir_left_out_.resize(dirs_.size());
    dir_left_out_[dir] = std::move(*left_out);
  }
  return first_child;
}

void SharedTallies::expect_large_tree(bool keep_languages) {
  // 29 MiB of address space for the records, more for their languages.
  constexpr std::size_t RESERVED_DIRS = std::size_t{1} << 18;
  // Only room: where address space is short, the store grows as it fills.
  try {
    dirs_.reserve(RESERVED_DIRS);
    if (keep_languages) dir_languages_.reserve(RESERVED_DIRS);
  } catch (const std::bad_alloc&) {
  }
}

// Where a language's totals stand, found by a look along the few met so far;
// past a few dozen, by a table over every language.
std::uint32_t SharedTallies::slot(LanguageId language) {
  constexpr std::size_t FEW_LANGUAGES = 32;
  if (slot_of_.empty()) {
    for (std::size_t i = 0; i < languages_.size(); ++i)
      if (languages_[i].language == language) return static_cast<std::uint32_t>(i);
    if (languages_.size() < FEW_LANGUAGES) {
      languages_.push_back(LanguageTally{language, {}});
      return static_cast<std::uint32_t>(languages_.size() - 1);
    }
    // Built once, when a 33rd language turns up: the 32 known ones keep their positions and the
    // new one gets 32.
    slot_of_.assign(language_count(), UINT32_MAX);
    for (std::size_t i = 0; i < languages_.size(); ++i)
      slot_of_[languages_[i].language] = static_cast<std::uint32_t>(i);
  }
  std::uint32_t& slot = slot_of_[language];
  if (slot == UINT32_MAX) {
    slot = static_cast<std::uint32_t>(languages_.size());
    languages_.push_back(LanguageTally{language, {}});
  }
  return slot;
}

ScanResult SharedTallies::collect(const std::string& root, bool keep_languages, bool keep_files, bool keep_left_out) {
  ScanResult result;
  result.root = root;
  result.dirs = std::move(dirs_);
  // Sorting makes the positions in slot_of_ stale, so nothing may be recorded after this.
  std::ranges::sort(languages_, {}, &LanguageTally::language);
  result.languages = std::move(languages_);
  result.total = total_;
  if (keep_languages) {
    result.dir_languages = std::move(dir_languages_);
    result.dir_languages.resize(result.dirs.size());
  }
  if (keep_files) {
    result.dir_files = std::move(dir_files_);
    result.dir_files.resize(result.dirs.size());
  }
  if (keep_left_out) {
    result.dir_left_out = std::move(dir_left_out_);
    result.dir_left_out.resize(result.dirs.size());
  }
  // Starts at 1 to leave out the root, and counts only directories that directly hold counted
  // files.
  for (std::size_t i = 1; i < result.dirs.size(); ++i)
    if (result.dirs[i].own.files() > 0) ++result.dirs_with_files;
  return result;
}

}  // namespace dirtally
