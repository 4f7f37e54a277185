#include "read/newline_count.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dirtally {
namespace detail {

std::uint64_t count_newlines_scalar(const char* data, std::size_t size) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < size; ++i) count += data[i] == '\n';
  return count;
}

#if defined(__x86_64__)

// Both vector paths compare four vectors per step and subtract each result
// (0 or -1 per byte) from its own 8-bit accumulator, so a lane gains at most
// one per step: after 255 steps at most, the lanes are summed into 64 bits
// with a sum of absolute differences against zero.
constexpr std::size_t MAX_STEPS = 255;

// 0xFF in each byte of the 16 at p that is a line feed, 0 elsewhere.
inline __m128i line_feeds_sse2(const char* p, __m128i lf) {
  return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i line_feeds_avx2(const char* p, __m256i lf) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), lf);
}

std::uint64_t count_newlines_sse2(const char* data, std::size_t size) {
  constexpr std::size_t WIDTH = 16, STEP = 4 * WIDTH;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;  // two 64-bit sums
  std::size_t i = 0;
  while (size - i >= STEP) {
    const std::size_t steps = (size - i) / STEP < MAX_STEPS ? (size - i) / STEP : MAX_STEPS;
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (std::size_t s = 0; s < steps; ++s, i += STEP) {
      a0 = _mm_sub_epi8(a0, line_feeds_sse2(data + i, lf));
      a1 = _mm_sub_epi8(a1, line_feeds_sse2(data + i + WIDTH, lf));
      a2 = _mm_sub_epi8(a2, line_feeds_sse2(data + i + 2 * WIDTH, lf));
      a3 = _mm_sub_epi8(a3, line_feeds_sse2(data + i + 3 * WIDTH, lf));
    }
    total = _mm_add_epi64(total, _mm_sad_epu8(a0, zero));
    total = _mm_add_epi64(total, _mm_sad_epu8(a1, zero));
    total = _mm_add_epi64(total, _mm_sad_epu8(a2, zero));
    total = _mm_add_epi64(total, _mm_sad_epu8(a3, zero));
  }
  // At most three whole vectors are left, then fewer than 16 bytes.
  __m128i rest = zero;
  for (; size - i >= WIDTH; i += WIDTH) rest = _mm_sub_epi8(rest, line_feeds_sse2(data + i, lf));
  total = _mm_add_epi64(total, _mm_sad_epu8(rest, zero));
  const auto sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(total)) +
                   static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
  return sum + count_newlines_scalar(data + i, size - i);
}

[[gnu::target("avx2")]] std::uint64_t count_newlines_avx2(const char* data, std::size_t size) {
  constexpr std::size_t WIDTH = 32, STEP = 4 * WIDTH;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  __m256i total = zero;  // four 64-bit sums
  std::size_t i = 0;
  while (size - i >= STEP) {
    const std::size_t steps = (size - i) / STEP < MAX_STEPS ? (size - i) / STEP : MAX_STEPS;
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (std::size_t s = 0; s < steps; ++s, i += STEP) {
      a0 = _mm256_sub_epi8(a0, line_feeds_avx2(data + i, lf));
      a1 = _mm256_sub_epi8(a1, line_feeds_avx2(data + i + WIDTH, lf));
      a2 = _mm256_sub_epi8(a2, line_feeds_avx2(data + i + 2 * WIDTH, lf));
      a3 = _mm256_sub_epi8(a3, line_feeds_avx2(data + i + 3 * WIDTH, lf));
    }
    total = _mm256_add_epi64(total, _mm256_sad_epu8(a0, zero));
    total = _mm256_add_epi64(total, _mm256_sad_epu8(a1, zero));
    total = _mm256_add_epi64(total, _mm256_sad_epu8(a2, zero));
    total = _mm256_add_epi64(total, _mm256_sad_epu8(a3, zero));
  }
  __m256i rest = zero;
  for (; size - i >= WIDTH; i += WIDTH) rest = _mm256_sub_epi8(rest, line_feeds_avx2(data + i, lf));
  total = _mm256_add_epi64(total, _mm256_sad_epu8(rest, zero));
  const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
  const auto sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(pair)) +
                   static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pair, pair)));
  return sum + count_newlines_scalar(data + i, size - i);
}

bool cpu_has_avx2() {
  __builtin_cpu_init();  // may run before the constructors that would call it
  return __builtin_cpu_supports("avx2");
}

#endif

}  // namespace detail

std::uint64_t count_newlines(const char* data, std::size_t size) {
#if defined(__x86_64__)
  using Kernel = std::uint64_t (*)(const char*, std::size_t);
  static const Kernel kernel = detail::cpu_has_avx2() ? detail::count_newlines_avx2 : detail::count_newlines_sse2;
  return kernel(data, size);
#else
  return detail::count_newlines_scalar(data, size);
#endif
}

}  // namespace dirtally
