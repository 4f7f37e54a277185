#include "run.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <future>

#include "filter/patterns.h"
#include "lang.h"
#include "render.h"
#include "render/formats.h"
#include "revision/compare.h"
#include "revision/history_step.h"
#include "revision/revision_source.h"
#include "scan.h"
#include "util/files.h"
#include "util/os_error.h"
#include "util/utf8.h"
#include "walk/disk.h"

namespace dirtally {

namespace {

std::expected<std::string, std::string> canonical_root(const std::string& path) {
  auto root = real_path(path);
  if (!root)
    return std::unexpected("failed to resolve root path " + debug_quote(path) + ": " + os_error_text(root.error()));
  return std::move(*root);
}

ReportOptions report_options(const Cli& cli) {
  return ReportOptions{.count_mode = cli.count_mode,
                       .max_depth = cli.max_depth,
                       .min_count = cli.min_count,
                       .show_empty = cli.show_empty,
                       .lines = cli.lines,
                       .caption = display_langs(cli.langs),
                       .json_pretty = cli.json_pretty,
                       .strategies = cli.detect == DetectMode::Linguist};
}

std::expected<ScanOptions, std::string> scan_options(Cli& cli, const std::string& root, const FormatNeeds& needs,
                                                     ScanProgress* progress) {
  const bool linguist = cli.detect == DetectMode::Linguist;
  auto selection = build_selection(cli.langs, cli.exts, cli.headers,
                                   linguist ? ExtensionlessLanguages::Accept : ExtensionlessLanguages::Refuse);
  if (!selection) return std::unexpected(std::move(selection.error()));
  ExtensionSelection extensions = extension_view(*selection);
  if (!linguist && is_empty(extensions)) return std::unexpected("no extensions selected; provide --lang or --ext");
  ScanOptions options{.extensions = std::move(extensions),
                      .detect_linguist = linguist,
                      .selection = std::move(*selection),
                      .filter = {.hidden = cli.hidden, .excludes = std::move(cli.excludes)},
                      .follow_symlinks = cli.follow_symlinks,
                      .git = cli.git,
                      .count_lines = cli.lines,
                      .keep_languages = needs.languages_per_dir,
                      .keep_files = needs.files,
                      .progress = progress};
  if (!cli.no_gitignore && !cli.git) options.filter.gitignore_patterns = load_gitignore_patterns(root);
  return options;
}

TreeCountOptions tree_count_options(const ScanOptions& options) {
  TreeCountOptions counted{.filter = options.filter,
                           .extensions = options.extensions,
                           .detect_linguist = options.detect_linguist,
                           .selection = options.selection,
                           .count_lines = options.count_lines,
                           .keep_files = options.keep_files};
  // Committed files are never ignored.
  counted.filter.gitignore_patterns.clear();
  return counted;
}

// One run's counting: the disk or commits, with the repository opened once
// when a commit is asked for.
struct Counting {
  const std::string& root;
  const ScanOptions& options;
  TreeCountOptions tree_options;
  std::unique_ptr<RevisionSource> source{};

  std::expected<RevisionSource*, std::string> repository() {
    if (!source) {
      auto opened = RevisionSource::open(root, tree_options);
      if (!opened) return std::unexpected(std::move(opened.error()));
      source = std::move(*opened);
    }
    return source.get();
  }

  // The commit rev, or the disk when there is none; the commit's id beside it.
  std::expected<std::pair<ScanResult, std::string>, std::string> count(const std::optional<std::string>& rev) {
    if (!rev) {
      auto result = scan_tree(root, options);
      if (!result) return std::unexpected(std::move(result.error()));
      return std::pair{std::move(*result), std::string()};
    }
    auto repo = repository();
    if (!repo) return std::unexpected(std::move(repo.error()));
    auto commit = (*repo)->resolve(*rev);
    if (!commit) return std::unexpected(std::move(commit.error()));
    auto scanned = (*repo)->scan(*commit, options.keep_languages, options.keep_files);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    return std::pair{std::move(scanned->result), std::move(scanned->commit)};
  }
};

using Counted = std::expected<std::pair<ScanResult, std::string>, std::string>;

// The count now and, with --compare, at the base. The disk and a commit share
// nothing, so a base commit is read on a thread of its own while the disk
// walk has the pool; two commits share the repository, one after the other.
std::pair<Counted, std::optional<Counted>> count_both(const Cli& cli, Counting& counting) {
  if (!cli.compare) return {counting.count(cli.rev), std::nullopt};
  if (cli.rev) {
    Counted now = counting.count(cli.rev);
    if (!now) return {std::move(now), std::nullopt};
    return {std::move(now), counting.count(cli.compare)};
  }
  auto base = std::async(std::launch::async, [&] { return counting.count(cli.compare); });
  Counted now = counting.count(std::nullopt);
  return {std::move(now), base.get()};
}

// The positions of the chain (newest first) that --step keeps; all without it.
std::vector<std::size_t> kept_commits(const std::vector<GitHistoryEntry>& chain, const Cli& cli) {
  std::vector<std::int64_t> times;
  times.reserve(chain.size());
  for (const auto& commit : chain) times.push_back(commit.time);
  return sample_history(times, cli.step.value_or(HistoryStep{}));
}

// --history: the first-parent chain from HEAD (or --rev), oldest first, each
// kept commit counted as --rev counts it and added to the report at once;
// what the report has made of it goes to the sink before the next is read.
std::expected<std::string, std::string> run_history(const Cli& cli, Counting& counting, const FormatRow& format,
                                                    const ReportOptions& report, const ReportSink& sink,
                                                    ScanProgress* progress,
                                                    std::chrono::steady_clock::time_point start) {
  auto repo = counting.repository();
  if (!repo) return std::unexpected(std::move(repo.error()));
  auto from = (*repo)->resolve(cli.rev.value_or("HEAD"));
  if (!from) return std::unexpected(std::move(from.error()));
  const std::size_t limit = *cli.history == HISTORY_ALL ? SIZE_MAX : static_cast<std::size_t>(*cli.history);
  auto chain = (*repo)->history(*from, limit);
  if (!chain) return std::unexpected(std::move(chain.error()));
  const std::vector<std::size_t> kept = kept_commits(*chain, cli);
  const auto history = format.history(HistoryHead{report, walk::root_name(counting.root), counting.root, kept.size(),
                                                  step_text(cli.step.value_or(HistoryStep{}))});
  if (progress) progress->commits_total.store(kept.size(), std::memory_order_relaxed);
  for (std::size_t k = kept.size(); k-- > 0;) {
    const GitHistoryEntry& commit = (*chain)[kept[k]];
    // Itself and the older commits left out up to the next one kept.
    const std::size_t stands_for = (k + 1 < kept.size() ? kept[k + 1] : chain->size()) - kept[k];
    const std::string id = to_hex(commit.id);
    auto scanned = history->needs_directories() ? (*repo)->scan(commit.id, id, history->needs_languages(), false)
                                                : (*repo)->scan_totals(commit.id, id);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    const SubtreeTallies subtree = sum_subtrees(scanned->result);
    history->add(ReportInput{scanned->result, subtree, report}, CommitInfo{id, commit.time, stands_for});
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

  auto root = canonical_root(cli.path);
  if (!root) return std::unexpected(std::move(root.error()));
  struct stat st;
  if (::stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected("path is not a directory: " + lossy_utf8(*root));

  const FormatRow& format = format_row(cli.format);
  auto options = scan_options(cli, *root, format.needs, progress);
  if (!options) return std::unexpected(std::move(options.error()));
  Counting counting{*root, *options, tree_count_options(*options)};
  ReportOptions report = report_options(cli);
  if (cli.history) return run_history(cli, counting, format, report, sink, progress, start);
  auto [now, base] = count_both(cli, counting);
  if (!now) return std::unexpected(std::move(now.error()));
  report.rev = std::move(now->second);
  const ScanResult& result = now->first;
  if (!base) {
    const SubtreeTallies subtree = sum_subtrees(result);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return format.render(ReportInput{result, subtree, report, elapsed.count()});
  }
  if (!*base) return std::unexpected(std::move(base->error()));
  const ComparedScan compared = compare_scans(result, (*base)->first, std::move((*base)->second), report);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return format.render(ReportInput{compared.now, compared.now_subtree, report, elapsed.count(), &compared.base});
}

}  // namespace dirtally
