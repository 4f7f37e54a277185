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
  const void* cr = std::memchr(begin, '\r', lf_at - from);
  return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data.data()) : lf_at;
}

// The last occurrence of c before `end`, or SIZE_MAX.
std::size_t last_before(std::span<const char> data, char c, std::size_t end) {
  const void* found = memrchr(data.data(), c, end);
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data.data()) : SIZE_MAX;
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
  if (data.empty()) return 0;
  if (ends_with_terminator(data)) ++count;
  // The nearest CR and LF below the scan position, each searched again only
  // once the scan has passed it.
  std::size_t lf = last_before(data, '\n', data.size());
  std::size_t cr = last_before(data, '\r', data.size());
  std::size_t earliest = SIZE_MAX;
  for (int found = 0; found < count; ++found) {
    const std::size_t at = lf == SIZE_MAX ? cr : cr == SIZE_MAX ? lf : (lf > cr ? lf : cr);
    if (at == SIZE_MAX) break;
    earliest = at;
    if (at == lf)
      lf = at == 0 ? SIZE_MAX : last_before(data, '\n', at);
    else
      cr = at == 0 ? SIZE_MAX : last_before(data, '\r', at);
  }
  if (earliest == SIZE_MAX) return data.size();
  const bool crlf = data[earliest] == '\r' && earliest + 1 < data.size() && data[earliest + 1] == '\n';
  return earliest + (crlf ? 2 : 1);
}

void append_lines(std::string& out, std::span<const char> bytes) {
  if (bytes.empty()) return;
  std::size_t from = 0;
  while (from < bytes.size()) {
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
