#pragma once
// A growable byte buffer that is not zero-filled: inflated objects are
// written over it straight away, and a thread's buffers are reused from one
// object to the next.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace dirtally {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_.get(), size_}; }

  // Room for n bytes, keeping the first size() bytes; false when the memory
  // cannot be had (a corrupt object may claim any size).
  bool reserve(std::size_t n) {
    if (n <= capacity_) return true;
    std::unique_ptr<char[]> grown(new (std::nothrow) char[n]);
    if (!grown) return false;
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = n;
    return true;
  }
  void set_size(std::size_t n) { size_ = n; }
  void clear() { size_ = 0; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace dirtally
