// The index reader on any bytes: it reads them or says why, and what it
// reads holds together: paths sorted, none empty, every one found again
// through the directory ranges the walk uses; read in chunks, the same.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "git/index.h"

namespace {

// The bytes as a file, without touching the disk.
std::string as_file(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("index", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    fuzz::fail("memfd");
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

// With the modes or the stat data, and the index's trees beside them, the
// same bytes read as the paths do; trees come only with a plain index.
void check_details(const std::string& file, const std::expected<dirtally::TrackedPaths, std::string>& paths) {
  for (const auto detail : {dirtally::IndexDetail::Modes, dirtally::IndexDetail::Stats}) {
    const auto more = dirtally::read_git_index(file, detail, dirtally::IndexReading{UINT64_MAX});
    fuzz::require(more.has_value() == paths.has_value(), "read with more where paths are");
    if (!more) continue;
    fuzz::require(more->size() == paths->size(), "the same paths with more");
    for (std::size_t i = 0; i < paths->size(); ++i) fuzz::require(more->path(i) == paths->path(i), "the same paths");
    if (!more->plain()) fuzz::require(more->trees().empty(), "trees only with a plain index");
    more->trees().find("");
  }
}

// Read in chunks (of a size the bytes pick), the same bytes give what the
// reader that goes front to back gives: the same failure or the same paths.
void check_chunks(const std::string& file, const std::uint8_t* data, std::size_t size,
                  const std::expected<dirtally::TrackedPaths, std::string>& paths) {
  const std::size_t chunk = std::size_t{8} << (size > 0 ? data[size - 1] % 10 : 0);
  for (const auto detail : {dirtally::IndexDetail::Paths, dirtally::IndexDetail::Modes}) {
    std::optional<std::expected<dirtally::TrackedPaths, std::string>> modes;
    if (detail != dirtally::IndexDetail::Paths)
      modes = dirtally::read_git_index(file, detail, dirtally::IndexReading{UINT64_MAX});
    const auto& front = modes ? *modes : paths;
    const auto chunked = dirtally::read_git_index(file, detail, dirtally::IndexReading{0, chunk});
    fuzz::require(chunked.has_value() == front.has_value(), "read in chunks where read front to back");
    if (!chunked) {
      fuzz::require(chunked.error() == front.error(), "the same failure in chunks", chunked.error());
      continue;
    }
    fuzz::require(chunked->size() == front->size() && chunked->plain() == front->plain(), "the same index in chunks");
    for (std::size_t i = 0; i < front->size(); ++i) {
      fuzz::require(chunked->path(i) == front->path(i) && chunked->is_gitlink(i) == front->is_gitlink(i),
                    "the same paths in chunks");
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = as_file(data, size);
  const auto read = dirtally::read_git_index(file, dirtally::IndexDetail::Paths, dirtally::IndexReading{UINT64_MAX});
  check_details(file, read);
  check_chunks(file, data, size, read);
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
