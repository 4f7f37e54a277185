#include "util/huge_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace dirtally {

namespace {

constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
// Address space set aside at the top of the heap once; it costs nothing
// until touched.
constexpr std::size_t HEAP_RESERVE = 64u << 20;
// glibc's own top padding, restored once the reserve is in place.
constexpr std::size_t DEFAULT_TOP_PAD = 128u << 10;

// Holds the unaligned start of the heap, so that nothing else is placed there.
void* volatile heap_head = nullptr;

}  // namespace

void prefer_huge_heap_pages() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
  return;  // another allocator, with its own ways
#else
  // Large blocks stay in the heap (and on huge pages) instead of being mapped
  // one by one, and freed memory at the top is kept for reuse.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, HEAP_RESERVE);
  // Occupy the heap up to the next huge-page boundary with one block that is
  // never touched, so that what is allocated next starts on that boundary;
  // asking for it makes the heap grow by the reserve.
  const auto brk_now = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  const std::uintptr_t top = brk_now - mallinfo2().keepcost;
  // Past the current top by a little at least, so that the block cannot be
  // cut from what the heap already has.
  const std::uintptr_t boundary = (brk_now + 64 + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  heap_head = std::malloc(boundary - top - 4 * sizeof(std::size_t));
  // Later growth, and the heaps of other threads, go back to small steps, so
  // that a tight address-space limit fails no allocation that would have
  // succeeded anyway.
  mallopt(M_TOP_PAD, DEFAULT_TOP_PAD);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(HUGE_PAGE - 1);
  if (heap_head != nullptr && end > boundary)
    ::madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE);
#endif
}

}  // namespace dirtally
