#pragma once
// The run plan: the command line resolved once into what each stage needs.
// Each stage takes its part of the plan; no option is copied into another
// record. Conflicts between options are the option table's (cli.h).
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "cli.h"
#include "count/measure.h"
#include "filter/entry_filter.h"
#include "filter/index_match.h"
#include "git/index_trees.h"
#include "lang.h"
#include "progress.h"
#include "render.h"
#include "render/formats.h"

namespace dirtally {

// Which files of the disk a run counts.
enum class DiskFiles {
  // A plain walk: the hidden and skip-list rules, --exclude and the root
  // .gitignore in its simple dialect.
  Walk,
  // Git's file set: tracked files, and untracked ones that git's rules keep.
  Git,
  // Every file, tracked or not, with no ignore rule (--compare with
  // --no-gitignore).
  Everything,
};

// How files are classified, and which count.
struct ClassifyPlan {
  DetectMode detect = DetectMode::Extension;
  // Linguist's statistics rules (--linguist-rules, --github).
  bool stats_rules = false;
  // With them, the detectable rule and groups (--github).
  bool github = false;
  Selection selection{};
  // What the extension rule counts.
  ExtensionSelection extensions{};
};

// What every source's per-file stage and tallies share.
struct CountPlan {
  ClassifyPlan classify{};
  MeasureSet measures{};
  // Each directory's languages (ScanResult::dir_languages).
  bool keep_languages = false;
  // Each counted file (ScanResult::dir_files).
  bool keep_files = false;
  // Each entry left out, with its reason (ScanResult::dir_left_out).
  bool keep_left_out = false;
  // Counters to keep up to date, when someone shows them.
  ScanProgress* progress = nullptr;
};

// Whether counting reads files' contents (or sizes), not their names alone.
inline bool reads_contents(const CountPlan& count) {
  return count.measures.needs_content() || count.measures.has(Measure::Bytes) ||
         count.classify.detect == DetectMode::Linguist || count.classify.stats_rules;
}

// How the disk is walked.
struct DiskPlan {
  DiskFiles files = DiskFiles::Walk;
  bool follow_symlinks = false;
  // The path rules of the walk.
  FilterOptions rules{};
  // --compare: where the walk notes that directories hold just what the
  // index does, so the base commit's counts may come from the disk's.
  IndexMatch index_match = IndexMatch::None;
  // With it, given the index's cache-tree (its extension's bytes, to parse
  // with IndexTrees::parse) once the walk has read the index.
  std::function<void(std::string_view)> take_index_trees{};
};

struct RunPlan {
  // Absolute, without symbolic links, a directory.
  std::string root;
  DiskPlan disk{};
  // The path rules of commits' trees: no ignore rules and no skip list, as
  // a commit holds git's own file set.
  FilterOptions commit_rules{};
  CountPlan count{};
  // The commit counted instead of the disk.
  std::optional<std::string> rev{};
  // The base side of --compare.
  std::optional<std::string> compare{};
  // --history: a number of commits, or HISTORY_ALL.
  std::optional<std::uint64_t> history{};
  // --step: which commits of the history are counted; every one without it.
  std::optional<HistoryStep> step{};
  ReportOptions report{};
  const FormatRow* format = nullptr;
};

// Whether the report shows each directory's languages.
inline bool report_languages_per_dir(const RunPlan& plan) {
  return plan.format->needs.languages_per_dir || plan.report.by_language;
}

// Resolves the root and the selection; the message names what is wrong.
std::expected<RunPlan, std::string> resolve_plan(Cli cli, ScanProgress* progress);

}  // namespace dirtally
