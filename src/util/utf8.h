#pragma once
// Byte strings from the operating system (paths, arguments) turned into text.
#include <string>
#include <string_view>

namespace dirtally {

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Appends the bytes as UTF-8, each maximal ill-formed subsequence replaced by
// one U+FFFD (the Unicode Standard's recommended practice, as WHATWG decodes).
void append_lossy_utf8(std::string& out, std::string_view bytes);
std::string lossy_utf8(std::string_view bytes);

// The quoted, escaped debug form of a byte string: "..." with \t \r \n \\ \"
// \' \0, \u{hex} for non-printable characters and grapheme-extending marks,
// and \xNN for every byte that is not part of valid UTF-8.
std::string debug_quote(std::string_view bytes);

}  // namespace dirtally
