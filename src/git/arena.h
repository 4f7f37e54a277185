#pragma once
// Memory for a large byte array written once, front to back: its own
// mapping, with transparent huge pages asked for, so that writing it faults
// once per 2 MiB instead of once per 4 KiB (costly on virtual machines), and
// what is reserved but never written never becomes resident.
#include <cstddef>
#include <optional>

namespace dirtally {

class ByteArena {
 public:
  ByteArena() = default;
  ByteArena(ByteArena&& other) noexcept;
  ByteArena& operator=(ByteArena&& other) noexcept;
  ~ByteArena();

  // capacity bytes; none when the system refuses them.
  static std::optional<ByteArena> reserve(std::size_t capacity);
  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
  void* base_ = nullptr;
  std::size_t mapped_ = 0;
};

}  // namespace dirtally
