// Reading the Linguist table.
//
// simdjson's On-Demand reader does the fast work, but it reports only an error
// code, never a place, and it skips the values of keys nobody asks for without
// looking inside them. A small scalar checker covers both gaps: it locates
// every failure (it runs only once something has already gone wrong) and it
// validates the values of unknown keys, which the compiled-in table never has.
#include "linguist/table_reader.h"

#include <simdjson.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace linguist {
namespace {

namespace od = simdjson::ondemand;

// What went wrong and the byte offset where it was found.
struct Problem {
  std::size_t offset;
  std::string text;
};

constexpr bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Lines and columns count from 1; a column counts bytes.
std::string located(std::string_view text, const Problem& p) {
  const std::size_t end = p.offset < text.size() ? p.offset : text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return p.text + " at line " + std::to_string(line) + " column " + std::to_string(end - line_start + 1);
}

// A plain JSON grammar check with positions. Iterative, so that nesting depth
// cannot exhaust the stack.
class SyntaxChecker {
 public:
  using Result = std::expected<std::size_t, Problem>;

  explicit SyntaxChecker(std::string_view text) : s_(text) {}

  std::size_t skip_ws(std::size_t i) const {
    while (i < s_.size() && is_ws(s_[i])) ++i;
    return i;
  }

  // The first problem of the whole text read as one value, if it has one.
  std::optional<Problem> check_document() const {
    Result end = check_value(0, false);
    if (!end) return std::move(end.error());
    const std::size_t i = skip_ws(*end);
    if (i < s_.size()) return Problem{i, "trailing characters"};
    return std::nullopt;
  }

  // One value starting at i (after optional whitespace); gives the offset just
  // past it. With `decode`, strings must also be decodable: a \u escape of a
  // lone surrogate is well-formed JSON but cannot become UTF-8, so it is fine
  // in a skipped value and an error in a string that is kept.
  Result check_value(std::size_t i, bool decode) const {
    const std::size_t n = s_.size();
    std::string open;  // the enclosing containers, innermost last
    for (;;) {
      i = skip_ws(i);
      if (i == n) return fail(i, "EOF while parsing a value");
      const char c = s_[i];
      if (c == '{' || c == '[') {
        open.push_back(c);
        const char close = c == '{' ? '}' : ']';
        i = skip_ws(i + 1);
        if (i < n && s_[i] == close) {
          open.pop_back();
          ++i;
        } else {
          if (c == '{') {
            Result k = member_key(i, decode);
            if (!k) return k;
            i = *k;
          }
          continue;  // the first element
        }
      } else {
        Result r = scalar_at(i, decode);
        if (!r) return r;
        i = *r;
      }
      // A value ends just before i: close what it completes, or step to the
      // next element.
      for (;;) {
        if (open.empty()) return i;
        const bool object = open.back() == '{';
        const char close = object ? '}' : ']';
        i = skip_ws(i);
        if (i == n) return fail(i, object ? "EOF while parsing an object" : "EOF while parsing a list");
        if (s_[i] == close) {
          open.pop_back();
          ++i;
          continue;
        }
        if (s_[i] != ',') return fail(i, object ? "expected `,` or `}`" : "expected `,` or `]`");
        i = skip_ws(i + 1);
        if (i < n && s_[i] == close) return fail(i, "trailing comma");
        if (object) {
          Result k = member_key(i, decode);
          if (!k) return k;
          i = *k;
        }
        break;
      }
    }
  }

  // A string starting at the quote at i.
  Result string_at(std::size_t i, bool decode) const {
    const std::size_t n = s_.size();
    for (++i;;) {
      if (i >= n) return fail(n, "EOF while parsing a string");
      const auto c = static_cast<unsigned char>(s_[i]);
      if (c == '"') return i + 1;
      if (c == '\\') {
        if (i + 1 >= n) return fail(n, "EOF while parsing a string");
        const char e = s_[i + 1];
        if (e == 'u') {
          std::expected<std::uint32_t, Problem> unit = hex4(i + 2);
          if (!unit) return std::unexpected(std::move(unit.error()));
          std::size_t next = i + 6;
          if (decode && *unit >= 0xD800 && *unit <= 0xDFFF) {
            if (*unit >= 0xDC00) return fail(i, "lone trailing surrogate in hex escape");
            if (next + 1 >= n || s_[next] != '\\' || s_[next + 1] != 'u') {
              return fail(i, "lone leading surrogate in hex escape");
            }
            std::expected<std::uint32_t, Problem> low = hex4(next + 2);
            if (!low) return std::unexpected(std::move(low.error()));
            if (*low < 0xDC00 || *low > 0xDFFF) return fail(next, "lone leading surrogate in hex escape");
            next += 6;
          }
          i = next;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          i += 2;
        } else {
          return fail(i + 1, "invalid escape");
        }
      } else if (c < 0x20) {
        return fail(i, "control character (\\u0000-\\u001F) found while parsing a string");
      } else if (c < 0x80) {
        ++i;
      } else {
        const std::size_t len = utf8_length(i);
        if (len == TRUNCATED) return fail(n, "EOF while parsing a string");
        if (len == 0) return fail(i, "invalid UTF-8");
        i += len;
      }
    }
  }

 private:
  static std::unexpected<Problem> fail(std::size_t at, const char* what) { return std::unexpected(Problem{at, what}); }

  Result scalar_at(std::size_t i, bool decode) const {
    switch (s_[i]) {
      case '"':
        return string_at(i, decode);
      case 't':
        return literal_at(i, "true");
      case 'f':
        return literal_at(i, "false");
      case 'n':
        return literal_at(i, "null");
      default:
        if (s_[i] == '-' || is_digit(s_[i])) return number_at(i);
        return fail(i, "expected value");
    }
  }

  Result member_key(std::size_t i, bool decode) const {
    if (i >= s_.size()) return fail(i, "EOF while parsing an object");
    if (s_[i] != '"') return fail(i, "key must be a string");
    Result end = string_at(i, decode);
    if (!end) return end;
    i = skip_ws(*end);
    if (i >= s_.size()) return fail(i, "EOF while parsing an object");
    if (s_[i] != ':') return fail(i, "expected `:`");
    return i + 1;
  }

  std::expected<std::uint32_t, Problem> hex4(std::size_t i) const {
    std::uint32_t v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
      if (k >= s_.size()) return fail(s_.size(), "EOF while parsing a string");
      const char c = s_[k];
      std::uint32_t d = 0;
      if (is_digit(c)) {
        d = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail(k, "invalid escape");
      }
      v = v * 16 + d;
    }
    return v;
  }

  static constexpr std::size_t TRUNCATED = static_cast<std::size_t>(-1);

  // Length of the well-formed UTF-8 sequence at i; 0 when it is ill-formed,
  // TRUNCATED when the text ends inside a sequence that was well-formed so far.
  std::size_t utf8_length(std::size_t i) const {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s_[k]); };
    const unsigned lead = at(i);
    std::size_t len = 0;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3;
      if (lead == 0xE0) lo = 0xA0;  // overlong
      if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4;
      if (lead == 0xF0) lo = 0x90;  // overlong
      if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
      return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
      if (i + k >= s_.size()) return TRUNCATED;
      if (at(i + k) < (k == 1 ? lo : 0x80) || at(i + k) > (k == 1 ? hi : 0xBF)) return 0;
    }
    return len;
  }

  Result number_at(std::size_t i) const {
    const std::size_t n = s_.size();
    const auto digits = [&](std::size_t k) {
      while (k < n && is_digit(s_[k])) ++k;
      return k;
    };
    if (s_[i] == '-') ++i;
    if (i < n && s_[i] == '0') {
      ++i;
      if (i < n && is_digit(s_[i])) return fail(i, "invalid number");
    } else if (i < n && is_digit(s_[i])) {
      i = digits(i);
    } else {
      return fail(i, "invalid number");
    }
    if (i < n && s_[i] == '.') {
      ++i;
      if (i >= n || !is_digit(s_[i])) return fail(i, "invalid number");
      i = digits(i);
    }
    if (i < n && (s_[i] == 'e' || s_[i] == 'E')) {
      ++i;
      if (i < n && (s_[i] == '+' || s_[i] == '-')) ++i;
      if (i >= n || !is_digit(s_[i])) return fail(i, "invalid number");
      i = digits(i);
    }
    return i;
  }

  Result literal_at(std::size_t i, std::string_view word) const {
    for (std::size_t k = 0; k < word.size(); ++k, ++i) {
      if (i >= s_.size()) return fail(i, "EOF while parsing a value");
      if (s_[i] != word[k]) return fail(i, "invalid literal");
    }
    return i;
  }

  std::string_view s_;
};

// Field numbers; their order is also that of the array form of a record.
namespace field {
enum : unsigned {
  TYPE,
  ACE_MODE,
  TM_SCOPE,
  LANGUAGE_ID,
  EXTENSIONS,
  FILENAMES,
  ALIASES,
  INTERPRETERS,
  COLOR,
  CODEMIRROR_MODE,
  CODEMIRROR_MIME_TYPE,
  GROUP,
  FS_NAME,
  WRAP,
  COUNT,
};
}  // namespace field

constexpr std::array<std::string_view, field::COUNT> FIELD_NAMES = {
    "type",         "ace_mode", "tm_scope",        "language_id",          "extensions", "filenames", "aliases",
    "interpreters", "color",    "codemirror_mode", "codemirror_mime_type", "group",      "fs_name",   "wrap",
};

// Required fields come first; their order decides which one a "missing field"
// error names.
constexpr unsigned REQUIRED_FIELDS = 4;

std::optional<unsigned> field_index(std::string_view key) {
  for (unsigned k = 0; k < field::COUNT; ++k) {
    if (FIELD_NAMES[k] == key) return k;
  }
  return std::nullopt;
}

std::optional<LanguageType> language_type(std::string_view s) {
  if (s == "programming") return LanguageType::Programming;
  if (s == "data") return LanguageType::Data;
  if (s == "markup") return LanguageType::Markup;
  if (s == "prose") return LanguageType::Prose;
  return std::nullopt;
}

enum class Expect { Table, Record, String, StringList, Integer, Boolean };

const char* expected_text(Expect e) {
  switch (e) {
    case Expect::Table:
      return "an object of languages";
    case Expect::Record:
      return "a language record (an object or an array)";
    case Expect::String:
      return "a string";
    case Expect::StringList:
      return "a list of strings";
    case Expect::Integer:
      return "a signed 64-bit integer";
    case Expect::Boolean:
      return "a boolean";
  }
  return "a value";
}

// The kind of a well-formed value, judged by its first byte.
const char* kind_text(char first) {
  switch (first) {
    case '{':
      return "object";
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "boolean";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

bool kind_matches(Expect e, char first) {
  switch (e) {
    case Expect::Table:
      return first == '{';
    case Expect::Record:
      return first == '{' || first == '[';
    case Expect::String:
      return first == '"';
    case Expect::StringList:
      return first == '[';
    case Expect::Integer:
      return first == '-' || is_digit(first);
    case Expect::Boolean:
      return first == 't' || first == 'f';
  }
  return false;
}

class TableReader {
 public:
  // `padded` must be readable for SIMDJSON_PADDING bytes past its end.
  explicit TableReader(std::string_view padded) : text_(padded), check_(padded) {}

  std::expected<LanguageMap, std::string> read() {
    LanguageMap map;
    // A record takes some 190 bytes of the compiled-in table.
    map.reserve(text_.size() / 128);
    if (!read_table(map)) return std::unexpected(located(text_, *problem_));
    return map;
  }

 private:
  bool read_table(LanguageMap& map) {
    simdjson::padded_string_view input(text_.data(), text_.size(), text_.size() + simdjson::SIMDJSON_PADDING);
    if (auto e = parser_.iterate(input).get(doc_)) return fail_syntax(e);
    started_ = true;
    od::object root;
    if (auto e = doc_.get_object().get(root)) return fail_value(check_.skip_ws(0), e, Expect::Table, '\0');
    for (auto member : root) {
      od::field f;
      if (auto e = std::move(member).get(f)) return fail_syntax(e);
      std::size_t key_at = 0;
      std::string_view name;
      if (!read_key(f, key_at, name)) return false;
      // A later record of the same name replaces the earlier one.
      auto [entry, fresh] = map.try_emplace(std::string(name));
      if (!fresh) entry->second = Language{};
      if (!read_record(f.value(), entry->second)) return false;
    }
    // Only whitespace may follow the table.
    if (auto next = doc_.current_location(); !next.error()) {
      return fail(offset_of(next.value_unsafe()), "trailing characters");
    }
    return true;
  }

  // A key without escapes is used where it lies; only escaped ones are decoded.
  bool read_key(od::field& f, std::size_t& key_at, std::string_view& key) {
    const char* const raw = f.key().raw();
    key_at = offset_of(raw) - 1;
    const char* const end = text_.data() + text_.size();
    const char* p = raw;
    while (p < end && *p != '"' && *p != '\\') ++p;
    if (p < end && *p == '"') {
      key = std::string_view(raw, static_cast<std::size_t>(p - raw));
      return true;
    }
    if (auto e = f.unescaped_key().get(key)) return fail_key(key_at, e);
    return true;
  }

  bool read_record(od::value& v, Language& out) {
    const std::size_t at = offset_of(v.raw_json_token().data());
    if (at >= text_.size()) return fail_syntax(simdjson::TAPE_ERROR);
    if (text_[at] == '{') {
      od::object o;
      if (auto e = v.get_object().get(o)) return fail_value(at, e, Expect::Record, '}');
      return read_record_object(o, out);
    }
    if (text_[at] == '[') {
      od::array a;
      if (auto e = v.get_array().get(a)) return fail_value(at, e, Expect::Record, '}');
      return read_record_array(a, out);
    }
    return fail_value(at, simdjson::INCORRECT_TYPE, Expect::Record, '}');
  }

  bool read_record_object(od::object& o, Language& out) {
    std::uint32_t seen = 0;
    for (auto member : o) {
      od::field f;
      if (auto e = std::move(member).get(f)) return fail_syntax(e);
      std::size_t key_at = 0;
      std::string_view key;
      if (!read_key(f, key_at, key)) return false;
      od::value& v = f.value();
      const std::size_t at = offset_of(v.raw_json_token().data());
      const std::optional<unsigned> k = field_index(key);
      if (!k) {
        if (!check_unknown(at)) return false;
        continue;  // the reader skips the value when it moves on
      }
      const std::uint32_t bit = std::uint32_t{1} << *k;
      if (seen & bit) return fail(key_at, "duplicate field `" + std::string(FIELD_NAMES[*k]) + "`");
      seen |= bit;
      if (!read_field(*k, v, at, '}', out)) return false;
    }
    for (unsigned k = 0; k < REQUIRED_FIELDS; ++k) {
      if (!(seen & (std::uint32_t{1} << k))) {
        return fail(closing_bracket(), "missing field `" + std::string(FIELD_NAMES[k]) + "`");
      }
    }
    return true;
  }

  bool read_record_array(od::array& a, Language& out) {
    unsigned count = 0;
    for (auto element : a) {
      od::value v;
      if (auto e = std::move(element).get(v)) return fail_syntax(e);
      const std::size_t at = offset_of(v.raw_json_token().data());
      if (count == field::COUNT) {
        if (at >= text_.size() || text_[at] == ']' || text_[at] == ',') return fail_syntax(simdjson::TAPE_ERROR);
        return fail(at, "invalid length: a record array holds 14 values");
      }
      if (!read_field(count, v, at, ']', out)) return false;
      ++count;
    }
    if (count < field::COUNT) {
      return fail(closing_bracket(),
                  "invalid length " + std::to_string(count) + ", expected a record array of 14 values");
    }
    return true;
  }

  // `close` is the bracket that ends the container holding the value.
  bool read_field(unsigned k, od::value& v, std::size_t at, char close, Language& out) {
    switch (k) {
      case field::TYPE: {
        std::string_view s;
        if (auto e = v.get_string().get(s)) return fail_value(at, e, Expect::String, close);
        const std::optional<LanguageType> t = language_type(s);
        if (!t) {
          return fail(
              at, "unknown variant `" + std::string(s) + "`, expected one of `data`, `programming`, `markup`, `prose`");
        }
        out.type = *t;
        return true;
      }
      case field::ACE_MODE:
        return read_string(v, at, close, out.ace_mode);
      case field::TM_SCOPE:
        return read_string(v, at, close, out.tm_scope);
      case field::LANGUAGE_ID:
        if (auto e = v.get_int64().get(out.language_id)) return fail_value(at, e, Expect::Integer, close);
        return true;
      case field::EXTENSIONS:
        return read_optional_list(v, at, close, out.extensions);
      case field::FILENAMES:
        return read_optional_list(v, at, close, out.filenames);
      case field::ALIASES:
        return read_optional_list(v, at, close, out.aliases);
      case field::INTERPRETERS:
        return read_optional_list(v, at, close, out.interpreters);
      case field::COLOR:
        return read_optional_string(v, at, close, out.color);
      case field::CODEMIRROR_MODE:
        return read_optional_string(v, at, close, out.codemirror_mode);
      case field::CODEMIRROR_MIME_TYPE:
        return read_optional_string(v, at, close, out.codemirror_mime_type);
      case field::GROUP:
        return read_optional_string(v, at, close, out.group);
      case field::FS_NAME:
        return read_optional_string(v, at, close, out.fs_name);
      case field::WRAP: {
        bool absent = false;
        if (!read_null(v, at, close, Expect::Boolean, absent)) return false;
        if (absent) return true;
        bool b = false;
        if (auto e = v.get_bool().get(b)) return fail_value(at, e, Expect::Boolean, close);
        out.wrap = b;
        return true;
      }
      default:
        return fail_syntax(simdjson::UNEXPECTED_ERROR);
    }
  }

  // JSON null leaves an optional field absent.
  bool read_null(od::value& v, std::size_t at, char close, Expect expect, bool& absent) {
    absent = false;
    if (text_[at] != 'n') return true;
    if (auto e = v.is_null().get(absent)) return fail_value(at, e, expect, close);
    if (!absent) return fail_value(at, simdjson::INCORRECT_TYPE, expect, close);
    return true;
  }

  bool read_string(od::value& v, std::size_t at, char close, std::string& out) {
    std::string_view s;
    if (auto e = v.get_string().get(s)) return fail_value(at, e, Expect::String, close);
    out.assign(s);
    return true;
  }

  bool read_optional_string(od::value& v, std::size_t at, char close, std::optional<std::string>& out) {
    bool absent = false;
    if (!read_null(v, at, close, Expect::String, absent)) return false;
    if (absent) return true;
    return read_string(v, at, close, out.emplace());
  }

  bool read_optional_list(od::value& v, std::size_t at, char close, std::optional<std::vector<std::string>>& out) {
    bool absent = false;
    if (!read_null(v, at, close, Expect::StringList, absent)) return false;
    if (absent) return true;
    od::array a;
    if (auto e = v.get_array().get(a)) return fail_value(at, e, Expect::StringList, close);
    // Gathered first so that the list is allocated once, at its final size;
    // the views stay valid because the reader never reuses its string space.
    scratch_.clear();
    for (auto element : a) {
      od::value item;
      if (auto e = std::move(element).get(item)) return fail_syntax(e);
      const std::size_t item_at = offset_of(item.raw_json_token().data());
      std::string_view s;
      if (auto e = item.get_string().get(s)) return fail_value(item_at, e, Expect::String, ']');
      scratch_.push_back(s);
    }
    out.emplace(scratch_.begin(), scratch_.end());
    return true;
  }

  // The value of an unknown key, which the reader would skip unseen.
  bool check_unknown(std::size_t at) {
    SyntaxChecker::Result end = check_.check_value(at, false);
    if (!end) return fail(std::move(end.error()));
    return check_follower(*end, '}');
  }

  // After a value inside a container only a comma or the closing bracket may
  // come; at the top level, nothing.
  bool check_follower(std::size_t end, char close) {
    const std::size_t i = check_.skip_ws(end);
    if (close == '\0') {
      if (i < text_.size()) return fail(i, "trailing characters");
      return true;
    }
    const bool object = close == '}';
    if (i >= text_.size()) return fail(i, object ? "EOF while parsing an object" : "EOF while parsing a list");
    if (text_[i] != ',' && text_[i] != close) return fail(i, object ? "expected `,` or `}`" : "expected `,` or `]`");
    return true;
  }

  // The reader refused the value at `at`: say whether it is malformed, of the
  // wrong kind or out of range.
  bool fail_value(std::size_t at, simdjson::error_code e, Expect expect, char close) {
    if (at >= text_.size() || text_[at] == ']' || text_[at] == '}' || text_[at] == ',' || text_[at] == ':') {
      return fail_syntax(e);  // no value there at all; the grammar check words it best
    }
    SyntaxChecker::Result end = check_.check_value(at, true);
    if (!end) return fail(std::move(end.error()));
    if (!check_follower(*end, close)) return false;
    const char first = text_[at];
    if (!kind_matches(expect, first)) {
      return fail(at, std::string("invalid type: ") + kind_text(first) + ", expected " + expected_text(expect));
    }
    if (expect == Expect::Integer) {
      return fail(
          at, "invalid value: `" + std::string(text_.substr(at, *end - at)) + "`, expected " + expected_text(expect));
    }
    return fail(at, std::string("unreadable value: ") + simdjson::error_message(e));
  }

  bool fail_key(std::size_t at, simdjson::error_code e) {
    SyntaxChecker::Result end = check_.string_at(at, true);
    if (!end) return fail(std::move(end.error()));
    return fail(at, std::string("unreadable key: ") + simdjson::error_message(e));
  }

  // The reader stopped on malformed JSON somewhere; find the first fault.
  bool fail_syntax(simdjson::error_code e) {
    if (std::optional<Problem> p = check_.check_document()) return fail(std::move(*p));
    // Nothing the grammar forbids (a size limit, say): report the reader's own words.
    std::size_t at = text_.size();
    if (started_) {
      if (auto loc = doc_.current_location(); !loc.error()) at = offset_of(loc.value_unsafe());
    }
    return fail(at, std::string("unreadable JSON: ") + simdjson::error_message(e));
  }

  bool fail(std::size_t at, std::string what) { return fail(Problem{at, std::move(what)}); }
  bool fail(Problem p) {
    problem_ = std::move(p);
    return false;
  }

  // The bracket that closed the container just read: the reader stands on the
  // token after it, or at the end.
  std::size_t closing_bracket() {
    std::size_t i = text_.size();
    if (auto loc = doc_.current_location(); !loc.error()) i = offset_of(loc.value_unsafe());
    while (i > 0 && is_ws(text_[i - 1])) --i;
    return i > 0 ? i - 1 : 0;
  }

  std::size_t offset_of(const char* p) const {
    const auto base = reinterpret_cast<std::uintptr_t>(text_.data());
    const auto q = reinterpret_cast<std::uintptr_t>(p);
    if (q < base) return 0;
    return q - base < text_.size() ? q - base : text_.size();
  }

  std::string_view text_;
  SyntaxChecker check_;
  od::parser parser_;
  od::document doc_;
  std::vector<std::string_view> scratch_;
  bool started_ = false;
  std::optional<Problem> problem_;
};

}  // namespace

std::expected<LanguageMap, std::string> parse_languages(std::string_view json) {
  // simdjson reads past the end of its input; the text is copied into a padded buffer.
  const simdjson::padded_string padded(json.data(), json.size());
  if (padded.data() == nullptr) return std::unexpected(located(json, Problem{0, "not enough memory to read the text"}));
  return TableReader(std::string_view(padded.data(), padded.size())).read();
}

}  // namespace linguist
