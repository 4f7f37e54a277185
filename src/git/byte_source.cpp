/*
 * Serves a file's bytes in order from one buffer: refill moves the unread bytes to its front
 * before reading more, so pointers from data() do not outlast it, while skip and rewind only move
 * offsets.
 */
#include "git/byte_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dirtally {

namespace {

constexpr std::size_t CHUNK = std::size_t{256} << 10;

}  // namespace

ByteSource::ByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size), buffer_(CHUNK) {}

bool ByteSource::refill(std::size_t n) {
  std::memmove(buffer_.data(), data(), available());
  end_ = available();
  begin_ = 0;
  if (n > buffer_.size()) buffer_.resize(std::max(n, 2 * buffer_.size()));
  while (end_ < n) {
    ssize_t got = ::pread(fd_, buffer_.data() + end_, buffer_.size() - end_, static_cast<off_t>(file_offset_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = errno;
    if (got <= 0) return false;
    end_ += static_cast<std::size_t>(got);
    file_offset_ += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool ByteSource::skip(std::uint64_t n) {
  if (n > remaining()) return false;
  if (n <= available()) {
    advance(static_cast<std::size_t>(n));
    return true;
  }
  // file_offset_ is already past the buffered bytes, so only the rest of n counts: with 100
  // buffered, skipping 300 adds 200.
  file_offset_ += n - available();
  begin_ = end_ = 0;
  return true;
}

void ByteSource::rewind() {
  file_offset_ = 0;
  begin_ = end_ = 0;
}

}  // namespace dirtally
