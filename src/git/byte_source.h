#pragma once
// A file read forward through a buffer, for parsers that must not hold the
// whole file in memory (a mapping would count it all as resident).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dirtally {

class ByteSource {
 public:
  ByteSource(int fd, std::uint64_t size);

  // Makes n bytes available at data(); false when the file ends first or a
  // read fails (error() then holds its errno).
  bool want(std::size_t n) { return available() >= n || refill(n); }
  const unsigned char* data() const { return buffer_.data() + begin_; }
  std::size_t available() const { return end_ - begin_; }
  // Moves past n available bytes.
  void advance(std::size_t n) { begin_ += n; }
  // Moves past n bytes, available or not; false past the end of the file.
  bool skip(std::uint64_t n);
  std::uint64_t remaining() const { return size_ - position(); }
  int error() const { return error_; }
  // Back to the start of the file.
  void rewind();

 private:
  // Reads on until n bytes are available.
  bool refill(std::size_t n);
  std::uint64_t position() const { return file_offset_ - (end_ - begin_); }

  int fd_;
  std::uint64_t size_;
  // The file offset of buffer_[end_].
  std::uint64_t file_offset_ = 0;
  std::vector<unsigned char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
};

}  // namespace dirtally
