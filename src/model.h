#pragma once
// What the walk produces.
//
// Directories live in one arena: index 0 is the root, and every directory is
// stored after its parent, so a reverse pass visits children before parents.
// A directory's full path is its parent's path joined with its name; paths are
// built only where the report needs them.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace dirtally {

using DirIndex = std::uint32_t;
inline constexpr DirIndex ROOT_DIR = 0;

struct DirData {
  // The last path component as raw bytes; "." for the file-system root.
  std::string name;
  DirIndex parent = ROOT_DIR;
  // Recorded subdirectories, in byte order of their names.
  std::vector<DirIndex> children;
  // Matching files directly inside this directory.
  std::uint64_t files = 0;
  // Their lines, when lines are counted.
  std::uint64_t lines = 0;
};

// Matching files of one language in one directory, and their lines. The
// language is its index in the build-time language table.
struct LanguageCount {
  std::uint32_t language = 0;
  std::uint64_t files = 0;
  std::uint64_t lines = 0;
};

struct ScanResult {
  std::string root;
  std::vector<DirData> dirs;
  // Canonical language name to matching files.
  std::unordered_map<std::string, std::uint64_t> language_counts;
  // The same languages to the lines of those files, when lines are counted.
  std::unordered_map<std::string, std::uint64_t> language_lines;
  std::uint64_t total_files = 0;
  std::uint64_t total_lines = 0;
  // Directories other than the root that directly hold a matching file.
  std::uint64_t dirs_with_files = 0;
  // Each directory's own languages, indexed like dirs; empty unless asked for.
  std::vector<std::vector<LanguageCount>> dir_languages;
};

// Matching files in each directory's whole subtree, indexed like ScanResult::dirs.
using TreeCounts = std::vector<std::uint64_t>;

// The root joined with a child name, as the walk and the reports spell paths.
inline void append_path_component(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

}  // namespace dirtally
