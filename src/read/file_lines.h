#pragma once
// Counting the lines of one file for --lines.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace dirtally {

struct LineError {
  int error_number = 0;  // errno of the failed call; 0: not a regular file
};

// The lines of the file `name` under the open directory dir_fd: its line
// feed bytes, plus one when it is not empty and its last byte is not a line
// feed. Reads through `buffer` (not empty) chunk by chunk, so memory does not
// grow with the file; a bigger buffer means fewer reads. Never blocks on a
// FIFO and never reads a device without end: those are not regular files.
// With follow_symlinks false, a symbolic link fails with ELOOP. The bytes
// read go to *size when it is given.
std::expected<std::uint64_t, LineError> count_file_lines(int dir_fd, const char* name, bool follow_symlinks,
                                                         std::span<char> buffer, std::uint64_t* size = nullptr);

// Reads the file `name` under dir_fd through `buffer` chunk by chunk, with
// the same guarantees as count_file_lines, handing each chunk to `chunk`.
template <class Chunk>
std::expected<void, LineError> read_file_chunks(int dir_fd, const char* name, bool follow_symlinks,
                                                std::span<char> buffer, Chunk&& chunk);

// The size of the regular file `name` under dir_fd (its target's, when links
// are followed), from its metadata alone.
std::expected<std::uint64_t, LineError> file_size(int dir_fd, const char* name, bool follow_symlinks);

// What content detection reads of a file: its first bytes, its real size
// and, when asked for, its lines.
struct FileHead {
  // The first bytes, at the start of the head buffer.
  std::size_t head_size = 0;
  std::uint64_t size = 0;
  std::uint64_t lines = 0;
};

// Reads the first head.size() bytes of the file `name` under dir_fd into
// head; with count_lines, reads on through `buffer` to count all its lines
// (as count_file_lines does), otherwise the size of a larger file comes from
// its metadata. The same guarantees as count_file_lines.
std::expected<FileHead, LineError> read_file_head(int dir_fd, const char* name, bool follow_symlinks,
                                                  std::span<char> head, bool count_lines, std::span<char> buffer);

// "not a regular file", or the system's text for the error number.
std::string line_error_text(const LineError& error);

namespace detail {
// The most one read(2) transfers on Linux.
inline constexpr std::size_t MAX_READ = 0x7ffff000;
// Opens the file for reading chunks; the descriptor, or the error.
std::expected<int, LineError> open_regular_reading(int dir_fd, const char* name, bool follow_symlinks);
// The next chunk into buffer, checking the type where a non-regular file
// could pass for one; its size (0 at the end), or the error.
std::expected<std::size_t, LineError> next_chunk(int fd, std::span<char> buffer, bool first);
void close_file(int fd);
// Opens a file that must be regular, for reads at offsets.
std::expected<int, LineError> open_regular_file(int dir_fd, const char* name, bool follow_symlinks);
// Up to buffer.size() bytes from offset (0 at the end), or the error.
std::expected<std::size_t, LineError> read_at(int fd, std::span<char> buffer, std::uint64_t offset);
}  // namespace detail

template <class Chunk>
std::expected<void, LineError> read_file_chunks(int dir_fd, const char* name, bool follow_symlinks,
                                                std::span<char> buffer, Chunk&& chunk) {
  if (buffer.size() > detail::MAX_READ) buffer = buffer.first(detail::MAX_READ);
  auto fd = detail::open_regular_reading(dir_fd, name, follow_symlinks);
  if (!fd) return std::unexpected(fd.error());
  for (bool first = true;; first = false) {
    auto got = detail::next_chunk(*fd, buffer, first);
    if (!got) {
      detail::close_file(*fd);
      return std::unexpected(got.error());
    }
    if (*got > 0) chunk(std::span<const char>(buffer.data(), *got));
    if (*got < buffer.size()) break;
  }
  detail::close_file(*fd);
  return {};
}

}  // namespace dirtally
