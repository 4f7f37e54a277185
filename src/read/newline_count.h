#pragma once
// Counting line feed bytes (0x0A) in a buffer, the inner loop of --lines.
#include <cstddef>
#include <cstdint>

namespace dirtally {

// The number of 0x0A bytes in data[0, size). Uses AVX2 where the processor
// has it, SSE2 on any other x86-64, a plain loop elsewhere.
std::uint64_t count_newlines(const char* data, std::size_t size);

namespace detail {

// Each path on its own, for tests and benchmarks.
std::uint64_t count_newlines_scalar(const char* data, std::size_t size);
#if defined(__x86_64__)
std::uint64_t count_newlines_sse2(const char* data, std::size_t size);
// Only to be called when cpu_has_avx2().
std::uint64_t count_newlines_avx2(const char* data, std::size_t size);
bool cpu_has_avx2();
#endif

}  // namespace detail
}  // namespace dirtally
