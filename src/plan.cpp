#include "plan.h"

#include <sys/stat.h>

#include "filter/patterns.h"
#include "util/files.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace dirtally {

namespace {

std::expected<std::string, std::string> canonical_root(const std::string& path) {
  auto root = real_path(path);
  if (!root)
    return std::unexpected("failed to resolve root path " + debug_quote(path) + ": " + os_error_text(root.error()));
  struct stat st;
  if (::stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected("path is not a directory: " + lossy_utf8(*root));
  return std::move(*root);
}

MeasureSet measures_of(const Cli& cli) {
  MeasureSet measures;
  if (cli.lines || cli.sloc) measures.add(Measure::Lines);
  if (cli.sloc) measures.add(Measure::Code).add(Measure::Comments).add(Measure::Blanks);
  if (cli.bytes || cli.github) measures.add(Measure::Bytes);
  return measures;
}

// --github counts every committed file, as Linguist does, from git's file
// set; the rest of its meaning is the statistics rules'.
void imply_github(Cli& cli) {
  if (!cli.github) return;
  cli.detect = DetectMode::Linguist;
  cli.linguist_rules = true;
  cli.hidden = true;
}

// --compare sets the disk beside a commit, so the disk side is git's file
// set (or, without ignore rules, every file) whatever --git says.
DiskFiles disk_files(const Cli& cli) {
  if (cli.git || cli.github) return DiskFiles::Git;
  if (cli.compare && !cli.rev) return cli.no_gitignore ? DiskFiles::Everything : DiskFiles::Git;
  return DiskFiles::Walk;
}

std::expected<ClassifyPlan, std::string> classify_plan(const Cli& cli) {
  const bool linguist = cli.detect == DetectMode::Linguist;
  auto selection = build_selection(cli.langs, cli.exts, cli.headers,
                                   linguist ? ExtensionlessLanguages::Accept : ExtensionlessLanguages::Refuse);
  if (!selection) return std::unexpected(std::move(selection.error()));
  ExtensionSelection extensions = extension_view(*selection);
  if (!linguist && is_empty(extensions)) return std::unexpected("no extensions selected; provide --lang or --ext");
  return ClassifyPlan{cli.detect, cli.linguist_rules, cli.github, std::move(*selection), std::move(extensions)};
}

// --compare of the disk with a commit: where the index shows the commit's
// tree and the disk holds just the index's entries, the commit's counts are
// the disk's. Not with Linguist's statistics rules, whose attributes come
// from the work tree on one side and the commit on the other.
IndexMatch index_match(const Cli& cli, DiskFiles files, const CountPlan& count) {
  if (!cli.compare || cli.rev || files != DiskFiles::Git || cli.linguist_rules) return IndexMatch::None;
  return reads_contents(count) ? IndexMatch::Contents : IndexMatch::Names;
}

ReportOptions report_options(const Cli& cli, MeasureSet measures) {
  return ReportOptions{.count_mode = cli.count_mode,
                       .max_depth = cli.max_depth,
                       .min_count = cli.min_count,
                       .show_empty = cli.show_empty,
                       .measures = measures,
                       .caption = display_langs(cli.langs),
                       .json_pretty = cli.json_pretty,
                       .strategies = cli.detect == DetectMode::Linguist,
                       .by_language = cli.by_language,
                       .shares = cli.github};
}

}  // namespace

std::expected<RunPlan, std::string> resolve_plan(Cli cli, ScanProgress* progress) {
  imply_github(cli);
  auto root = canonical_root(cli.path);
  if (!root) return std::unexpected(std::move(root.error()));
  auto classify = classify_plan(cli);
  if (!classify) return std::unexpected(std::move(classify.error()));

  RunPlan plan;
  plan.root = std::move(*root);
  plan.format = &format_row(cli.format);
  plan.disk.files = disk_files(cli);
  plan.disk.follow_symlinks = cli.follow_symlinks;
  plan.disk.rules = FilterOptions{.hidden = cli.hidden,
                                  .skip_list = plan.disk.files == DiskFiles::Walk,
                                  .submodules = !cli.github,
                                  .excludes = cli.excludes};
  if (plan.disk.files == DiskFiles::Walk && !cli.no_gitignore)
    plan.disk.rules.gitignore_patterns = load_gitignore_patterns(plan.root);
  plan.commit_rules = FilterOptions{.hidden = cli.hidden, .skip_list = false, .excludes = std::move(cli.excludes)};
  const MeasureSet measures = measures_of(cli);
  plan.count = CountPlan{.classify = std::move(*classify),
                         .measures = measures,
                         .keep_files = plan.format->needs.files,
                         .keep_left_out = plan.format->needs.left_out,
                         .progress = progress};
  plan.disk.index_match = index_match(cli, plan.disk.files, plan.count);
  plan.rev = std::move(cli.rev);
  plan.compare = std::move(cli.compare);
  plan.history = cli.history;
  plan.step = cli.step;
  plan.report = report_options(cli, measures);
  // With the index matched, the disk's languages by directory are what the
  // commit's come from.
  plan.count.keep_languages = report_languages_per_dir(plan) || plan.disk.index_match != IndexMatch::None;
  return plan;
}

}  // namespace dirtally
