#pragma once
// Reading a counted file, for --lines: per-thread space reused from one file
// to the next.
#include <expected>
#include <string>
#include <vector>

#include "lines/file_lines.h"

namespace dirtally {

// Files are read in chunks of this size, so memory does not grow with a file;
// most source files take one read, and larger buffers read no faster here
// (64 KiB to 1 MiB alike).
inline constexpr std::size_t READ_BUFFER_SIZE = 64 << 10;

class FileReader {
 public:
  // The lines of a file in an open directory; the message on failure.
  template <class File>
  std::expected<std::uint64_t, std::string> count_lines(const File& file, bool follow_symlinks) {
    if (buffer_.empty()) buffer_.resize(READ_BUFFER_SIZE);
    auto lines = count_file_lines(file.dir_fd, file.name, follow_symlinks, buffer_);
    if (!lines) return std::unexpected(line_error_text(lines.error()));
    return *lines;
  }

 private:
  // Sized on first use.
  std::vector<char> buffer_;
};

}  // namespace dirtally
