// The index reader on any bytes: it reads them or says why, and what it
// reads holds together: paths sorted, none empty, every one found again
// through the directory ranges the walk uses.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "git/index.h"
#include "git/index_trees.h"

namespace {

// The bytes as a file, without touching the disk.
std::string as_file(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("index", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    fuzz::fail("memfd");
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

// The trees and the stat data are read from the same bytes, or the reading
// fails as the paths' does.
void check_details(const std::string& file, const std::expected<dirtally::TrackedPaths, std::string>& paths) {
  const auto trees = dirtally::read_index_trees(file);
  if (!trees) fuzz::require(trees.error().starts_with("failed to read "), "tree failures name the file", trees.error());
  const auto stats = dirtally::read_git_index(file, dirtally::IndexDetail::Stats);
  fuzz::require(stats.has_value() == paths.has_value(), "stats read where paths are");
  if (!stats) return;
  fuzz::require(stats->size() == paths->size(), "the same paths with stats");
  for (std::size_t i = 0; i < paths->size(); ++i) fuzz::require(stats->path(i) == paths->path(i), "the same paths");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = as_file(data, size);
  const auto read = dirtally::read_git_index(file);
  check_details(file, read);
  if (!read) {
    fuzz::require(read.error().starts_with("failed to read "), "failures name the file", read.error());
    return 0;
  }
  const auto& tracked = *read;
  fuzz::require(tracked.root().size() == tracked.size(), "the root range holds every path");
  for (std::size_t i = 0; i < tracked.size(); ++i) {
    const std::string_view path = tracked.path(i);
    fuzz::require(!path.empty(), "no empty path");
    if (i > 0) fuzz::require(tracked.path(i - 1) < path, "paths sorted and distinct", path);
    // Down the directories to the path's own name.
    dirtally::TrackedRange range = tracked.root();
    std::string_view rest = path;
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;) {
      range = range.sub_range(rest.substr(0, slash));
      rest.remove_prefix(slash + 1);
    }
    const bool found = tracked.is_gitlink(i) ? range.contains_gitlink(rest) : range.contains_file(rest);
    fuzz::require(found, "found again through its directories", path);
  }
  return 0;
}
