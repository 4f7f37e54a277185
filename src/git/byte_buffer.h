#pragma once
// A growable byte buffer that is not zero-filled: inflated objects are
// written over it straight away, and a thread's buffers are reused from one
// object to the next. Large ones are mapped pages of their own, so that
// memory given back goes back to the system, not to an allocator's arena
// where it would stay for the rest of the run.
#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace dirtally {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      free();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      idle_ = std::exchange(other.idle_, 0);
    }
    return *this;
  }
  ~ByteBuffer() { free(); }

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_, size_}; }

  // Room for n bytes, keeping the first size() bytes; false when the memory
  // cannot be had (a corrupt object may claim any size).
  bool reserve(std::size_t n) {
    if (n <= capacity_) return true;
    char* grown = allocate(n);
    if (grown == nullptr) return false;
    if (size_ > 0) std::memcpy(grown, data_, size_);
    const std::size_t size = size_;
    free();
    data_ = grown;
    capacity_ = n;
    size_ = size;
    return true;
  }
  void set_size(std::size_t n) { size_ = n; }
  void clear() { size_ = 0; }
  // Gives large room back once it has gone unused: after 16 objects in a
  // row that needed less than a quarter of it. Neighbours in a pack are
  // often alike in size, so room is rarely given back and made again, and
  // one large object does not keep its room for the rest of a thread's
  // reads. Call with the size the last object needed.
  void release_unused(std::size_t used, std::size_t kept) {
    if (capacity_ <= kept || used >= capacity_ / 4) {
      idle_ = 0;
    } else if (++idle_ >= 16) {
      *this = ByteBuffer();
    }
  }

 private:
  static constexpr std::size_t MAPPED = std::size_t{1} << 20;

  static char* allocate(std::size_t n) {
    if (n < MAPPED) return static_cast<char*>(::operator new(n, std::nothrow));
    void* pages = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
  }
  void free() {
    if (data_ == nullptr) return;
    if (capacity_ < MAPPED) {
      ::operator delete(data_);
    } else {
      ::munmap(data_, capacity_);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  unsigned idle_ = 0;
};

}  // namespace dirtally
