#pragma once
// Reading a counted file, for --lines: per-thread space reused from one file
// to the next.
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "read/file_kinds.h"
#include "read/file_lines.h"
#include "sloc/line_kinds.h"
#include "sloc/parts.h"

namespace dirtally {

// Files are read in chunks of this size, so memory does not grow with a file;
// most source files take one read, and larger buffers read no faster here
// (64 KiB to 1 MiB alike).
inline constexpr std::size_t READ_BUFFER_SIZE = 64 << 10;

// What content detection needs of a file: its first 128 KiB.
inline constexpr std::size_t HEAD_SIZE = 128 << 10;

// A file's first bytes, as read by FileReader::read_head.
struct ReadHead {
  std::span<const char> head;
  std::uint64_t size = 0;
  std::uint64_t lines = 0;
};

class FileReader {
 public:
  // The file's first HEAD_SIZE bytes, its size and, when asked, its lines,
  // in one pass; the message on failure. The head stays valid until the
  // next read.
  template <class File>
  std::expected<ReadHead, std::string> read_head(const File& file, bool follow_symlinks, bool count_lines) {
    if (head_.empty()) head_.resize(HEAD_SIZE);
    if (buffer_.empty()) buffer_.resize(READ_BUFFER_SIZE);
    auto read = read_file_head(file.dir_fd, file.name.data(), follow_symlinks, head_, count_lines, buffer_);
    if (!read) return std::unexpected(line_error_text(read.error()));
    return ReadHead{std::span<const char>(head_).first(read->head_size), read->size, read->lines};
  }

  // The lines of a file in an open directory, and its size when asked; the
  // message on failure.
  template <class File>
  std::expected<std::uint64_t, std::string> count_lines(const File& file, bool follow_symlinks,
                                                        std::uint64_t* size = nullptr) {
    if (buffer_.empty()) buffer_.resize(READ_BUFFER_SIZE);
    auto lines = count_file_lines(file.dir_fd, file.name.data(), follow_symlinks, buffer_, size);
    if (!lines) return std::unexpected(line_error_text(lines.error()));
    return *lines;
  }

  // The code, comment and blank lines of a file in an open directory, read
  // whole in chunks; in parts on several threads when its size (as last
  // looked up) makes it worth it.
  template <class File>
  std::expected<sloc::LineKinds, std::string> count_kinds(const File& file, bool follow_symlinks,
                                                          const sloc::Syntax* syntax, std::uint64_t size) {
    if (size >= sloc::PARTS_FROM) {
      auto counted = count_file_kinds_in_parts(file.dir_fd, file.name.data(), follow_symlinks, size, syntax);
      if (!counted) return std::unexpected(line_error_text(counted.error()));
      return *counted;
    }
    if (buffer_.empty()) buffer_.resize(READ_BUFFER_SIZE);
    kinds_.reset(syntax);
    auto read = read_file_chunks(file.dir_fd, file.name.data(), follow_symlinks, buffer_,
                                 [&](std::span<const char> chunk) { kinds_.feed(chunk); });
    if (!read) return std::unexpected(line_error_text(read.error()));
    return kinds_.finish();
  }

  // The size of a file in an open directory, without reading it.
  template <class File>
  static std::expected<std::uint64_t, std::string> size(const File& file, bool follow_symlinks) {
    auto size = file_size(file.dir_fd, file.name.data(), follow_symlinks);
    if (!size) return std::unexpected(line_error_text(size.error()));
    return *size;
  }

 private:
  // Sized on first use.
  std::vector<char> buffer_;
  sloc::LineKindCounter kinds_;
  std::vector<char> head_;
};

}  // namespace dirtally
