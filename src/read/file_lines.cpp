/*
 * Reads single files named relative to an open directory descriptor, giving a line count, a first
 * block with size and lines, or a block at an offset. Sequential counting runs through the
 * header's read_file_chunks, which opens, calls next_chunk until a read comes back short, and
 * closes; read_file_head has its own loop and an owning descriptor. Both put off the fstat type
 * check to the reads that leave the type in doubt, while offset reads check it on opening.
 * Failures come back as a LineError made from errno, or as NOT_REGULAR.
 */
#include "read/file_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "read/newline_count.h"
#include "util/os_error.h"

namespace dirtally {
namespace {

// No failed call sets errno to 0, so 0 is free to mean this case, and line_error_text tells the
// two apart by it.
constexpr LineError NOT_REGULAR{0};
using detail::MAX_READ;

// Closes its descriptor on every return path of read_file_head. Copying is deleted because a
// second owner would close the same number again, by then perhaps another thread's file. It must
// be given an open descriptor, so the caller tests for -1 first.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

int open_file(int dir_fd, const char* name, bool follow_symlinks) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once instead of waiting, and
  // O_NOCTTY keeps a terminal from becoming the controlling one. O_NOFOLLOW concerns only the last
  // component of name.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_symlinks ? 0 : O_NOFOLLOW);
  int fd;
  do fd = ::openat(dir_fd, name, flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Bytes read, or -1 with errno set; retries interrupted reads.
ssize_t read_chunk(int fd, std::span<char> buffer) {
  ssize_t got;
  do got = ::read(fd, buffer.data(), buffer.size());
  while (got < 0 && errno == EINTR);
  return got;
}

// Empty when fd is a regular file.
std::expected<void, LineError> check_regular(int fd) {
  struct stat st;
  // Asks the open descriptor, not the name, so the answer holds for the file being read even if
  // the name has since been replaced.
  if (::fstat(fd, &st) != 0) return std::unexpected(LineError{errno});
  if (!S_ISREG(st.st_mode)) return std::unexpected(NOT_REGULAR);
  return {};
}

// What a failed read means: a directory, or a FIFO or socket with a writer
// but nothing to read yet (O_NONBLOCK), is not a regular file.
LineError read_error(int fd, int error_number) {
  if (error_number == EISDIR) return NOT_REGULAR;
  if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
    // A regular file that reports EAGAIN keeps that error. The number came in as an argument, so
    // this fstat cannot overwrite it.
    auto regular = check_regular(fd);
    if (!regular) return regular.error();
  }
  return LineError{error_number};
}

}  // namespace

std::expected<std::uint64_t, LineError> count_file_lines(int dir_fd, const char* name, bool follow_symlinks,
                                                         std::span<char> buffer, std::uint64_t* size) {
  // With an empty buffer a read returns 0, which is never less than the buffer's size, so the loop
  // of read_file_chunks would not end.
  if (buffer.empty()) return std::unexpected(LineError{EINVAL});
  std::uint64_t newlines = 0;
  std::uint64_t total = 0;
  // Starting as a line feed makes an empty file 0 lines. "a\nb" has one line feed and ends in b,
  // so it gives 2, as does "a\nb\n".
  char last = '\n';
  auto read = read_file_chunks(dir_fd, name, follow_symlinks, buffer, [&](std::span<const char> chunk) {
    newlines += count_newlines(chunk.data(), chunk.size());
    // back() needs a non-empty chunk; read_file_chunks hands over no empty ones.
    last = chunk.back();
    total += chunk.size();
  });
  if (!read) return std::unexpected(read.error());
  if (size) *size = total;
  return newlines + (last != '\n' ? 1 : 0);
}

namespace {

// Fills buffer from the file as far as it goes; bytes read, or -1. As when
// counting lines, a read short of what was asked is the end of a regular
// file, so a small file takes one read rather than a second that finds
// nothing.
ssize_t read_full(int fd, std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::size_t wanted = buffer.size() - filled;
    const ssize_t got = read_chunk(fd, buffer.subspan(filled));
    if (got < 0) return -1;
    filled += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < wanted) break;
  }
  return static_cast<ssize_t>(filled);
}

}  // namespace

std::expected<FileHead, LineError> read_file_head(int dir_fd, const char* name, bool follow_symlinks,
                                                  std::span<char> head, bool count_lines, std::span<char> buffer) {
  if (head.empty() || buffer.empty()) return std::unexpected(LineError{EINVAL});
  if (buffer.size() > MAX_READ) buffer = buffer.first(MAX_READ);
  const int raw_fd = open_file(dir_fd, name, follow_symlinks);
  if (raw_fd < 0) return std::unexpected(LineError{errno});
  const FileDescriptor fd(raw_fd);

  // As when counting lines: the type is checked where a non-regular file
  // could pass for one, an empty first read and a full head.
  const ssize_t got = read_full(fd.get(), head);
  if (got < 0) return std::unexpected(read_error(fd.get(), errno));
  FileHead result{static_cast<std::size_t>(got), static_cast<std::uint64_t>(got), 0};
  if (result.head_size == 0 || result.head_size == head.size()) {
    if (auto regular = check_regular(fd.get()); !regular) return std::unexpected(regular.error());
  }
  std::uint64_t newlines = count_lines ? count_newlines(head.data(), result.head_size) : 0;
  char last = result.head_size > 0 ? head[result.head_size - 1] : '\n';
  // A head that was not filled holds the whole file, so its size is already right. A full one may
  // be only the start: with a 4-byte head, "ab\ncd\n" leaves size 4, one line feed and last c, and
  // the loop then reads "d\n" for size 6 and 2 lines.
  if (result.head_size == head.size()) {
    if (!count_lines) {
      struct stat st;
      if (::fstat(fd.get(), &st) != 0) return std::unexpected(LineError{errno});
      result.size = static_cast<std::uint64_t>(st.st_size);
      return result;
    }
    for (;;) {
      const ssize_t more = read_chunk(fd.get(), buffer);
      if (more < 0) return std::unexpected(read_error(fd.get(), errno));
      // Ends on an empty read, not a short one, so a file exactly as long as the head takes one
      // more read here, which finds nothing.
      if (more == 0) break;
      const auto size = static_cast<std::size_t>(more);
      newlines += count_newlines(buffer.data(), size);
      last = buffer[size - 1];
      result.size += size;
    }
  }
  if (count_lines) result.lines = newlines + (last != '\n' ? 1 : 0);
  return result;
}

std::expected<std::uint64_t, LineError> file_size(int dir_fd, const char* name, bool follow_symlinks) {
  struct stat st;
  // The file is not opened, so no read permission on it is needed. An unfollowed link is itself
  // examined and so gives NOT_REGULAR, not the ELOOP that opening it gives.
  if (::fstatat(dir_fd, name, &st, follow_symlinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(LineError{errno});
  if (!S_ISREG(st.st_mode)) return std::unexpected(NOT_REGULAR);
  return static_cast<std::uint64_t>(st.st_size);
}

namespace detail {

// The type is still unchecked on return: next_chunk must be called with first set for the first
// read. The caller closes the descriptor with close_file.
std::expected<int, LineError> open_regular_reading(int dir_fd, const char* name, bool follow_symlinks) {
  const int fd = open_file(dir_fd, name, follow_symlinks);
  if (fd < 0) return std::unexpected(LineError{errno});
  return fd;
}

std::expected<std::size_t, LineError> next_chunk(int fd, std::span<char> buffer, bool first) {
  const ssize_t got = read_chunk(fd, buffer);
  if (got < 0) return std::unexpected(read_error(fd, errno));
  const auto length = static_cast<std::size_t>(got);
  // A FIFO without a writer reads as empty, and an endless device such as /dev/zero fills the
  // buffer. One check is enough, as later chunks come from the same open file.
  if (first && (length == 0 || length == buffer.size())) {
    if (auto regular = check_regular(fd); !regular) return std::unexpected(regular.error());
  }
  return length;
}

void close_file(int fd) { ::close(fd); }

// Checks before any read because pread on a FIFO fails with ESPIPE, which read_error would pass on
// as a plain system error. On failure the descriptor is closed here, as the caller receives none.
std::expected<int, LineError> open_regular_file(int dir_fd, const char* name, bool follow_symlinks) {
  const int fd = open_file(dir_fd, name, follow_symlinks);
  if (fd < 0) return std::unexpected(LineError{errno});
  if (auto regular = check_regular(fd); !regular) {
    ::close(fd);
    return std::unexpected(regular.error());
  }
  return fd;
}

std::expected<std::size_t, LineError> read_at(int fd, std::span<char> buffer, std::uint64_t offset) {
  if (buffer.size() > MAX_READ) buffer = buffer.first(MAX_READ);
  ssize_t got;
  // pread takes its offset with the call and leaves the file position alone, so threads reading
  // different parts can share one descriptor.
  do got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
  while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected(read_error(fd, errno));
  return static_cast<std::size_t>(got);
}

}  // namespace detail

std::string line_error_text(const LineError& error) {
  return error.error_number == 0 ? std::string("not a regular file") : os_error_text(error.error_number);
}

}  // namespace dirtally
