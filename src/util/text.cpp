/*
 * Trims, lowercases and normalizes short texts byte by byte without any locale, the extension form
 * being built from the other two.
 */
#include "util/text.h"

namespace dirtally {

namespace {

// Unicode White_Space, as the UTF-8 sequences that end or begin a text.
constexpr std::string_view WHITE_SPACE[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

// Byte length of the one white space sequence at the front, such as 3 for E3 80 80; the 0 for no
// match, or for empty text, ends the loop in trim.
size_t leading_space(std::string_view text) {
  for (auto ws : WHITE_SPACE)
    if (text.starts_with(ws)) return ws.size();
  return 0;
}

size_t trailing_space(std::string_view text) {
  for (auto ws : WHITE_SPACE)
    if (text.ends_with(ws)) return ws.size();
  return 0;
}

}  // namespace

// Printable ASCII is never white space: the usual case needs no table search.
static bool plain(char c) { return c > ' ' && c < '\x7f'; }

// The result is a view into the caller's bytes, so it must not outlive them.
std::string_view trim(std::string_view text) {
  if (text.empty() || (plain(text.front()) && plain(text.back()))) return text;
  while (size_t n = leading_space(text)) text.remove_prefix(n);
  while (size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

void ascii_lower_in_place(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  ascii_lower_in_place(out);
  return out;
}

std::optional<std::string> normalize_ext(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  size_t dots = text.find_first_not_of('.');
  // Text made of dots alone yields an empty string, not an absent one: "..." gives "", while "
  // .TAR.gz " gives "tar.gz".
  text.remove_prefix(dots == std::string_view::npos ? text.size() : dots);
  return ascii_lower(text);
}

}  // namespace dirtally
