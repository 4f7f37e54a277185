/*
 * Collects token prefixes of one or two bytes without duplicates and tests whether one starts at a
 * given byte.
 */
#include "sloc/prefix_set.h"

namespace dirtally::sloc {

void PrefixSet::add(std::string_view token) {
  const char a = token[0];
  const bool two = token.size() > 1;
  const char b = two ? token[1] : 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (first[i] != a) continue;
    if (!has_second[i]) return;  // a one-byte prefix already covers it
    if (!two) {
      has_second[i] = false;
      return;
    }
    if (second[i] == b) return;
  }
  // Reached only by a prefix not yet covered, so a repeat never sets the flag.
  if (count == CAPACITY) {
    every = true;
    return;
  }
  first[count] = a;
  second[count] = b;
  has_second[count] = two;
  ++count;
}

bool prefix_at(const PrefixSet& set, const char* p, const char* limit) {
  for (std::size_t j = 0; j < set.count; ++j)
    if (*p == set.first[j] && (!set.has_second[j] || (limit - p >= 2 && p[1] == set.second[j]))) return true;
  return false;
}

}  // namespace dirtally::sloc
