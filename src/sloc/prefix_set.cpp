#include "sloc/prefix_set.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace dirtally::sloc {

void PrefixSet::add(std::string_view token) {
  const char a = token[0];
  const bool two = token.size() > 1;
  const char b = two ? token[1] : 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (first[i].bytes[0] != a) continue;
    if (!has_second[i]) return;  // a one-byte prefix already covers it
    if (!two) {
      has_second[i] = false;
      return;
    }
    if (second[i].bytes[0] == b) return;
  }
  if (count == CAPACITY) {
    every = true;
    return;
  }
  std::memset(first[count].bytes, a, 16);
  std::memset(second[count].bytes, b, 16);
  has_second[count] = two;
  ++count;
}

namespace {

bool matches(const PrefixSet& set, const char* p, const char* end) {
  for (std::size_t j = 0; j < set.count; ++j)
    if (*p == set.first[j].bytes[0] && (!set.has_second[j] || (end - p >= 2 && p[1] == set.second[j].bytes[0])))
      return true;
  return false;
}

}  // namespace

namespace {

#if defined(__x86_64__)
// The 16 bits of positions p to p + 15; p + 17 must be readable.
inline unsigned lane_mask(const PrefixSet& set, const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  __m128i hit = _mm_setzero_si128();
  for (std::size_t j = 0; j < set.count; ++j) {
    __m128i one = _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(set.first[j].bytes)));
    if (set.has_second[j])
      one = _mm_and_si128(one,
                          _mm_cmpeq_epi8(next, _mm_load_si128(reinterpret_cast<const __m128i*>(set.second[j].bytes))));
    hit = _mm_or_si128(hit, one);
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

}  // namespace

std::uint64_t prefix_mask(const PrefixSet& set, const char* p, const char* end, const char* limit) {
  const std::size_t size = end - p < 64 ? static_cast<std::size_t>(end - p) : 64;
  const std::uint64_t valid = size == 64 ? ~0ULL : (1ULL << size) - 1;
  if (set.every) return valid;
  std::uint64_t mask = 0;
  std::size_t i = 0;
#if defined(__x86_64__)
  for (; i < size && limit - (p + i) >= 17; i += 16) mask |= static_cast<std::uint64_t>(lane_mask(set, p + i)) << i;
#endif
  for (; i < size; ++i) mask |= static_cast<std::uint64_t>(matches(set, p + i, limit)) << i;
  return mask & valid;
}

const char* find_prefix(const PrefixSet& set, const char* p, const char* end, const char* limit) {
  if (p >= end) return end;
  if (set.every) return p;
#if defined(__x86_64__)
  for (; p < end && limit - p >= 17; p += 16) {
    auto mask = lane_mask(set, p);
    if (end - p < 16) mask &= (1u << (end - p)) - 1;
    if (mask) return p + std::countr_zero(mask);
  }
#endif
  // A second byte past end is read only within limit.
  for (; p < end; ++p)
    if (matches(set, p, limit)) return p;
  return end;
}

}  // namespace dirtally::sloc
