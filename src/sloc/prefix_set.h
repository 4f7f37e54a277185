#pragma once
// A small set of token prefixes (their first one or two bytes) searched for
// with vector compares (sloc/kernels.cpp): what can start a token the line
// classifier acts on in one state.
#include <array>
#include <cstdint>
#include <string_view>

namespace dirtally::sloc {

struct PrefixSet {
  static constexpr std::size_t CAPACITY = 16;
  std::array<char, CAPACITY> first{};
  std::array<char, CAPACITY> second{};
  std::array<bool, CAPACITY> has_second{};
  std::uint8_t count = 0;
  // More prefixes than it holds: every byte is taken as a candidate.
  bool every = false;

  // Adds the first two bytes (or the one) of a non-empty token.
  void add(std::string_view token);
};

// Whether a prefix of the set starts at p; a second byte is read only
// before limit.
bool prefix_at(const PrefixSet& set, const char* p, const char* limit);

// The first position in [p, end) where a prefix of the set starts, or end;
// conservative: a candidate may turn out not to be a token. Reads may go as
// far as limit (at least end), never beyond.
const char* find_prefix(const PrefixSet& set, const char* p, const char* end, const char* limit);

// Where prefixes of the set start in [p, min(p + 64, end)), as bits from p;
// conservative and bounded like find_prefix.
std::uint64_t prefix_mask(const PrefixSet& set, const char* p, const char* end, const char* limit);

}  // namespace dirtally::sloc
