#include "read/file_kinds.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "read/file_reading.h"
#include "sloc/parts.h"

namespace dirtally {
namespace {

// Feeds part k of the file to counter: from after the first line feed at or
// past the byte before k * PART_SIZE, to the first line feed at or past the
// last byte of the part's range (the last part: to the end).
std::expected<void, LineError> feed_part(int fd, std::size_t k, bool last, sloc::LineKindCounter& counter) {
  const auto buffer = std::make_unique<char[]>(READ_BUFFER_SIZE);
  const std::uint64_t final_byte = (k + 1) * sloc::PART_SIZE - 1;
  std::uint64_t offset = k == 0 ? 0 : k * sloc::PART_SIZE - 1;  // of the next read
  bool before_start = k > 0;
  for (;;) {
    auto got = detail::read_at(fd, std::span<char>(buffer.get(), READ_BUFFER_SIZE), offset);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return {};
    const std::uint64_t base = offset;  // of buffer[0]
    offset += *got;
    const char* begin = buffer.get();
    const char* end = begin + *got;
    if (before_start) {
      const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', *got));
      if (!lf) continue;
      begin = lf + 1;
      before_start = false;
      // A line that starts past the range belongs to the next part.
      if (!last && base + static_cast<std::uint64_t>(begin - buffer.get()) > final_byte) return {};
    }
    if (!last && offset > final_byte) {
      const char* from = std::max<const char*>(begin, buffer.get() + (final_byte - base));
      if (const auto* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)))) {
        counter.feed(std::span<const char>(begin, lf + 1));
        return {};
      }
    }
    counter.feed(std::span<const char>(begin, end));
  }
}

}  // namespace

std::expected<sloc::LineKinds, LineError> count_file_kinds_in_parts(int dir_fd, const char* name, bool follow_symlinks,
                                                                    std::uint64_t size, const sloc::Syntax* syntax) {
  auto fd = detail::open_regular_file(dir_fd, name, follow_symlinks);
  if (!fd) return std::unexpected(fd.error());
  const std::size_t parts = std::max<std::size_t>(1, sloc::part_count(size));
  auto counted = sloc::count_in_parts<LineError>(syntax, parts, [&](std::size_t k, sloc::LineKindCounter& counter) {
    return feed_part(*fd, k, k + 1 == parts, counter);
  });
  detail::close_file(*fd);
  return counted;
}

}  // namespace dirtally
