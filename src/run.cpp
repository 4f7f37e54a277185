#include "run.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "filter/patterns.h"
#include "lang.h"
#include "render.h"
#include "render/formats.h"
#include "scan.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace dirtally {

namespace {

std::expected<std::string, std::string> canonical_root(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved)
    return std::unexpected("failed to resolve root path " + debug_quote(path) + ": " + os_error_text(errno));
  std::string root(resolved);
  std::free(resolved);
  return root;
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

}  // namespace

std::expected<std::string, std::string> run(Cli cli, ScanProgress* progress) {
  const auto start = std::chrono::steady_clock::now();

  auto root = canonical_root(cli.path);
  if (!root) return std::unexpected(std::move(root.error()));
  struct stat st;
  if (::stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected("path is not a directory: " + lossy_utf8(*root));

  const FormatRow& format = format_row(cli.format);
  auto options = scan_options(cli, *root, format.needs, progress);
  if (!options) return std::unexpected(std::move(options.error()));
  auto result = scan_tree(*root, *options);
  if (!result) return std::unexpected(std::move(result.error()));
  const SubtreeTallies subtree = sum_subtrees(*result);

  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const ReportOptions report = report_options(cli);
  return format.render(ReportInput{*result, subtree, report, elapsed.count()});
}

}  // namespace dirtally
