// The language table loader on arbitrary text. It must never crash; what it
// refuses is located inside the text, and what it accepts is JSON whose
// records, read independently with simdjson's DOM, are what it returned.
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "fuzz_check.h"
#include "linguist/table_reader.h"

namespace {

namespace dom = simdjson::dom;
using linguist::Language;
using linguist::LanguageMap;

// "... at line L column C", with L and C inside the text (C may stand just
// past the end of its line).
void check_location(std::string_view text, const std::string& message) {
  // The last occurrence is taken, so the same words earlier in the message do no harm. Something
  // must stand before it: a message that is only a place is refused.
  const size_t at = message.rfind(" at line ");
  fuzz::require(at != std::string::npos && at > 0, "message names a place", message);
  unsigned long line = 0, column = 0;
  char rest = 0;
  const int got = std::sscanf(message.c_str() + at, " at line %lu column %lu%c", &line, &column, &rest);
  fuzz::require(got == 2, "message ends with the place", message);
  fuzz::require(line >= 1 && column >= 1, "place counts from 1", message);
  size_t start = 0;
  for (unsigned long l = 1; l < line; ++l) {
    const size_t nl = text.find('\n', start);
    fuzz::require(nl != std::string_view::npos, "line is inside the text", message);
    start = nl + 1;
  }
  const size_t end = std::min(text.find('\n', start), text.size());
  fuzz::require(column - 1 <= end - start, "column is inside the line", message);
}

std::string str(dom::element e) { return std::string(e.get_string().value()); }

// Null and the empty string stay distinct, and the comparison of records tells them apart.
std::optional<std::string> optional_str(dom::element e) {
  if (e.is_null()) return std::nullopt;
  return str(e);
}

// Null gives no list, while an empty array gives a list with nothing in it.
std::optional<std::vector<std::string>> optional_list(dom::element e) {
  if (e.is_null()) return std::nullopt;
  std::vector<std::string> out;
  for (dom::element item : e.get_array()) out.push_back(str(item));
  return out;
}

// A key that matches no branch leaves the record unchanged, so unknown fields have no effect on
// the comparison.
void set_field(std::string_view key, dom::element v, Language& out) {
  if (key == "type") {
    const std::string t = str(v);
    out.type = t == "programming" ? linguist::LanguageType::Programming
               : t == "markup"    ? linguist::LanguageType::Markup
               : t == "prose"     ? linguist::LanguageType::Prose
                                  : linguist::LanguageType::Data;
  } else if (key == "ace_mode") {
    out.ace_mode = str(v);
  } else if (key == "tm_scope") {
    out.tm_scope = str(v);
  } else if (key == "language_id") {
    out.language_id = v.get_int64().value();
  } else if (key == "extensions") {
    out.extensions = optional_list(v);
  } else if (key == "filenames") {
    out.filenames = optional_list(v);
  } else if (key == "aliases") {
    out.aliases = optional_list(v);
  } else if (key == "interpreters") {
    out.interpreters = optional_list(v);
  } else if (key == "color") {
    out.color = optional_str(v);
  } else if (key == "codemirror_mode") {
    out.codemirror_mode = optional_str(v);
  } else if (key == "codemirror_mime_type") {
    out.codemirror_mime_type = optional_str(v);
  } else if (key == "group") {
    out.group = optional_str(v);
  } else if (key == "fs_name") {
    out.fs_name = optional_str(v);
  } else if (key == "wrap") {
    // A null leaves the value that Language starts with.
    if (!v.is_null()) out.wrap = v.get_bool().value();
  }
}

// The order matters: a record written as an array has its values in these places, from type at
// index 0 to wrap at index 13. For records written as objects the list only tells known fields
// from unknown ones.
constexpr std::string_view FIELDS[] = {
    "type",         "ace_mode", "tm_scope",        "language_id",          "extensions", "filenames", "aliases",
    "interpreters", "color",    "codemirror_mode", "codemirror_mime_type", "group",      "fs_name",   "wrap"};

// Takes both forms of a record, an object with named fields or an array of values by position, and
// fills them through the same set_field.
Language record(dom::element e) {
  Language out;
  if (e.is_object()) {
    std::vector<std::string_view> seen;
    for (auto [key, value] : e.get_object()) {
      // Only known fields must be unique; an unknown key may be repeated.
      if (std::ranges::find(FIELDS, key) != std::end(FIELDS)) {
        fuzz::require(std::ranges::find(seen, key) == seen.end(), "no field twice in an accepted record", key);
        seen.push_back(key);
      }
      set_field(key, value, out);
    }
  } else {
    size_t i = 0;
    for (dom::element value : e.get_array()) {
      // Must come before FIELDS is indexed, as a longer array would read past its end. The check
      // after the loop refuses a shorter one.
      fuzz::require(i < std::size(FIELDS), "an accepted record array has 14 values");
      set_field(FIELDS[i++], value, out);
    }
    fuzz::require(i == std::size(FIELDS), "an accepted record array has 14 values");
  }
  return out;
}

// A field added to Language has to be added here, and in set_field and FIELDS, to be compared at
// all.
bool same(const Language& a, const Language& b) {
  return a.type == b.type && a.ace_mode == b.ace_mode && a.tm_scope == b.tm_scope && a.language_id == b.language_id &&
         a.extensions == b.extensions && a.filenames == b.filenames && a.aliases == b.aliases &&
         a.interpreters == b.interpreters && a.color == b.color && a.codemirror_mode == b.codemirror_mode &&
         a.codemirror_mime_type == b.codemirror_mime_type && a.group == b.group && a.fs_name == b.fs_name &&
         a.wrap == b.wrap;
}

// Whether the text holds a \u escape of a surrogate. JSON's grammar allows a
// lone one, and the loader takes it in a value it skips; simdjson refuses it
// anywhere.
bool has_surrogate_escape(std::string_view text) {
  for (size_t i = text.find("\\u"); i != std::string_view::npos; i = text.find("\\u", i + 2)) {
    unsigned unit = 0;
    // Near the end of the text this may be shorter than four characters, which the test on end
    // below rejects.
    const auto hex = text.substr(i + 2, 4);
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), unit, 16);
    // from_chars stops at the first character that is not a hex digit, so end shows whether all
    // four were digits. "D83D" passes and lies in the surrogate range; "D83" followed by a quote
    // does not pass.
    if (error == std::errc() && end == hex.data() + 4 && unit >= 0xD800 && unit <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto table = linguist::parse_languages(text);
  if (!table) {
    check_location(text, table.error());
    return 0;
  }

  dom::parser parser;
  dom::element doc;
  // The names and strings read from doc live in the parser, which therefore has to outlast the
  // comparison.
  const auto error = parser.parse(text.data(), text.size()).get(doc);
  // Limits of the DOM reader, not faults of the text: the loader skips what
  // it does not need without them.
  if (error == simdjson::DEPTH_ERROR || error == simdjson::NUMBER_ERROR) return 0;
  // Both conditions are needed: a string error in a text without such an escape goes on to fail
  // the next check.
  if (error == simdjson::STRING_ERROR && has_surrogate_escape(text)) return 0;
  fuzz::require(error == simdjson::SUCCESS, "an accepted table is JSON", simdjson::error_message(error));
  fuzz::require(doc.is_object(), "an accepted table is an object");

  LanguageMap expected;
  // Assigning through the index makes the last record win when a language name is repeated, so the
  // loader has to do the same to pass.
  for (auto [name, value] : doc.get_object()) expected[std::string(name)] = record(value);
  // With equal sizes, finding each expected name in the table also shows that the table holds no
  // others.
  fuzz::require(expected.size() == table->size(), "same languages");
  for (const auto& [name, language] : expected) {
    auto it = table->find(name);
    fuzz::require(it != table->end(), "language present", name);
    fuzz::require(same(it->second, language), "record read as the DOM reads it", name);
  }
  return 0;
}
