#include "run.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "lang.h"
#include "render.h"
#include "scanner.h"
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
  return ReportOptions{cli.count_mode,           cli.max_depth,  cli.min_count, cli.show_empty, cli.lines,
                       display_langs(cli.langs), cli.json_pretty};
}

}  // namespace

std::expected<std::string, std::string> run(Cli cli, ScanProgress* progress) {
  const auto start = std::chrono::steady_clock::now();

  auto root = canonical_root(cli.path);
  if (!root) return std::unexpected(std::move(root.error()));
  struct stat st;
  if (::stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected("path is not a directory: " + lossy_utf8(*root));

  auto extensions = build_extensions(cli.langs, cli.exts, cli.headers);
  if (!extensions) return std::unexpected(std::move(extensions.error()));
  if (is_empty(*extensions)) return std::unexpected("no extensions selected; provide --lang or --ext");

  ScanOptions scan_options{std::move(*extensions),
                           std::move(cli.excludes),
                           {},
                           cli.follow_symlinks,
                           cli.hidden,
                           cli.lines,
                           cli.format == OutputFormat::Html,
                           progress};
  if (!cli.no_gitignore) scan_options.gitignore_patterns = load_gitignore_patterns(*root);

  auto result = scan_tree(*root, scan_options);
  if (!result) return std::unexpected(std::move(result.error()));

  TreeCounts tree_counts;
  compute_tree_counts(*result, tree_counts);

  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  const ReportOptions options = report_options(cli);
  if (cli.format == OutputFormat::Json) return render_json(*result, tree_counts, options);
  if (cli.format == OutputFormat::Html) return render_html(*result, tree_counts, options);
  return render_text(*result, tree_counts, options, elapsed.count());
}

}  // namespace dirtally
