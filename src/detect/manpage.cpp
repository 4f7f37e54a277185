// Linguist's man-page names, without a regular expression:
//   \.(?:[1-9](?![0-9])[a-z_0-9]*|0p|n|man|mdoc)(?:\.in)?$   (caseless)
// Ruby's $ ends every line, so a name with a newline in it is tried at each.
#include <string_view>

#include "detect/strategies.h"

namespace dirtally::detect {
namespace {

bool equals_lowered(std::string_view text, std::string_view lowered) {
  if (text.size() != lowered.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lowered[i]) return false;
  return true;
}

bool is_word(char c) {
  const char l = lower(c);
  return (l >= 'a' && l <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the text ends with a man-page section suffix.
bool ends_with_section(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view section = text.substr(dot + 1);
  if (equals_lowered(section, "0p") || equals_lowered(section, "n") || equals_lowered(section, "man") ||
      equals_lowered(section, "mdoc"))
    return true;
  if (section.empty() || section[0] < '1' || section[0] > '9') return false;
  if (section.size() > 1 && section[1] >= '0' && section[1] <= '9') return false;
  for (char c : section)
    if (!is_word(c)) return false;
  return true;
}

bool ends_like_manpage(std::string_view text) {
  if (ends_with_section(text)) return true;
  return text.size() >= 3 && equals_lowered(text.substr(text.size() - 3), ".in") &&
         ends_with_section(text.substr(0, text.size() - 3));
}

}  // namespace

bool is_manpage_name(std::string_view path) {
  for (std::size_t end = path.find('\n'); end != std::string_view::npos; end = path.find('\n', end + 1))
    if (ends_like_manpage(path.substr(0, end))) return true;
  return ends_like_manpage(path);
}

}  // namespace dirtally::detect
