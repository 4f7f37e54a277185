#include "run.h"

#include <chrono>
#include <future>
#include <utility>

#include "lang.h"
#include "plan.h"
#include "render.h"
#include "render/formats.h"
#include "revision/compare.h"
#include "revision/history_step.h"
#include "revision/revision_source.h"
#include "scan.h"
#include "walk/disk.h"

namespace dirtally {

namespace {

// One run's counting: the disk or commits, with the repository opened once
// when a commit is asked for.
struct Counting {
  const RunPlan& plan;
  std::unique_ptr<RevisionSource> source{};

  std::expected<RevisionSource*, std::string> repository() {
    if (!source) {
      auto opened = RevisionSource::open(plan);
      if (!opened) return std::unexpected(std::move(opened.error()));
      source = std::move(*opened);
    }
    return source.get();
  }

  // The commit rev, or the disk when there is none; the commit's id beside it.
  std::expected<std::pair<ScanResult, std::string>, std::string> count(const std::optional<std::string>& rev) {
    if (!rev) {
      auto result = scan_tree(plan.root, plan.disk, plan.count);
      if (!result) return std::unexpected(std::move(result.error()));
      return std::pair{std::move(*result), std::string()};
    }
    auto repo = repository();
    if (!repo) return std::unexpected(std::move(repo.error()));
    auto commit = (*repo)->resolve(*rev);
    if (!commit) return std::unexpected(std::move(commit.error()));
    auto scanned = (*repo)->scan(*commit, plan.count.keep_languages, plan.count.keep_files);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    return std::pair{std::move(scanned->result), std::move(scanned->commit)};
  }
};

using Counted = std::expected<std::pair<ScanResult, std::string>, std::string>;
using Base = std::expected<std::pair<std::unique_ptr<CompareBase>, std::string>, std::string>;

// The base commit's trees that the index does not hold, read while the
// disk is walked, once the walk has read the index and handed its
// cache-tree, which is parsed here rather than on the walk's way.
Base read_changed(const RunPlan& plan, Counting& counting, bool keep_languages, std::future<std::string>& trees) {
  auto repo = counting.repository();
  if (!repo) return std::unexpected(std::move(repo.error()));
  auto commit = (*repo)->resolve(*plan.compare);
  if (!commit) return std::unexpected(std::move(commit.error()));
  auto base = (*repo)->compare_base(*commit, keep_languages, IndexTrees::parse(trees.get()));
  if (!base) return base;
  if (auto read = base->first->read_changed(); !read) return std::unexpected(std::move(read.error()));
  return base;
}

// --compare of the disk with the walk matched against the index: the base
// takes from the disk what the index shows unchanged. The walk reads the
// index once, for both sides.
std::pair<Counted, std::optional<Counted>> count_with_index(const RunPlan& plan, Counting& counting) {
  const bool keep_languages = report_languages_per_dir(plan);
  std::promise<std::string> handed;
  bool given = false;
  const auto give = [&](std::string_view trees) {
    if (std::exchange(given, true)) return;
    handed.set_value(std::string(trees));
  };
  std::future<std::string> trees = handed.get_future();
  DiskPlan disk = plan.disk;
  disk.take_index_trees = give;
  auto pending = std::async(std::launch::async, [&] { return read_changed(plan, counting, keep_languages, trees); });
  std::expected<ScanResult, std::string> walked;
  // Whatever happens to the walk, the base's thread is not left waiting.
  try {
    walked = scan_tree(plan.root, disk, plan.count);
  } catch (...) {
    give({});
    throw;
  }
  give({});
  Base base = pending.get();
  if (!walked) return {Counted(std::unexpected(std::move(walked.error()))), std::nullopt};
  Counted now = std::pair{std::move(*walked), std::string()};
  if (!base) return {std::move(now), Counted(std::unexpected(std::move(base.error())))};
  auto finished = base->first->finish(now->first);
  if (!finished) return {std::move(now), Counted(std::unexpected(std::move(finished.error())))};
  if (!keep_languages) now->first.dir_languages.clear();
  return {std::move(now), Counted(std::pair{std::move(*finished), std::move(base->second)})};
}

// The count now and, with --compare, at the base. The disk and a commit share
// nothing, so a base commit is read on a thread of its own while the disk
// walk has the pool; two commits share the repository, one after the other.
std::pair<Counted, std::optional<Counted>> count_both(const RunPlan& plan, Counting& counting) {
  if (!plan.compare) return {counting.count(plan.rev), std::nullopt};
  if (plan.disk.index_match != IndexMatch::None) return count_with_index(plan, counting);
  if (plan.rev) {
    Counted now = counting.count(plan.rev);
    if (!now) return {std::move(now), std::nullopt};
    return {std::move(now), counting.count(plan.compare)};
  }
  auto base = std::async(std::launch::async, [&] { return counting.count(plan.compare); });
  Counted now = counting.count(std::nullopt);
  return {std::move(now), base.get()};
}

// The positions of the chain (newest first) that --step keeps; all without it.
std::vector<std::size_t> kept_commits(const std::vector<GitHistoryEntry>& chain, const RunPlan& plan) {
  std::vector<std::int64_t> times;
  times.reserve(chain.size());
  for (const auto& commit : chain) times.push_back(commit.time);
  return sample_history(times, plan.step.value_or(HistoryStep{}));
}

// --history: the first-parent chain from HEAD (or --rev), oldest first, each
// kept commit counted as --rev counts it and added to the report at once;
// what the report has made of it goes to the sink before the next is read.
std::expected<std::string, std::string> run_history(const RunPlan& plan, Counting& counting, const ReportSink& sink,
                                                    std::chrono::steady_clock::time_point start) {
  ScanProgress* progress = plan.count.progress;
  auto repo = counting.repository();
  if (!repo) return std::unexpected(std::move(repo.error()));
  auto from = (*repo)->resolve(plan.rev.value_or("HEAD"));
  if (!from) return std::unexpected(std::move(from.error()));
  const std::size_t limit = *plan.history == HISTORY_ALL ? SIZE_MAX : static_cast<std::size_t>(*plan.history);
  auto chain = (*repo)->history(*from, limit);
  if (!chain) return std::unexpected(std::move(chain.error()));
  const std::vector<std::size_t> kept = kept_commits(*chain, plan);
  const auto history = plan.format->history(HistoryHead{plan.report, walk::root_name(plan.root), plan.root, kept.size(),
                                                        step_text(plan.step.value_or(HistoryStep{}))});
  if (progress) progress->commits_total.store(kept.size(), std::memory_order_relaxed);
  for (std::size_t k = kept.size(); k-- > 0;) {
    const GitHistoryEntry& commit = (*chain)[kept[k]];
    // Itself and the older commits left out up to the next one kept.
    const std::size_t stands_for = (k + 1 < kept.size() ? kept[k + 1] : chain->size()) - kept[k];
    const std::string id = to_hex(commit.id);
    auto scanned = history->needs_directories()
                       ? (*repo)->scan(commit.id, id, history->needs_languages() || plan.report.by_language, false)
                       : (*repo)->scan_totals(commit.id, id);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    const SubtreeTallies subtree = sum_subtrees(scanned->result);
    history->add(ReportInput{scanned->result, subtree, plan.report}, CommitInfo{id, commit.time, stands_for});
    if (!sink(history->pending())) return std::unexpected(std::string(OUTPUT_REFUSED));
    history->pending().clear();
    if (progress) progress->commits_done.fetch_add(1, std::memory_order_relaxed);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return history->finish(elapsed.count());
}

}  // namespace

std::expected<std::string, std::string> run(Cli cli, const ReportSink& sink, ScanProgress* progress) {
  const auto start = std::chrono::steady_clock::now();
  auto resolved = resolve_plan(std::move(cli), progress);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  RunPlan& plan = *resolved;
  Counting counting{plan};
  if (plan.history) return run_history(plan, counting, sink, start);
  auto [now, base] = count_both(plan, counting);
  if (!now) return std::unexpected(std::move(now.error()));
  ReportOptions& report = plan.report;
  report.rev = std::move(now->second);
  const ScanResult& result = now->first;
  const FormatRow& format = *plan.format;
  if (!base) {
    const SubtreeTallies subtree = sum_subtrees(result);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return format.render(ReportInput{result, subtree, report, elapsed.count()});
  }
  if (!*base) return std::unexpected(std::move(base->error()));
  const ComparedScan compared =
      compare_scans(std::move(now->first), (*base)->first, std::move((*base)->second), report);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return format.render(ReportInput{compared.now, compared.now_subtree, report, elapsed.count(), &compared.base});
}

}  // namespace dirtally
