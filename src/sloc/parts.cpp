#include "sloc/parts.h"

#include <cstring>

namespace dirtally::sloc {
namespace {

// Where part k starts: after the first line feed at or past the byte before
// k * PART_SIZE, so that the line which holds that byte stays in part k - 1.
std::size_t part_start(std::span<const char> bytes, std::size_t k) {
  if (k == 0) return 0;
  const auto from = static_cast<std::size_t>(k * PART_SIZE - 1);
  if (from >= bytes.size()) return bytes.size();
  const void* lf = std::memchr(bytes.data() + from, '\n', bytes.size() - from);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1 : bytes.size();
}

}  // namespace

LineKinds count_line_kinds_in_parts(const Syntax* syntax, std::span<const char> bytes) {
  if (bytes.size() < PARTS_FROM) return count_line_kinds(syntax, bytes);
  const std::size_t parts = part_count(bytes.size());
  std::vector<std::size_t> starts(parts + 1);
  for (std::size_t k = 0; k < parts; ++k) starts[k] = part_start(bytes, k);
  starts[parts] = bytes.size();
  struct Never {};
  auto counted = count_in_parts<Never>(syntax, parts, [&](std::size_t k, LineKindCounter& counter) {
    counter.feed(bytes.subspan(starts[k], starts[k + 1] - starts[k]));
    return std::expected<void, Never>{};
  });
  return *counted;
}

}  // namespace dirtally::sloc
