/*
 * Reserves address space with mmap and hands out a huge-page-aligned start inside it. reserve()
 * fills the three fields together, moves empty the source, and so each mapping has one owner that
 * unmaps it.
 */
#include "git/arena.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace dirtally {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

}  // namespace

ByteArena::ByteArena(ByteArena&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      base_(std::exchange(other.base_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)) {}

ByteArena& ByteArena::operator=(ByteArena&& other) noexcept {
  if (this != &other) {
    this->~ByteArena();
    data_ = std::exchange(other.data_, nullptr);
    base_ = std::exchange(other.base_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

ByteArena::~ByteArena() {
  // Unmaps from base_, since data_ may lie further inside the mapping.
  if (base_ != nullptr) ::munmap(base_, mapped_);
}

std::optional<ByteArena> ByteArena::reserve(std::size_t capacity) {
  ByteArena arena;
  // Success with a null data(), as mmap refuses a length of zero.
  if (capacity == 0) return arena;
  // One huge page more, to start the array on a huge page's boundary.
  if (capacity > SIZE_MAX - HUGE_PAGE) return std::nullopt;
  std::size_t length = capacity + HUGE_PAGE;
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return std::nullopt;
  // Rounds up to 2 MiB: base 0x201000 gives 0x400000. The start moves by less than HUGE_PAGE, so
  // capacity bytes still fit.
  auto start = (reinterpret_cast<std::uintptr_t>(base) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  // Only advice: where huge pages are off, small ones serve.
  ::madvise(reinterpret_cast<void*>(start), capacity, MADV_HUGEPAGE);
  arena.base_ = base;
  arena.mapped_ = length;
  arena.data_ = reinterpret_cast<char*>(start);
  return arena;
}

}  // namespace dirtally
