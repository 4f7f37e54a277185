/*
 * Appends JSON to the caller's string, with a stack of open containers that records each one's
 * style and whether it has members yet. A key sets after_key_ and the next value clears it, so
 * that value adds no separator; a value without a key inside a container counts as an array
 * element and writes its own. The begin and end calls must pair up.
 */
#include "render/json_writer.h"

#include <charconv>

#include "util/utf8.h"

namespace dirtally {

void append_json_escaped(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
  // escaped as controls.
  auto needs_escape = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; };
  for (size_t i = 0; i < text.size();) {
    // Copy the run of bytes that stand as they are in one go.
    size_t run = i;
    while (run < text.size() && !needs_escape(text[run])) ++run;
    out.append(text.substr(i, run - i));
    if (run == text.size()) break;
    const char c = text[run];
    i = run + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\u00";
        out += HEX[byte >> 4];
        out += HEX[byte & 0xF];
      }
    }
  }
}

void JsonWriter::begin(char bracket, const JsonStyle& style) {
  // Must come before the push: the separator belongs to the enclosing container.
  before_value();
  out_ += bracket;
  frames_.push_back(Frame{&style, false});
}

void JsonWriter::end(char bracket) {
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame.any) out_ += frame.style->close;
  out_ += bracket;
}

void JsonWriter::escaped_key(std::string_view name) {
  next_member();
  out_ += '"';
  append_json_escaped(out_, name);
  out_ += '"';
  out_ += frames_.back().style->colon;
  after_key_ = true;
}

void JsonWriter::prepared_key(std::string_view quoted_key_and_colon) {
  next_member();
  out_ += quoted_key_and_colon;
  after_key_ = true;
}

void JsonWriter::string(std::string_view raw_bytes) {
  before_value();
  out_ += '"';
  if (is_valid_utf8(raw_bytes)) {
    append_json_escaped(out_, raw_bytes);
  } else {
    append_json_escaped(out_, lossy_utf8(raw_bytes));
  }
  out_ += '"';
}

void JsonWriter::number(std::uint64_t value) {
  before_value();
  // The largest value, 18446744073709551615, has exactly 20 digits, so to_chars cannot run out of
  // room.
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

}  // namespace dirtally
