/*
 * Checks, repairs or escapes byte strings that may not be UTF-8. The three jobs share one decoder,
 * which reports a character or an ill-formed piece together with its length, and each caller
 * advances by that length until the input ends. Validation and lossy conversion first jump over
 * ASCII runs, while quoting decodes every position because ASCII characters may need escapes too.
 */
#include "util/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace dirtally {

namespace {

#include "util/unicode_tables.inc"

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// One step of decoding: either a whole well-formed character, or the maximal
// ill-formed subsequence starting here (always at least one byte), which is
// the unit that becomes a single U+FFFD.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Needs pos to be inside bytes. As an example, E2 82 AC starts with 2 from the lead byte, becomes
// 0x82 after the second byte and 0x20AC after the third, with length 3.
Decoded decode_at(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  // Only the second byte has a range narrower than 80..BF; that is what rules
  // out overlongs (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
  std::size_t trailing;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  char32_t code_point;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    code_point = lead & 0x0Fu;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    code_point = lead & 0x07u;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {0, 1, false};
  }

  std::size_t length = 1;
  for (; length <= trailing; ++length) {
    // A sequence cut off by the end of the input counts as one ill-formed piece, so pos plus
    // length never passes the end.
    if (pos + length >= bytes.size()) return {0, length, false};
    const unsigned char next = byte(pos + length);
    const unsigned char low = length == 1 ? second_low : 0x80;
    const unsigned char high = length == 1 ? second_high : 0xBF;
    // The offending byte is left out of the length, since it may start a character of its own. In
    // ED A0 80 the A0 exceeds 9F, so ED is reported alone, and A0 and 80 follow as separate
    // pieces.
    if (next < low || next > high) return {0, length, false};
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  return {code_point, length, true};
}

// Skips ASCII eight bytes at a time; most names are plain ASCII.
std::size_t skip_ascii(std::string_view bytes, std::size_t pos) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
  while (pos + 8 <= bytes.size()) {
    std::uint64_t word;
    // Copying avoids an unaligned load, and byte order doesn't matter because the mask tests the
    // top bit of all eight bytes.
    std::memcpy(&word, bytes.data() + pos, sizeof word);
    if (word & HIGH_BITS) break;
    pos += 8;
  }
  while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
  return pos;
}

template <std::size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], char32_t code_point) {
  // Finds the first range starting after the code point, so only the one before it can contain it.
  // This relies on the table being sorted and free of overlaps.
  const auto* it = std::upper_bound(std::begin(ranges), std::end(ranges), code_point,
                                    [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return it != std::begin(ranges) && code_point <= std::prev(it)->last;
}

void append_hex(std::string& out, std::uint32_t value, bool upper, int min_digits) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Eight digits hold any 32-bit value. They are produced lowest first and then copied out in
  // reverse, so 0x0A with min_digits 2 becomes "0A".
  char buffer[8];
  int count = 0;
  do {
    buffer[count++] = digits[value & 0xFu];
    value >>= 4;
  } while (value != 0 || count < min_digits);
  while (count > 0) out += buffer[--count];
}

void append_escaped(std::string& out, char32_t code_point, std::string_view encoded) {
  switch (code_point) {
    case U'\0':
      out += "\\0";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\\':
      out += "\\\\";
      return;
    case U'"':
      out += "\\\"";
      return;
    case U'\'':
      out += "\\'";
      return;
    default:
      break;
  }
  if (in_ranges(GRAPHEME_EXTEND_RANGES, code_point) || in_ranges(NON_PRINTABLE_RANGES, code_point)) {
    out += "\\u{";
    append_hex(out, static_cast<std::uint32_t>(code_point), false, 1);
    out += '}';
    return;
  }
  // Printable characters keep their original bytes, so nothing has to be encoded again.
  out += encoded;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while ((pos = skip_ascii(bytes, pos)) < bytes.size()) {
    const Decoded decoded = decode_at(bytes, pos);
    if (!decoded.valid) return false;
    pos += decoded.length;
  }
  return true;
}

void append_lossy_utf8(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size());
  std::size_t run_start = 0;  // start of the valid run not yet copied
  std::size_t pos = 0;
  while ((pos = skip_ascii(bytes, pos)) < bytes.size()) {
    const Decoded decoded = decode_at(bytes, pos);
    if (!decoded.valid) {
      // Copies the valid bytes before the bad piece in one go. For 61 FF 62 this appends 61, then
      // the replacement, and run_start moves to 2, leaving 62 for the final append.
      out.append(bytes.substr(run_start, pos - run_start));
      out += REPLACEMENT_CHARACTER;
      run_start = pos + decoded.length;
    }
    pos += decoded.length;
  }
  // When the input ends in a bad piece, run_start equals the size and this appends nothing.
  out.append(bytes.substr(run_start));
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  append_lossy_utf8(out, bytes);
  return out;
}

std::string debug_quote(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Decoded decoded = decode_at(bytes, pos);
    if (decoded.valid) {
      append_escaped(out, decoded.code_point, bytes.substr(pos, decoded.length));
    } else {
      // Escapes each byte of the ill-formed piece separately, so the original bytes can still be
      // read from the output, unlike in the lossy form.
      for (std::size_t i = 0; i < decoded.length; ++i) {
        out += "\\x";
        append_hex(out, static_cast<unsigned char>(bytes[pos + i]), true, 2);
      }
    }
    pos += decoded.length;
  }
  out += '"';
  return out;
}

}  // namespace dirtally
