#pragma once
// The parallel walk, its skip rules and the subtree counts.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "model.h"
#include "progress.h"

namespace dirtally {

// What the walk is asked to do.
struct ScanOptions {
  ExtensionSelection extensions{};
  // Entries whose path relative to the root matches one of these are skipped.
  std::vector<std::string> excludes{};
  std::vector<std::string> gitignore_patterns{};
  bool follow_symlinks = false;
  // Entries whose names begin with a dot are walked too.
  bool hidden = false;
  // Every matching file is read and its lines counted.
  bool count_lines = false;
  // Each directory's languages are kept (ScanResult::dir_languages).
  bool dir_languages = false;
  // Counters to keep up to date as the walk goes, when someone shows them.
  ScanProgress* progress = nullptr;
};

inline constexpr std::string_view DEFAULT_SKIP_DIRS[] = {".git",         "target",      "build", "out",
                                                         "node_modules", "third_party", "dist"};

// The patterns of the root's .gitignore; empty when it is missing, unreadable
// or not valid UTF-8.
std::vector<std::string> load_gitignore_patterns(std::string_view root);
std::vector<std::string> parse_gitignore_patterns(std::string_view content);

// Whether a pattern drops the entry with this relative path.
bool simple_match(std::string_view text, std::string_view pattern);

// Walks the tree below root, an absolute path without symbolic links.
std::expected<ScanResult, std::string> scan_tree(const std::string& root, const ScanOptions& options);

// Matching files in each directory's whole subtree.
void compute_tree_counts(const ScanResult& result, TreeCounts& tree_counts);
// Their lines, likewise.
TreeCounts compute_tree_lines(const ScanResult& result);

}  // namespace dirtally
