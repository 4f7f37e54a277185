// The vector kernels, compiled twice: for every x86-64 processor (SSE2),
// and for those with AVX2, chosen once at run time.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "sloc/plain_lines.h"
#include "sloc/prefix_set.h"
#include "sloc/tokens.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dirtally::sloc {

namespace baseline {
// The kernel source is included once per namespace, so both builds define the same function names
// without a clash. The macro is 0 here and 1 in the avx2 copy, and is undefined in between so that
// it can be defined anew.
#define SLOC_KERNEL_AVX2 0
#include "sloc/kernels.inc"
#undef SLOC_KERNEL_AVX2
}  // namespace baseline

#if defined(__x86_64__)
// Clang (the fuzz build) takes the target per function; GCC per region.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif
namespace avx2 {
#define SLOC_KERNEL_AVX2 1
#include "sloc/kernels.inc"
#undef SLOC_KERNEL_AVX2
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace detail {

// A null syntax goes to the text kernel, which gets no scanner: LineKindCounter::scan_line reads
// through syntax_ and must not run without one.
const char* count_plain_lines_sse2(const Syntax* syntax, const char* p, const char* end, LineKinds& counts,
                                   const LineScanner& scanner) {
  return syntax ? baseline::count_plain_lines(syntax, p, end, counts, scanner)
                : baseline::count_text_lines(p, end, counts);
}

// On x86-64 this does not check the processor, so the caller must know that AVX2 and popcnt are
// there.
const char* count_plain_lines_avx2(const Syntax* syntax, const char* p, const char* end, LineKinds& counts,
                                   const LineScanner& scanner) {
#if defined(__x86_64__)
  return syntax ? avx2::count_plain_lines(syntax, p, end, counts, scanner) : avx2::count_text_lines(p, end, counts);
#else
  return count_plain_lines_sse2(syntax, p, end, counts, scanner);
#endif
}

}  // namespace detail

namespace {

// Relaxed order is enough, as the flag publishes no other data.
std::atomic<bool> baseline_only{false};

bool use_avx2() {
#if defined(__x86_64__)
  static const bool avx2 = [] {
    __builtin_cpu_init();  // may run before the constructors that would call it
    // The avx2 region is compiled for both features, so a processor with only one of them gets the
    // baseline.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  }();
  // The processor is probed once, but the flag is read on every call.
  return avx2 && !baseline_only.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

}  // namespace

// Passing false only lifts the override; the processor check still decides.
void detail::use_baseline_kernels(bool baseline) { baseline_only.store(baseline, std::memory_order_relaxed); }

const char* count_plain_lines(const Syntax* syntax, const char* p, const char* end, LineKinds& counts,
                              const LineScanner& scanner) {
  return use_avx2() ? detail::count_plain_lines_avx2(syntax, p, end, counts, scanner)
                    : detail::count_plain_lines_sse2(syntax, p, end, counts, scanner);
}

const char* find_prefix(const PrefixSet& set, const char* p, const char* end, const char* limit) {
#if defined(__x86_64__)
  // Needs the #if, since namespace avx2 exists only on x86-64.
  if (use_avx2()) return avx2::find_prefix(set, p, end, limit);
#endif
  return baseline::find_prefix(set, p, end, limit);
}

// Bit i stands for p + i: a mask of 0b1001 makes LineKindCounter::scan try p and p + 3.
std::uint64_t prefix_mask(const PrefixSet& set, const char* p, const char* end, const char* limit) {
#if defined(__x86_64__)
  if (use_avx2()) return avx2::prefix_mask(set, p, end, limit);
#endif
  return baseline::prefix_mask(set, p, end, limit);
}

}  // namespace dirtally::sloc
