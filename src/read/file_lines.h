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

}  // namespace dirtally
