// The line classifier (src/sloc): the kind of each line in small cases, the
// same counts whatever the pieces a file comes in, the fast paths against a
// plain line-by-line reading of the rules, and the syntax table itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "linguist/table_reader.h"
#include "read/file_kinds.h"
#include "sloc/line_kinds.h"
#include "sloc/parts.h"
#include "sloc/plain_lines.h"
#include "sloc/syntax.h"
#include "util/text.h"

namespace dirtally::sloc {
namespace {

const Syntax* entry(std::string_view key) {
  for (const auto& syntax : syntaxes())
    if (text(syntax.key) == key) return &syntax;
  ADD_FAILURE() << "no entry " << key;
  return nullptr;
}

// The kind of each line as one letter: c code, m comment, b blank. A line's
// kind depends only on the lines before it, so each is the difference of the
// counts of two prefixes.
std::string kinds(const Syntax* syntax, std::string_view file) {
  std::string out;
  LineKinds before;
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t lf = file.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? file.size() : lf + 1;
    const LineKinds now = count_line_kinds(syntax, file.substr(0, end));
    if (now.lines() != before.lines() + 1)
      return "line count went from " + std::to_string(before.lines()) + " to " + std::to_string(now.lines());
    out += now.code > before.code ? 'c' : now.comments > before.comments ? 'm' : 'b';
    before = now;
    start = end;
  }
  return out;
}

struct Case {
  const char* key;  // tokei's key; "" for no entry
  std::string_view file;
  const char* expected;
};

const Syntax* syntax_of(const Case& c) { return *c.key ? entry(c.key) : nullptr; }

using namespace std::string_view_literals;

const Case CASES[] = {
    // Code and comments on one line.
    {"C", "x = 1; // n\n// n\n   \n\t\r\n", "cmbb"},
    {"C", "/* a */ x;\nx; /* a */\n/* a */\n/* a */ // b\n/* a */ x; /* b */\n", "ccmcm"},
    // Lines that start inside a block comment, blank ones included.
    {"C", "x; /* start\n  inside\n\nend */ y;\nz;\n", "cmmmc"},
    {"C", "/*\n \" \n*/\nx\n", "mmmc"},
    // Strings: a comment start inside one is text; blank lines inside are code.
    {"C", "s = \"abc\\\n  /* no */\ndef\";\n// real\n", "cccm"},
    {"C", "puts(\"/* no */\");\ns = \"a\\\"b /*\";\ny;\n", "ccc"},
    {"C", "s = \"a\\\n\nb\";\n", "ccc"},
    // Escapes: \\ before a quote ends the string; \" outside one opens none.
    {"C", "s = \"a\\\\\"; // x\n// y\n", "cm"},
    {"Bash", "echo \\\"hi\n# c\n", "cm"},
    // Nesting: Rust's block comments nest, C's do not; D's /+ +/ always do.
    {"Rust", "/* a /* b */ still\n*/ let x = 1;\nlet y = 2;\n", "mmc"},
    {"C", "/* a /* b */ still\n*/ let x = 1;\nlet y = 2;\n", "ccc"},
    {"D", "/+ a /+ b +/\nc +/\nint x;\n", "mmc"},
    {"D", "/* a /+ b */\nx;\n", "mm"},
    // Doc strings are code.
    {"Python", "def f():\n  \"\"\"Doc\n\n  \"\"\"\n  \"\"\"one\"\"\"\n  # c\n", "cccccm"},
    // Verbatim strings take no escapes, and escapes work again after them.
    {"CSharp", "p = @\"C:\\\";\n// c\nq = \"C:\\\";\n// c\n", "cmcc"},
    {"CSharp", "p = @\"a\\\";\nq = \"b\\\"c\";\n// z\n", "ccm"},
    {"Rust", "let a = r#\"x\"#; let c = '\\\"';\n// c\n", "cm"},
    // A verbatim start without a gate token still opens its string.
    {"Phix", "x = `abc\n-- c\n`\n", "ccc"},
    {"Raku",
     "say \xEF\xBD\xA2"
     "a\n# x\n\xEF\xBD\xA3;\n",
     "ccc"},
    // Clashes: a string start beats a line comment, a block start beats one.
    {"VimScript", "\" comment\nlet x = 1\n\" another\n", "ccm"},
    {"Lua", "--[[ a\nb ]]\nx\n", "mmc"},
    // Tokens are literal, trailing spaces included.
    {"KvLanguage", "#\n# x\n", "cm"},
    {"Forth", "foo ( \nbar\n( a )\n( a\nb )\nc\n", "ccmmmc"},
    // Literate: every non-blank line is a comment, fenced code included.
    {"Markdown", "# Title\n\n```c\nint x;\n```\n", "mbmmm"},
    // Fortran: a line comment counts in column 1 only, unless the line is scanned.
    {"FortranLegacy", "c comment\n  c indented\n      call f(\"x\")\n", "mcm"},
    {"FortranModern", "  ! indented\n! col1\n", "cm"},
    // Line ends: CR is white space; a last line without a line feed counts.
    {"C", "a\r\n\r\nb", "cbc"},
    {"C", "a\rb\r", "c"},
    {"C", "x;\n// y", "cm"},
    {"C", "x;\n   ", "cb"},
    // A UTF-8 byte-order mark is skipped, even when it is all there is.
    {"C", "\xEF\xBB\xBF// a\nx;\n", "mc"},
    {"C", "\xEF\xBB\xBF", "b"},
    {"C", "\xEF\xBB\xBF\n\n", "bb"},
    // UTF-16 is read as bytes: its lines are its line feed bytes.
    {"C", "/\0/\0 \0x\0\n\0/\0*\0\n\0"sv, "ccc"},
    // No entry: white space only is blank, anything else code.
    {"",
     "\xEF\xBB\xBF"
     "a\n\n  \n// b\n\t",
     "cbbcb"},
    {"", "", ""},
};

TEST(LineKinds, EachLineOfTheCases) {
  for (const auto& c : CASES) EXPECT_EQ(kinds(syntax_of(c), c.file), c.expected) << c.key << ": " << c.file;
}

// Block comments of two kinds nested 80 deep, more than the counter holds
// inline, close in order.
TEST(LineKinds, DeepNestingOfTwoKinds) {
  std::string open, close;
  for (int i = 0; i < 40; ++i) open += "/*--/*", close += "--*/*/";
  EXPECT_EQ(kinds(entry("Phix"), open + "\n" + close + "\nx\n"), "cmc");
  close.resize(close.size() - 2);  // one still open
  EXPECT_EQ(kinds(entry("Phix"), open + "\n" + close + "\nx\n"), "cmm");
}

// Fed in pieces, split anywhere, byte by byte, or at once: the same counts.
void expect_same_in_pieces(const Syntax* syntax, std::string_view file, std::mt19937& random) {
  const LineKinds whole = count_line_kinds(syntax, file);
  LineKindCounter counter(syntax);
  // Every split of a small file; some 200 spread over a large one.
  const std::size_t step = file.size() / 200 + 1;
  for (std::size_t split = 0; split <= file.size(); split += step) {
    counter.feed(file.substr(0, split));
    counter.feed(file.substr(split));
    ASSERT_EQ(counter.finish(), whole) << "split at " << split << ": " << file;
  }
  for (char c : file) counter.feed(std::span(&c, 1));
  ASSERT_EQ(counter.finish(), whole) << "byte by byte: " << file;
  for (std::size_t start = 0; start < file.size();) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 80)(random);
    counter.feed(file.substr(start, size));
    start += size;
  }
  ASSERT_EQ(counter.finish(), whole) << "random pieces: " << file;
}

TEST(LineKinds, PiecesGiveTheSameCounts) {
  std::mt19937 random(31);
  for (const auto& c : CASES) expect_same_in_pieces(syntax_of(c), c.file, random);
}

TEST(LineKinds, ResetSwitchesSyntaxAndForgetsState) {
  LineKindCounter counter(entry("C"));
  counter.feed("/* open\n"sv);
  EXPECT_EQ(counter.finish(), (LineKinds{0, 1, 0}));
  counter.feed("x\n"sv);  // the comment did not carry over
  EXPECT_EQ(counter.finish(), (LineKinds{1, 0, 0}));
  counter.reset(entry("Python"));
  counter.feed("# c\n//\n"sv);
  EXPECT_EQ(counter.finish(), (LineKinds{1, 1, 0}));
}

// --- The fast paths against the rules read plainly ---------------------------------

// The rules line by line, without fast paths: what the classifier must agree with.
class Reference {
 public:
  explicit Reference(const Syntax* syntax) : s_(syntax) {}

  LineKinds count(std::string_view file) {
    LineKinds out;
    if (file.starts_with("\xEF\xBB\xBF")) {
      file.remove_prefix(3);
      if (file.empty()) out.blanks = 1;
    }
    while (!file.empty()) {
      const std::size_t lf = file.find('\n');
      const std::size_t size = lf == std::string_view::npos ? file.size() : lf + 1;
      line(file.substr(0, size), out);
      file.remove_prefix(size);
    }
    return out;
  }

 private:
  static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  std::vector<std::string_view> starts(Range r) const {
    std::vector<std::string_view> out;
    for (const auto& p : pairs(r)) out.push_back(text(p.start));
    return out;
  }
  bool lc_start(std::string_view t) const {
    return std::ranges::any_of(tokens(s_->line_comments), [&](TextRef k) { return t.starts_with(text(k)); });
  }

  void line(std::string_view raw, LineKinds& out) {
    std::string_view t = raw;
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    const bool plain = open_.empty() && !string_;
    if (plain && t.empty()) return void(++out.blanks);
    if (!s_) return void(++out.code);
    if (plain) {
      bool gated = false;
      for (auto r : {s_->quotes, s_->doc_quotes, s_->verbatim_quotes, s_->multi_line_comments, s_->nested_comments})
        for (auto start : starts(r)) gated |= t.find(start) != std::string_view::npos;
      for (auto k : tokens(s_->important_syntax)) gated |= t.find(text(k)) != std::string_view::npos;
      if (!gated) return void(++(s_->literate || lc_start(s_->fortran ? raw : t) ? out.comments : out.code));
    }
    const bool started = !open_.empty();
    for (std::size_t i = 0; i < raw.size();) {
      const std::string_view here = raw.substr(i);
      auto pair_at = [&](Range r) -> const TokenPair* {
        for (const auto& p : pairs(r))
          if (here.starts_with(text(p.start))) return &p;
        return nullptr;
      };
      if (string_ && here.starts_with(text(string_->end))) {
        i += string_->end.size, string_ = nullptr, verbatim_ = false;
      } else if (!verbatim_ && here.starts_with("\\\\")) {
        i += 2;
      } else if (!verbatim_ && here.starts_with("\\") && i + 1 < raw.size() &&
                 std::ranges::any_of(starts(s_->quotes), [&](auto q) { return here.substr(1).starts_with(q); })) {
        i += 2;
      } else if (!open_.empty() && here.starts_with(open_.back())) {
        i += open_.back().size(), open_.pop_back();
      } else if (string_) {
        ++i;
      } else if (const TokenPair * p;
                 open_.empty() &&
                 ((p = pair_at(s_->doc_quotes)) || (p = pair_at(s_->verbatim_quotes)) || (p = pair_at(s_->quotes)))) {
        verbatim_ = pair_at(s_->doc_quotes) == nullptr && p == pair_at(s_->verbatim_quotes);
        string_ = p, i += p->start.size;
      } else if ((p = pair_at(s_->multi_line_comments))) {
        if (open_.empty() || s_->nested) open_.push_back(text(p->end));
        i += p->start.size;
      } else if ((p = pair_at(s_->nested_comments))) {
        open_.push_back(text(p->end)), i += p->start.size;
      } else if (open_.empty() && lc_start(here)) {
        break;
      } else {
        ++i;
      }
    }
    bool comment = false;
    if (string_) {
    } else if (s_->literate || lc_start(t) || started) {
      comment = true;
    } else {
      for (auto r : {s_->multi_line_comments, s_->nested_comments})
        for (const auto& p : pairs(r)) {
          comment |= t.starts_with(text(p.start)) && t.ends_with(text(p.end));
          comment |= !open_.empty() && open_.back() == text(p.end) && t.starts_with(text(p.start));
        }
    }
    ++(comment ? out.comments : out.code);
  }

  const Syntax* s_;
  const TokenPair* string_ = nullptr;
  bool verbatim_ = false;
  std::vector<std::string_view> open_;
};

// Random files made of an entry's tokens, code, white space and line ends;
// long runs, so that lines cross the 64-byte blocks in every way.
std::string random_file(const Syntax* syntax, std::mt19937& random) {
  std::vector<std::string> pieces{"\n",
                                  "\n",
                                  " ",
                                  "\t",
                                  "\r",
                                  "x",
                                  "int y = 2;",
                                  "\\",
                                  "\\\\",
                                  "          ",
                                  "\n\n",
                                  "\r\n",
                                  "\xff",
                                  std::string(1, '\0'),
                                  "\xEF\xBB\xBF",
                                  std::string(70, 'x'),
                                  std::string(130, ' ')};
  if (syntax) {
    for (auto k : tokens(syntax->line_comments)) pieces.emplace_back(text(k));
    for (auto k : tokens(syntax->important_syntax)) pieces.emplace_back(text(k));
    for (auto r : {syntax->quotes, syntax->doc_quotes, syntax->verbatim_quotes, syntax->multi_line_comments,
                   syntax->nested_comments})
      for (const auto& p : pairs(r)) pieces.emplace_back(text(p.start)), pieces.emplace_back(text(p.end));
  }
  std::string out = random() % 8 == 0 ? "\xEF\xBB\xBF" : "";
  const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 300)(random);
  for (std::size_t i = 0; i < count; ++i) out += pieces[random() % pieces.size()];
  return out;
}

// The first line on which the two disagree, with the lines before it.
std::string first_difference(const Syntax* syntax, std::string_view file) {
  for (std::size_t end = file.find('\n'); end != std::string_view::npos || !file.empty();
       end = file.find('\n', end + 1)) {
    const auto prefix = file.substr(0, end == std::string_view::npos ? file.size() : end + 1);
    if (count_line_kinds(syntax, prefix) != Reference(syntax).count(prefix)) return ::testing::PrintToString(prefix);
    if (end == std::string_view::npos) break;
  }
  return "none";
}

TEST(LineKinds, FastPathsAgreeWithTheRulesForEveryEntry) {
  for (bool baseline : {false, true}) {
    detail::use_baseline_kernels(baseline);
    SCOPED_TRACE(baseline ? "SSE2 kernels" : "kernels for this processor");
    std::mt19937 random(2027);
    std::vector<const Syntax*> all{nullptr};
    for (const auto& syntax : syntaxes()) all.push_back(&syntax);
    for (const Syntax* syntax : all) {
      for (int round = 0; round < 60; ++round) {
        const std::string file = random_file(syntax, random);
        const LineKinds got = count_line_kinds(syntax, file);
        ASSERT_EQ(got, Reference(syntax).count(file))
            << (syntax ? text(syntax->key) : "no entry") << ": " << first_difference(syntax, file);
        const auto lines =
            static_cast<std::uint64_t>(std::ranges::count(file, '\n')) + (!file.empty() && file.back() != '\n');
        ASSERT_EQ(got.lines(), lines);
        if (round < 3) expect_same_in_pieces(syntax, file, random);
      }
    }
  }
  detail::use_baseline_kernels(false);
}

// --- The table -------------------------------------------------------------------

std::string read(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::set<std::string> listed(const std::string& list) {
  std::set<std::string> names;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(start, end - start);
    if (!line.empty() && line[0] != '#') names.insert(line);
    start = end + 1;
  }
  return names;
}

TEST(SyntaxTable, EveryEntryReadsAndKnowsItsTokens) {
  ASSERT_EQ(syntaxes().size(), 332u);
  for (const auto& syntax : syntaxes()) {
    EXPECT_FALSE(text(syntax.key).empty());
    for (auto r : {syntax.quotes, syntax.verbatim_quotes})
      EXPECT_TRUE(std::ranges::is_sorted(pairs(r), std::greater<>(), [](const TokenPair& p) { return p.start.size; }))
          << text(syntax.key);
  }
  EXPECT_EQ(text(pairs(entry("C")->quotes)[0].start), "\"");
  EXPECT_EQ(text(tokens(entry("Forth")->line_comments)[0]), "\\");
  EXPECT_TRUE(entry("Rust")->nested);
  EXPECT_TRUE(entry("FortranLegacy")->fortran);
  EXPECT_TRUE(entry("Markdown")->literate);
  EXPECT_EQ(entry("D")->nested_comments.count, 1u);
}

TEST(SyntaxTable, LinguistLanguagesMapOrAreListedAsUnmapped) {
  const auto table = linguist::parse_languages(read(DIRTALLY_LANGUAGES_JSON));
  ASSERT_TRUE(table.has_value());
  const auto unmapped = listed(read(DIRTALLY_UNMAPPED_LIST));
  EXPECT_EQ(unmapped, listed(read(DIRTALLY_UNMAPPED_GENERATED))) << "tools/sloc/unmapped_languages.txt is stale";
  for (const auto& [name, language] : *table) {
    const auto id = language_id(ascii_lower(name));
    ASSERT_TRUE(id.has_value()) << name;
    const bool counted =
        language.type == linguist::LanguageType::Programming || language.type == linguist::LanguageType::Markup;
    if (counted) {
      EXPECT_NE(syntax_for(*id) != nullptr, unmapped.contains(name)) << name;
    }
  }
  EXPECT_EQ(syntax_for(*language_id("c++")), entry("Cpp"));
  EXPECT_EQ(syntax_for(*language_id("c#")), entry("CSharp"));
  EXPECT_EQ(syntax_for(*language_id("objective-c")), entry("ObjectiveC"));
  EXPECT_EQ(syntax_for(*language_id("linker script")), entry("LinkerScript"));
  EXPECT_EQ(syntax_for(*language_id("batchfile")), entry("Batch"));
  EXPECT_EQ(syntax_for(*language_id("euphoria")), entry("Phix"));
  EXPECT_EQ(syntax_for(*language_id("matlab")), nullptr);
  EXPECT_EQ(syntax_for(NO_LANGUAGE), nullptr);
}

// Large files cut into parts: the counts of one pass, whatever the parts'
// boundaries fall in (open comments, nested ones, strings, a line longer
// than a part), in memory and read from disk.
std::string large_text(std::uint32_t seed, std::string_view open, std::string_view close, std::size_t size) {
  std::mt19937 random(seed);
  const std::vector<std::string> lines{
      "int x = 1;\n",    "  // note\n",     "\n",   "char* s = \"a\\\"b\";\n", "/* one */ y();\n",
      "\"open string\n", "still in it\"\n", "\t \n"};
  std::string out = seed % 2 ? "\xEF\xBB\xBF" : "";
  while (out.size() < size) {
    const auto pick = random() % 40;
    if (pick == 0) {  // a comment of some hundred kilobytes, often across a boundary
      out += open;
      if (random() % 3 == 0) out += open;  // nested where the syntax nests
      for (auto n = random() % 20000; n-- > 0;) out += "comment text \" and more\n";
      out += close;
      out += close;
      out += "\n";
    } else if (pick == 1) {
      out.append(PART_SIZE + random() % PART_SIZE, 'x');  // no line feed for over a part
      out += "\n";
    } else {
      out += lines[random() % lines.size()];
    }
  }
  if (seed % 3 == 0) out += "last line without a line feed";
  return out;
}

TEST(LineKindParts, EqualOnePass) {
  char base[] = "/tmp/dirtally-parts-XXXXXX";
  ASSERT_TRUE(mkdtemp(base));
  const int dir_fd = ::open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir_fd, 0);
  struct Large {
    const char* key;
    std::string_view open, close;
  };
  const Large cases[] = {{"C", "/*", "*/"}, {"Rust", "/*", "*/"}, {"D", "/+", "+/"}, {"", "", ""}};
  std::uint32_t seed = 1;
  for (const auto& c : cases) {
    for (std::size_t size : {PARTS_FROM, 3 * PART_SIZE + 12345, 9 * PART_SIZE}) {
      const Syntax* syntax = *c.key ? entry(c.key) : nullptr;
      const std::string file = large_text(seed++, c.open, c.close, size);
      SCOPED_TRACE(std::string(c.key) + ", " + std::to_string(file.size()) + " bytes, seed " +
                   std::to_string(seed - 1));
      const LineKinds expected = count_line_kinds(syntax, file);
      EXPECT_EQ(count_line_kinds_in_parts(syntax, file), expected);
      {
        const int fd = ::openat(dir_fd, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
        ::close(fd);
      }
      const auto read = count_file_kinds_in_parts(dir_fd, "f", false, file.size(), syntax);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(*read, expected);
      // A file that grew since its size was looked up is read to its end.
      const auto grown = count_file_kinds_in_parts(dir_fd, "f", false, file.size() - PART_SIZE, syntax);
      ASSERT_TRUE(grown.has_value());
      EXPECT_EQ(*grown, expected);
    }
  }
  const auto missing = count_file_kinds_in_parts(dir_fd, "missing", false, PARTS_FROM, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().error_number, ENOENT);
  ::close(dir_fd);
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace dirtally::sloc
