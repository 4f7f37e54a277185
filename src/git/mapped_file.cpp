/*
 * Maps a regular file read-only and ties the mapping to a move-only object, whose destructor
 * unmaps it.
 */
#include "git/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace dirtally {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // Moving onto itself would otherwise unmap the data and keep the stale pointer.
  if (this != &other) {
    this->~MappedFile();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::expected<MappedFile, int> map_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first, since close may change errno.
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  MappedFile file;
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(EINVAL);
  }
  // mmap refuses a length of 0, so an empty file keeps the null pointer and size 0, which the
  // destructor skips.
  if (st.st_size > 0) {
    void* data = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    // The mapping outlives the descriptor, which can be closed below.
    file.data_ = static_cast<const std::uint8_t*>(data);
    file.size_ = static_cast<std::size_t>(st.st_size);
  }
  ::close(fd);
  return file;
}

}  // namespace dirtally
