// Linguist's binary test without its character-set detector: known
// prefixes, then a NUL byte.
#include <cstring>
#include <string_view>

#include "detect/strategies.h"

namespace dirtally::detect {
namespace {

using namespace std::string_view_literals;

struct Prefix {
  std::string_view bytes;
  bool binary;
};

// In Linguist's order: PostScript, PNG, GIF, PDF, the UTF-32 byte order
// marks, JPEG, the UTF-16 byte order marks.
constexpr Prefix PREFIXES[] = {
    {"%!PS-Adobe-"sv, false},
    {"\x89PNG\r\n\x1a\n"sv, true},
    {"GIF87a"sv, true},
    {"GIF89a"sv, true},
    {"%PDF-"sv, true},
    {"\x00\x00\xfe\xff"sv, false},
    {"\xff\xfe\x00\x00"sv, false},
    {"\xff\xd8\xff"sv, true},
    {"\xfe\xff"sv, false},
    {"\xff\xfe"sv, false},
};

constexpr std::size_t NUL_SCOPE = 1024 * 1024;

}  // namespace

bool is_binary(std::span<const char> content) {
  if (content.empty()) return false;
  const std::string_view text(content.data(), content.size());
  for (const auto& prefix : PREFIXES)
    if (text.starts_with(prefix.bytes)) return prefix.binary;
  return std::memchr(text.data(), '\0', std::min(text.size(), NUL_SCOPE)) != nullptr;
}

}  // namespace dirtally::detect
