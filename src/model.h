#pragma once
// What a scan produces.
//
// Directories live in one arena: index 0 is the root, and every directory is
// stored after its parent, so a reverse pass visits children before parents.
// A directory's full path is its parent's path joined with its name; paths are
// built only where the report needs them. Languages stay LanguageIds until a
// report writes their names.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "count/measure.h"
#include "filter/reason.h"

namespace dirtally {

// A language by its index in the build-time table; the table is sorted by
// canonical name, so ids are in name order.
using LanguageId = std::uint32_t;
inline constexpr LanguageId NO_LANGUAGE = UINT32_MAX;

using DirIndex = std::uint32_t;
inline constexpr DirIndex ROOT_DIR = 0;

// What is counted of a set of files: one value per measure of the measure
// table (count/measure.h); a run fills those it counts and leaves the rest 0.
struct Tally {
  std::array<std::uint64_t, MEASURE_COUNT> counts{};

  constexpr std::uint64_t& operator[](Measure measure) { return counts[static_cast<std::size_t>(measure)]; }
  constexpr std::uint64_t operator[](Measure measure) const { return counts[static_cast<std::size_t>(measure)]; }
  constexpr std::uint64_t files() const { return (*this)[Measure::Files]; }

  // One file with the given measures beside its count.
  static constexpr Tally one_file() {
    Tally tally;
    tally[Measure::Files] = 1;
    return tally;
  }
  Tally& operator+=(const Tally& other) {
    for (std::size_t i = 0; i < MEASURE_COUNT; ++i) counts[i] += other.counts[i];
    return *this;
  }
  friend Tally operator+(Tally a, const Tally& b) { return a += b; }
  // Only for a part taken from a whole that holds it.
  Tally& operator-=(const Tally& other) {
    for (std::size_t i = 0; i < MEASURE_COUNT; ++i) counts[i] -= other.counts[i];
    return *this;
  }
  friend bool operator==(const Tally&, const Tally&) = default;
};

// The counted files of one language in one directory.
struct LanguageTally {
  LanguageId language = NO_LANGUAGE;
  Tally tally;
  friend bool operator==(const LanguageTally&, const LanguageTally&) = default;
};

// How a file's language was decided; None for a file without one.
enum class Strategy : std::uint8_t {
  None,
  Modeline,
  Filename,
  Shebang,
  Extension,
  Xml,
  Manpage,
  Heuristics,
  Classifier,
  Fallback,
  // A linguist-language attribute.
  Attribute,
};

// What the classifier stage says of a counted file.
struct Classified {
  LanguageId language = NO_LANGUAGE;
  Strategy strategy = Strategy::None;
};

// Why a file the path rules kept did not count, and its language when it
// was known by then.
struct NotCounted {
  Reason reason = Reason::NoLanguage;
  LanguageId language = NO_LANGUAGE;
};

// One counted file, for reports that list files.
struct FileRecord {
  std::string name;
  LanguageId language = NO_LANGUAGE;
  Strategy strategy = Strategy::None;
  Tally tally{};
};

// An entry a run left out, for --format excluded: a file, or a directory
// left out whole.
struct LeftOut {
  std::string name;
  Reason reason = Reason::Kept;
  // NO_LANGUAGE when it was left out before its language was known.
  LanguageId language = NO_LANGUAGE;
  bool is_dir = false;
};

struct DirData {
  // The last path component as raw bytes; "." for the file-system root.
  std::string name;
  DirIndex parent = ROOT_DIR;
  // For --compare, from a walk of the disk: the directory's listing holds
  // exactly what the index holds there (see filter/index_match.h).
  bool matches_index = false;
  // Recorded subdirectories, in byte order of their names.
  std::vector<DirIndex> children;
  // The counted files directly inside this directory.
  Tally own;
};

struct ScanResult {
  std::string root;
  std::vector<DirData> dirs;
  // The counted files of each language that has some, in id (so name)
  // order: a run meets few of the table's languages.
  std::vector<LanguageTally> languages;
  Tally total;
  // Directories other than the root that directly hold a counted file.
  std::uint64_t dirs_with_files = 0;
  // Each directory's own languages, indexed like dirs; empty unless the scan
  // was asked to keep them.
  std::vector<std::vector<LanguageTally>> dir_languages;
  // Each directory's counted files, indexed like dirs; empty unless the scan
  // was asked to keep them.
  std::vector<std::vector<FileRecord>> dir_files;
  // Each directory's entries that were left out, indexed like dirs; empty
  // unless the scan was asked to keep them.
  std::vector<std::vector<LeftOut>> dir_left_out;
  // The base of --compare beside the disk: each directory whose subtree is
  // the disk's at the same path, and so is not recorded here (it has no
  // subdirectories or counts of its own), though the totals include it.
  // Indexed like dirs; empty where there is none.
  std::vector<bool> same_as_now;
};

// A tally per directory of its whole subtree, indexed like ScanResult::dirs.
using SubtreeTallies = std::vector<Tally>;

// Sums each directory's own tally into its ancestors' in one reverse pass.
SubtreeTallies sum_subtrees(const ScanResult& result);

// The root joined with a child name, as the walk and the reports spell paths.
inline void append_path_component(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

}  // namespace dirtally
