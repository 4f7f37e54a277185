#pragma once
// A small JSON writer: objects, arrays, keys, strings with the reports'
// escaping, and numbers. How a container is laid out (compact, indented,
// or one line with spaces) is a style given when it is opened, so the same
// writer gives every layout the reports use.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dirtally {

struct JsonStyle {
  // Before the first member.
  std::string_view open;
  // Between members.
  std::string_view separator;
  // Between a key and its value.
  std::string_view colon;
  // After the last member; nothing when there is none.
  std::string_view close;
};

inline constexpr JsonStyle COMPACT{"", ",", ":", ""};

// Appends text as the inside of a JSON string: backslash, double quote and
// control characters escaped, everything else as it is.
void append_json_escaped(std::string& out, std::string_view text);

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object(const JsonStyle& style) { begin('{', style); }
  void end_object() { end('}'); }
  void begin_array(const JsonStyle& style) { begin('[', style); }
  void end_array() { end(']'); }

  // A member's key, written as it is: a name of the program's own. Inline,
  // with the separators, as the reports write several per directory.
  void key(std::string_view name) {
    next_member();
    out_ += '"';
    out_ += name;
    out_ += '"';
    out_ += frames_.back().style->colon;
    after_key_ = true;
  }
  // A member's key from outside text, escaped.
  void escaped_key(std::string_view name);
  // A key and its separator written once ahead, as key() would write them.
  void prepared_key(std::string_view quoted_key_and_colon);
  // Raw bytes as a string; bytes that are not UTF-8 become U+FFFD.
  void string(std::string_view raw_bytes);
  void number(std::uint64_t value);
  void null();
  // Text written as it is, for what the caller lays out itself.
  void raw(std::string_view text) { out_ += text; }

  std::string& out() { return out_; }

 private:
  struct Frame {
    const JsonStyle* style;
    bool any;
  };
  void begin(char bracket, const JsonStyle& style);
  void end(char bracket);
  // The separator before a member or an array element.
  void next_member() {
    Frame& frame = frames_.back();
    out_ += frame.any ? frame.style->separator : frame.style->open;
    frame.any = true;
  }
  // An array element comes without a key.
  void before_value() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!frames_.empty()) next_member();
  }

  std::string& out_;
  std::vector<Frame> frames_;
  bool after_key_ = false;
};

}  // namespace dirtally
