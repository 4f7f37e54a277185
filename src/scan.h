#pragma once
// A scan: a source of entries, the filter, the classifier and the tally
// stage put together for one run.
#include <expected>
#include <string>

#include "count/counting_visitor.h"
#include "filter/entry_filter.h"
#include "lang.h"
#include "model.h"
#include "progress.h"

namespace dirtally {

// What a scan is asked to do.
struct ScanOptions {
  // What the extension rule counts.
  ExtensionSelection extensions{};
  // Files are named by Linguist's strategies, and counted by this selection.
  bool detect_linguist = false;
  Selection selection{};
  FilterOptions filter{};
  bool follow_symlinks = false;
  // The file set is git's: its index and its ignore rules at every level.
  bool git = false;
  // Every counted file is read and its lines counted.
  bool count_lines = false;
  // Each directory's languages are kept (ScanResult::dir_languages).
  bool keep_languages = false;
  // Each counted file is kept (ScanResult::dir_files).
  bool keep_files = false;
  // Counters to keep up to date as the walk goes, when someone shows them.
  ScanProgress* progress = nullptr;
};

// Walks the tree below root, an absolute path without symbolic links.
std::expected<ScanResult, std::string> scan_tree(const std::string& root, const ScanOptions& options);

}  // namespace dirtally
