// Byte strings made text: validity agrees with simdjson's validator, lossy
// conversion agrees with a plain WHATWG decoder, and the debug form is valid
// UTF-8 that decodes back to the very bytes it quotes.
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>

#include "../support/utf8_encode.h"
#include "fuzz_check.h"
#include "util/utf8.h"

namespace {

// The three bytes of U+FFFD, the replacement character.
constexpr std::string_view FFFD = "\xEF\xBF\xBD";

// The WHATWG "UTF-8 decode" algorithm, byte by byte, keeping each valid
// sequence's own bytes.
std::string whatwg_lossy(std::string_view bytes) {
  std::string out;
  // needed is how many continuation bytes the current lead asks for, with 0 meaning between
  // sequences; seen is how many have come; start is where the lead stands.
  size_t needed = 0, seen = 0, start = 0;
  // The range allowed for the next continuation byte. Some leads narrow it for the byte right
  // after them.
  unsigned lower = 0x80, upper = 0xBF;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (b <= 0x7F) {
        out += static_cast<char>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // After E0 a byte below A0 would spell a code point that fits in two bytes; after ED a
        // byte above 9F would spell a surrogate.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
      } else if (b >= 0xF0 && b <= 0xF4) {
        // After F0 a byte below 90 would be an overlong form; after F4 a byte above 8F would go
        // past U+10FFFF.
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
      } else {
        // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence, and each becomes
        // one replacement.
        out += FFFD;
      }
      start = i;
      continue;
    }
    // The bytes read so far become a single replacement, and the byte that broke the sequence is
    // read again as a possible lead. E2 82 41 gives one U+FFFD and then "A".
    if (b < lower || b > upper) {
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out += FFFD;
      --i;  // the byte starts afresh
      continue;
    }
    // The narrowed range holds for the first continuation byte only.
    lower = 0x80;
    upper = 0xBF;
    if (++seen == needed) {
      // Adds one for the lead: E2 82 AC has needed at 2 and copies three bytes.
      out.append(bytes.substr(start, needed + 1));
      needed = seen = 0;
    }
  }
  // A sequence cut off by the end of the input gives one replacement, however many of its bytes
  // were there.
  if (needed != 0) out += FFFD;
  return out;
}

std::optional<std::uint32_t> hex_value(std::string_view digits) {
  // Six digits are at most 24 bits, so the sum cannot overflow.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

// Reads a debug form back into bytes; nothing when it is not one.
std::optional<std::string> unquote(std::string_view quoted) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string_view s = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '"') return std::nullopt;  // an inner quote is always escaped
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return std::nullopt;
    const char e = s[i + 1];
    // From here i stands just after the escape letter, where the x and u cases look for their
    // digits.
    i += 2;
    switch (e) {
      case '0':
        out += '\0';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case '\'':
        out += '\'';
        break;
      case 'x': {
        // Two digits give at most FF, so the value fits the one raw byte it stands for.
        auto v = i + 2 <= s.size() ? hex_value(s.substr(i, 2)) : std::nullopt;
        if (!v) return std::nullopt;
        out += static_cast<char>(*v);
        i += 2;
        break;
      }
      case 'u': {
        if (i >= s.size() || s[i] != '{') return std::nullopt;
        size_t close = s.find('}', i);
        if (close == std::string_view::npos) return std::nullopt;
        auto v = hex_value(s.substr(i + 1, close - i - 1));
        // Surrogates and values above 10FFFF have no UTF-8 form to append.
        if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
        test_support::append_utf8(out, static_cast<char32_t>(*v));
        i = close + 1;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const bool valid = dirtally::is_valid_utf8(bytes);
  fuzz::require(valid == simdjson::validate_utf8(bytes.data(), bytes.size()), "validity agrees with simdjson");

  const std::string lossy = dirtally::lossy_utf8(bytes);
  fuzz::require(simdjson::validate_utf8(lossy.data(), lossy.size()), "lossy output is valid UTF-8");
  fuzz::require(!valid || lossy == bytes, "valid text is copied unchanged");
  fuzz::require(lossy == whatwg_lossy(bytes), "lossy output matches the WHATWG decoder");

  // Ends in a lone lead byte on purpose: if bytes starts with A9, the two would form a valid
  // character, yet the C3 must stay as it is and A9 must still be replaced.
  std::string appended = "prefix\xC3";
  dirtally::append_lossy_utf8(appended, bytes);
  fuzz::require(appended == "prefix\xC3" + lossy, "appending keeps what is there and adds the same");

  const std::string quoted = dirtally::debug_quote(bytes);
  fuzz::require(simdjson::validate_utf8(quoted.data(), quoted.size()), "debug form is valid UTF-8");
  for (char c : quoted) {
    // Made unsigned so that bytes from 80 up do not compare as negative where char is signed.
    const auto b = static_cast<unsigned char>(c);
    fuzz::require(b >= 0x20 && b != 0x7F, "debug form has no control character");
  }
  const auto back = unquote(quoted);
  fuzz::require(back.has_value(), "debug form is well formed", quoted);
  fuzz::require(*back == bytes, "debug form reads back to the same bytes", quoted);
  return 0;
}
