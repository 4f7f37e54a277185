// The quick path's kernel, compiled twice: for every x86-64 processor
// (SSE2), and for those with AVX2, chosen once at run time.
#include "sloc/plain_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "sloc/tokens.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dirtally::sloc {

namespace baseline {
// The kernel source is included twice with this macro as its switch; the two namespaces keep the
// second set of definitions from clashing with the first.
#define SLOC_KERNEL_AVX2 0
#include "sloc/plain_kernel.inc"
#undef SLOC_KERNEL_AVX2
}  // namespace baseline

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
namespace avx2 {
#define SLOC_KERNEL_AVX2 1
#include "sloc/plain_kernel.inc"
#undef SLOC_KERNEL_AVX2
}  // namespace avx2
#pragma GCC pop_options
#endif

namespace detail {

const char* count_plain_lines_sse2(const Syntax* syntax, const char* p, const char* end, LineKinds& counts) {
  return syntax ? baseline::count_plain_lines(syntax, p, end, counts) : baseline::count_text_lines(p, end, counts);
}

// On x86-64 this doesn't check the processor, so a direct caller must know that AVX2 and POPCNT
// are there; elsewhere it falls back to the baseline kernel.
const char* count_plain_lines_avx2(const Syntax* syntax, const char* p, const char* end, LineKinds& counts) {
#if defined(__x86_64__)
  return syntax ? avx2::count_plain_lines(syntax, p, end, counts) : avx2::count_text_lines(p, end, counts);
#else
  return count_plain_lines_sse2(syntax, p, end, counts);
#endif
}

}  // namespace detail

const char* count_plain_lines(const Syntax* syntax, const char* p, const char* end, LineKinds& counts) {
#if defined(__x86_64__)
  using Kernel = const char* (*)(const Syntax*, const char*, const char*, LineKinds&);
  // Initialised once, even when several threads make the first call together; later calls reuse
  // the pointer.
  static const Kernel kernel = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? detail::count_plain_lines_avx2
                                                                              : detail::count_plain_lines_sse2;
  }();
  return kernel(syntax, p, end, counts);
#else
  return detail::count_plain_lines_sse2(syntax, p, end, counts);
#endif
}

}  // namespace dirtally::sloc
