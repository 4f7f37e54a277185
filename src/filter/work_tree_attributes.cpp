/*
 * Gathers the attribute files that apply in a work tree and compiles them into one set of rules.
 * The repository around the root decides where the top lies; its index serves only as a list of
 * where nested files are, while their contents come from disk. A missing file counts as empty, but
 * any other failure ends the load with an error.
 */
#include "filter/work_tree_attributes.h"

#include <cerrno>
#include <vector>

#include "git/discovery.h"
#include "git/index.h"
#include "util/files.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace dirtally {

namespace {

constexpr std::string_view ATTRIBUTES = ".gitattributes";

// A file's bytes; empty when it does not exist.
std::expected<std::string, std::string> read_if_present(const std::string& path) {
  auto content = read_whole_file(path);
  if (content) return std::move(*content);
  // ENOTDIR arises when a directory on a tracked path has since become a file, so nothing is there
  // to read either.
  if (content.error() == ENOENT || content.error() == ENOTDIR) return std::string();
  return std::unexpected("failed to read " + lossy_utf8(path) + ": " + os_error_text(content.error()));
}

// Needs root to be top or lie below it: "/a/b/c" under "/a" gives "b/c". The top "/" already ends
// in the slash, so only one character is dropped.
std::string below(const std::string& root, const std::string& top) {
  if (root == top) return "";
  return root.substr(top == "/" ? 1 : top.size() + 1);
}

}  // namespace

std::expected<WorkTreeRules, std::string> load_work_tree_rules(const std::string& root) {
  auto location = discover_git_repository(root);
  if (!location) return std::unexpected(std::move(location.error()));
  const std::string top = *location && !(*location)->bare ? (*location)->work_tree : root;
  // (directory, content) of each file, the top one first.
  std::vector<std::pair<std::string, std::string>> files;
  auto top_file = read_if_present(top + "/" + std::string(ATTRIBUTES));
  if (!top_file) return std::unexpected(std::move(top_file.error()));
  if (!top_file->empty()) files.emplace_back("", std::move(*top_file));
  std::string info;
  if (*location) {
    auto tracked = read_git_index((*location)->index_file);
    if (!tracked) return std::unexpected(std::move(tracked.error()));
    for (std::size_t i = 0; i < tracked->size(); ++i) {
      const std::string_view path = tracked->path(i);
      // The top file was read above. The slash makes the whole last component match, so
      // "x.gitattributes" is passed over.
      if (path == ATTRIBUTES || !path.ends_with("/" + std::string(ATTRIBUTES))) continue;
      auto content = read_if_present(top + "/" + std::string(path));
      if (!content) return std::unexpected(std::move(content.error()));
      // "src/.gitattributes" has 18 characters; less 14 for the name and 1 for the slash leaves
      // "src".
      files.emplace_back(std::string(path.substr(0, path.size() - ATTRIBUTES.size() - 1)), std::move(*content));
    }
    auto read = read_if_present((*location)->common_dir + "/info/attributes");
    if (!read) return std::unexpected(std::move(read.error()));
    info = std::move(*read);
  }
  std::vector<linguist_stats::AttributeFile> views;
  for (const auto& [dir, content] : files) views.push_back({dir, content});
  return WorkTreeRules{linguist_stats::compile_attribute_rules(views, info), below(root, top)};
}

}  // namespace dirtally
