/*
 * Wraps POSIX file calls so that callers see whole results: reads resume after a signal or a short
 * count, and failures come back as errno values or through errno itself.
 */
#include "util/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace dirtally {

ssize_t read_at_most(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's own position alone, so callers can read different ranges of
    // one fd at once.
    const ssize_t got = ::pread(fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool read_all(int fd, std::size_t size_hint, std::string& content) {
  // The hint only sizes the reservation; reading goes on until read returns 0, and after a failure
  // content keeps what was already appended.
  content.reserve(content.size() + size_hint);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

std::expected<std::string, int> read_whole_file(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  std::string content;
  const bool read = read_all(fd, 4096, content);
  // Saved before close, which may overwrite errno; it means something only when the read failed.
  const int error = errno;
  ::close(fd);
  if (!read) return std::unexpected(error);
  return content;
}

std::expected<std::string, int> real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which must be freed here.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::unexpected(errno);
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace dirtally
