/*
 * Finds where a file's first and last lines lie, and copies bytes with uniform line ends. The
 * header search jumps forward with memchr, the footer search steps back from the end, and both
 * return offsets for slicing the span. Such slices can then be appended to a string as
 * '\n'-terminated text.
 */
#include "detect/lines.h"

#include <cstring>

namespace dirtally::detect {
namespace {

// The first CR or LF at or after `from`, or the size.
std::size_t next_terminator(std::span<const char> data, std::size_t from) {
  const char* begin = data.data() + from;
  const std::size_t left = data.size() - from;
  const void* lf = std::memchr(begin, '\n', left);
  const std::size_t lf_at = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data.data()) : data.size();
  // The search stops at the LF, since a later CR cannot come first.
  const void* cr = std::memchr(begin, '\r', lf_at - from);
  return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data.data()) : lf_at;
}

}  // namespace

std::size_t header_end(std::span<const char> data, int count) {
  std::size_t end = 0;
  if (data.empty()) return 0;
  for (int found = 0; found < count; ++found) {
    const std::size_t at = next_terminator(data, end);
    if (at == data.size()) break;
    end = at + (data[at] == '\r' && at + 1 < data.size() && data[at + 1] == '\n' ? 2 : 1);
  }
  return end;
}

bool ends_with_terminator(std::span<const char> data) {
  return !data.empty() && (data.back() == '\n' || data.back() == '\r');
}

std::size_t footer_start(std::span<const char> data, int count) {
  if (ends_with_terminator(data)) ++count;
  // Byte by byte from the end: the last lines are near, whatever the size.
  std::size_t earliest = 0;
  int found = 0;
  for (std::size_t at = data.size(); at > 0 && found < count;) {
    --at;
    if (data[at] == '\n' || data[at] == '\r') {
      earliest = at;
      ++found;
    }
  }
  if (found == 0) return data.size();
  // With "a\r\nb\r\n" and a count of 2, three terminators are sought, at offsets 5, 4 and 2; the
  // last is an LF, so the result is 3, where "b" starts.
  const bool crlf = data[earliest] == '\r' && earliest + 1 < data.size() && data[earliest + 1] == '\n';
  return earliest + (crlf ? 2 : 1);
}

void append_lines(std::string& out, std::span<const char> bytes) {
  if (bytes.empty()) return;
  std::size_t from = 0;
  while (from < bytes.size()) {
    // Only CRs need rewriting; LFs are copied with the text around them.
    const void* cr = std::memchr(bytes.data() + from, '\r', bytes.size() - from);
    if (!cr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
    out.append(bytes.data() + from, at - from);
    out += '\n';
    from = at + (at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1);
  }
  out.append(bytes.data() + from, bytes.size() - from);
}

}  // namespace dirtally::detect
