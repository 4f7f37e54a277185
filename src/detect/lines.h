#pragma once
// Linguist's first and last lines of a file, which the modeline and XML
// strategies search. A line terminator is CRLF, CR or LF.
#include <cstddef>
#include <span>
#include <string>

namespace dirtally::detect {

// The end of the first `count` terminated lines: just past the count-th
// terminator (a CRLF counts once), or past the last one when there are
// fewer; 0 when there is none. An unterminated last line is never included.
std::size_t header_end(std::span<const char> data, int count);

// The start of the last lines, as Linguist finds them by scanning backwards
// byte by byte: each CR and each LF is a terminator there (so a CRLF counts
// twice), `count` of them are looked for, one more when the data ends with
// one, and the lines start just past the earliest found (past both bytes of a
// CRLF found at its CR). The data's size when there is none, so the first
// line is never included.
std::size_t footer_start(std::span<const char> data, int count);

// Whether the data ends with a terminator.
bool ends_with_terminator(std::span<const char> data);

// Appends the bytes with each terminator written as one '\n'.
void append_lines(std::string& out, std::span<const char> bytes);

}  // namespace dirtally::detect
