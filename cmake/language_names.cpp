// Build-time helper: lists the words that --lang accepts, for the shell
// completions.
//
//   language_names <languages.json> <output>
//
// Reads the Linguist table (one JSON object keyed by language name, each
// record with an optional "aliases" array of strings) and writes every
// language name and alias, ASCII-lowercased, plus the word "all", one per
// line, sorted byte-wise without duplicates. Words that cannot be typed as a
// --lang item (containing a comma or a control character, or with white space
// at either end) are left out.
//
// The reader below is a small but complete JSON parser, so that the build
// needs nothing beyond the C++ standard library.

#include <cstddef>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Calls on_member(name, *this) for every member of the object that starts
  // here; the callback must consume the member's value.
  template <typename F>
  void object(F&& on_member) {
    expect('{');
    if (peek() == '}') {
      ++pos_;
      return;
    }
    while (true) {
      std::string key = string();
      expect(':');
      on_member(key, *this);
      if (separator('}')) return;
    }
  }

  // Calls on_element(*this) for every element of the array that starts here.
  template <typename F>
  void array(F&& on_element) {
    expect('[');
    if (peek() == ']') {
      ++pos_;
      return;
    }
    while (true) {
      on_element(*this);
      if (separator(']')) return;
    }
  }

  std::string string() {
    expect('"');
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) fail("unterminated string");
      char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) fail("unterminated escape");
      char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': append_utf8(out, code_point()); break;
        default: fail("invalid escape");
      }
    }
  }

  // Consumes any value without keeping it.
  void skip() {
    switch (peek()) {
      case '{': object([](const std::string&, Reader& r) { r.skip(); }); break;
      case '[': array([](Reader& r) { r.skip(); }); break;
      case '"': string(); break;
      case 't': word("true"); break;
      case 'f': word("false"); break;
      case 'n': word("null"); break;
      default: number(); break;
    }
  }

  char peek() {
    spaces();
    if (pos_ >= text_.size()) fail("unexpected end of input");
    return text_[pos_];
  }

  void finish() {
    spaces();
    if (pos_ != text_.size()) fail("trailing characters");
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(pos_));
  }

  void spaces() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  char next() {
    char c = peek();
    ++pos_;
    return c;
  }

  void expect(char c) {
    if (next() != c) fail(std::string("expected '") + c + "'");
  }

  // After a member or element: true at the closing bracket, false at a comma.
  bool separator(char close) {
    char c = next();
    if (c == close) return true;
    if (c != ',') fail(std::string("expected ',' or '") + close + "'");
    return false;
  }

  void word(std::string_view w) {
    spaces();
    if (text_.substr(pos_, w.size()) != w) fail("invalid literal");
    pos_ += w.size();
  }

  void number() {
    spaces();
    std::size_t start = pos_;
    auto digits = [&] {
      std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      if (pos_ == from) fail("invalid number");
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    digits();
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      digits();
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      digits();
    }
    if (pos_ == start) fail("invalid value");
  }

  unsigned hex4() {
    if (text_.size() - pos_ < 4) fail("short \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else fail("invalid \\u escape");
    }
    return v;
  }

  unsigned code_point() {
    unsigned cp = hex4();
    if (cp >= 0xD800 && cp < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
      std::size_t save = pos_;
      pos_ += 2;
      unsigned low = hex4();
      if (low >= 0xDC00 && low < 0xE000) return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      pos_ = save;
    }
    if (cp >= 0xD800 && cp < 0xE000) return 0xFFFD;
    return cp;
  }

  static void append_utf8(std::string& out, unsigned cp) {
    auto byte = [&](unsigned v) { out += static_cast<char>(static_cast<unsigned char>(v)); };
    if (cp < 0x80) {
      byte(cp);
    } else if (cp < 0x800) {
      byte(0xC0 | (cp >> 6));
      byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      byte(0xE0 | (cp >> 12));
      byte(0x80 | ((cp >> 6) & 0x3F));
      byte(0x80 | (cp & 0x3F));
    } else {
      byte(0xF0 | (cp >> 18));
      byte(0x80 | ((cp >> 12) & 0x3F));
      byte(0x80 | ((cp >> 6) & 0x3F));
      byte(0x80 | (cp & 0x3F));
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool typeable(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c == ',' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  auto space = [](char c) { return c == ' '; };
  return !space(s.front()) && !space(s.back());
}

bool read_file(const char* path, std::string& text) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool write_file(const char* path, const std::string& text) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: language_names <languages.json> <output>\n", stderr);
    return 2;
  }
  std::string text;
  if (!read_file(argv[1], text)) {
    std::fprintf(stderr, "language_names: cannot read %s\n", argv[1]);
    return 1;
  }

  std::set<std::string> words{"all"};
  try {
    Reader reader(text);
    reader.object([&](const std::string& name, Reader& r) {
      words.insert(ascii_lower(name));
      if (r.peek() != '{') {
        r.skip();
        return;
      }
      r.object([&](const std::string& field, Reader& rr) {
        if (field != "aliases" || rr.peek() != '[') {
          rr.skip();
          return;
        }
        rr.array([&](Reader& item) {
          if (item.peek() == '"') words.insert(ascii_lower(item.string()));
          else item.skip();
        });
      });
    });
    reader.finish();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "language_names: %s: %s\n", argv[1], e.what());
    return 1;
  }

  std::string list;
  for (const std::string& w : words)
    if (typeable(w)) list += w + '\n';

  // Write to a temporary name first so that an interrupted build never leaves
  // a truncated list behind.
  std::string tmp = std::string(argv[2]) + ".tmp";
  if (!write_file(tmp.c_str(), list) || std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "language_names: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
