/*
 * Runs the UTF-8 validator, the lossy converter and the debug quoter over tables of labelled byte
 * strings, then checks the shape of the generated code point ranges. Validation and lossy
 * conversion also get sweeps over the whole code space through a separate encoder, so their table
 * rows can concentrate on boundaries and malformed input. One lossy table feeds three tests: the
 * plain result, the appended result, and whether the output passes the validator. The range tables
 * are included inside the unnamed namespace, which gives this test its own copy to inspect.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "../support/utf8_encode.h"

namespace dirtally {
namespace {

using namespace std::string_view_literals;

#include "util/unicode_tables.inc"

// Split literals ("\xF0\x9F\x98" "a") keep a hex escape from swallowing the
// letter after it; "sv" keeps embedded NULs.
constexpr std::string_view FFFD = "\xEF\xBF\xBD";

// Builds expectations that need several replacement characters in a row; a count of zero or less
// gives an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// ---------------------------------------------------------------- validity

struct ValidityCase {
  const char* label;
  std::string_view bytes;
  bool valid;
};

// Boundary rows come in pairs. C2 80 is U+0080, the first value that needs two bytes, while C1 BF
// would spell U+007F in two and is overlong. In the same way E0 A0 80 (U+0800) stands against E0
// 9F BF, and F0 90 80 80 (U+10000) against F0 8F BF BF. The long ASCII rows place the interesting
// byte after or inside a run, which matters to a scanner that takes several bytes at a time.
const ValidityCase VALIDITY_CASES[] = {
    {"empty", ""sv, true},
    {"ascii", "src/util"sv, true},
    {"embedded nul", "a\0b"sv, true},
    {"two-byte", "\xC3\xA9"sv, true},
    {"lowest two-byte", "\xC2\x80"sv, true},
    {"three-byte", "\xE2\x82\xAC"sv, true},
    {"lowest three-byte", "\xE0\xA0\x80"sv, true},
    {"last before surrogates", "\xED\x9F\xBF"sv, true},
    {"first after surrogates", "\xEE\x80\x80"sv, true},
    {"noncharacter FFFF", "\xEF\xBF\xBF"sv, true},
    {"four-byte emoji", "\xF0\x9F\x98\x80"sv, true},
    {"lowest four-byte", "\xF0\x90\x80\x80"sv, true},
    {"highest code point", "\xF4\x8F\xBF\xBF"sv, true},
    {"long ascii then multibyte", "abcdefghijklmnop\xC3\xA9"sv, true},
    {"overlong two-byte C0", "\xC0\xAF"sv, false},
    {"overlong two-byte C1", "\xC1\xBF"sv, false},
    {"overlong three-byte", "\xE0\x80\xAF"sv, false},
    {"overlong three-byte top", "\xE0\x9F\xBF"sv, false},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF"sv, false},
    {"high surrogate", "\xED\xA0\x80"sv, false},
    {"low surrogate", "\xED\xBF\xBF"sv, false},
    {"above max code point", "\xF4\x90\x80\x80"sv, false},
    {"lead F5", "\xF5\x80\x80\x80"sv, false},
    {"byte FF", "\xFF"sv, false},
    {"byte FE", "\xFE"sv, false},
    {"lone continuation", "\x80"sv, false},
    {"lone continuation BF", "\xBF"sv, false},
    {"truncated two-byte", "\xC3"sv, false},
    {"truncated three-byte", "\xE2\x82"sv, false},
    {"truncated four-byte", "\xF0\x9F\x98"sv, false},
    {"lead followed by ascii",
     "\xC3"
     "a"sv,
     false},
    {"ascii then invalid", "abc\x80"sv, false},
    {"invalid after eight ascii", "abcdefgh\xFF"sv, false},
    {"invalid after long ascii", "abcdefghijklmnopq\xC3"sv, false},
    {"invalid inside ascii word", "abc\xFFxyzwvutsr"sv, false},
};

TEST(Utf8Validity, Cases) {
  for (const auto& c : VALIDITY_CASES) {
    // EXPECT lets the remaining rows run after a mismatch, and the label tells which row failed.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.label;
  }
}

// The encoder must turn surrogates into bytes too: an empty string in their place would count as
// valid and fail the test.
TEST(Utf8Validity, EveryEncodedCodePointIsValidExceptSurrogates) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const std::string bytes = test_support::encode_utf8(cp);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    // ASSERT stops at the first bad code point, since a broken validator could otherwise print
    // over a million failures. The cast makes the value print as a hex number.
    ASSERT_EQ(is_valid_utf8(bytes), !surrogate) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Utf8Validity, EveryTwoByteInputAgreesWithTheByteRanges) {
  // The counters are int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const char bytes[] = {static_cast<char>(first), static_cast<char>(second)};
      // Two bytes are valid as two ASCII characters or as one lead C2 to DF with one continuation
      // byte. So C3 A9 passes, while C3 41 and C1 BF do not.
      const bool expected =
          (first < 0x80 && second < 0x80) || (first >= 0xC2 && first <= 0xDF && second >= 0x80 && second <= 0xBF);
      // The length is passed because the array has no terminator and either byte may be zero.
      ASSERT_EQ(is_valid_utf8(std::string_view(bytes, 2)), expected) << first << " " << second;
    }
  }
}

// ---------------------------------------------------------------- lossy

struct LossyCase {
  const char* label;
  std::string_view bytes;
  // An owning string, unlike the input view, because many expectations are put together at run
  // time.
  std::string expected;
};

// One U+FFFD stands for each maximal subpart, the longest start of a sequence that could still
// have become valid. F0 9F 98 is such a start and gives one mark. In ED A0 80 the A0 cannot follow
// ED, so the three bytes give three marks. The byte that breaks a sequence is not swallowed: in E2
// 82 C3 A9 the C3 still begins a valid character.
const LossyCase LOSSY_CASES[] = {
    {"empty", ""sv, ""},
    {"ascii", "src"sv, "src"},
    {"embedded nul", "a\0b"sv, std::string("a\0b", 3)},
    {"valid multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"truncated four-byte", "\xF0\x9F\x98"sv, std::string(FFFD)},
    {"truncated four-byte then ascii",
     "\xF0\x9F\x98"
     "a"sv,
     std::string(FFFD) + "a"},
    {"truncated three-byte then ascii",
     "\xE2\x82"
     "x"sv,
     std::string(FFFD) + "x"},
    {"truncated two-byte at end", "ab\xC3"sv, "ab" + std::string(FFFD)},
    {"encoded surrogate", "\xED\xA0\x80"sv, repeat(FFFD, 3)},
    {"overlong C0 AF", "\xC0\xAF"sv, repeat(FFFD, 2)},
    {"overlong E0 80 80", "\xE0\x80\x80"sv, repeat(FFFD, 3)},
    {"above max code point", "\xF4\x90\x80\x80"sv, repeat(FFFD, 4)},
    {"lead F5", "\xF5"sv, std::string(FFFD)},
    {"bytes FF FE", "\xFF\xFE"sv, repeat(FFFD, 2)},
    {"lone continuations", "\x80\x80"sv, repeat(FFFD, 2)},
    {"truncated sequence then valid", "\xE2\x82\xC3\xA9"sv, std::string(FFFD) + "\xC3\xA9"},
    {"mixed",
     "a\xFF"
     "b\xC3\xA9"
     "c"sv,
     "a" + std::string(FFFD) +
         "b\xC3\xA9"
         "c"},
    // The worked example for maximal subparts in the Unicode Standard.
    {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"sv,
     "a" + repeat(FFFD, 3) + "b" + std::string(FFFD) + "c" + repeat(FFFD, 2) + "d"},
    {"long ascii around invalid", "abcdefghijklmnop\xFFqrstuvwxyz0123456"sv,
     "abcdefghijklmnop" + std::string(FFFD) + "qrstuvwxyz0123456"},
    {"invalid inside ascii word", "abc\xFFxyzwvutsr"sv, "abc" + std::string(FFFD) + "xyzwvutsr"},
};

TEST(Utf8Lossy, Cases) {
  for (const auto& c : LOSSY_CASES) {
    EXPECT_EQ(lossy_utf8(c.bytes), c.expected) << c.label;
  }
}

// Conversion into a string that already has content must give the same text as the plain call,
// placed after that content.
TEST(Utf8Lossy, AppendKeepsWhatIsAlreadyThere) {
  for (const auto& c : LOSSY_CASES) {
    std::string out = "prefix/";
    append_lossy_utf8(out, c.bytes);
    EXPECT_EQ(out, "prefix/" + c.expected) << c.label;
  }
}

TEST(Utf8Lossy, ResultIsAlwaysValid) {
  for (const auto& c : LOSSY_CASES) {
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.bytes))) << c.label;
  }
}

TEST(Utf8Lossy, EveryValidCodePointIsCopiedUnchanged) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are left out because their encoded form is invalid and would be replaced, not
    // copied.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // The letters on both sides reveal a copy that drops or overruns the neighbours of a multibyte
    // character.
    const std::string bytes = "x" + test_support::encode_utf8(cp) + "y";
    ASSERT_EQ(lossy_utf8(bytes), bytes) << std::hex << static_cast<unsigned>(cp);
  }
}

// ---------------------------------------------------------------- debug_quote

struct QuoteCase {
  const char* label;
  std::string_view bytes;
  std::string_view expected;
};

const QuoteCase QUOTE_CASES[] = {
    {"plain", "src"sv, R"("src")"},
    {"empty", ""sv, R"("")"},
    {"plain space kept", "a b"sv, R"("a b")"},
    {"tab", "a\tb"sv, R"("a\tb")"},
    {"carriage return", "a\rb"sv, R"("a\rb")"},
    {"line feed", "a\nb"sv, R"("a\nb")"},
    {"backslash", "a\\b"sv, R"("a\\b")"},
    {"double quote", "a\"b"sv, R"("a\"b")"},
    {"single quote", "a'b"sv, R"("a\'b")"},
    {"nul", "a\0b"sv, R"("a\0b")"},
    {"other control", "\x01\x1B"sv, R"("\u{1}\u{1b}")"},
    {"delete", "\x7F"sv, R"("\u{7f}")"},
    {"combining acute", "e\xCC\x81"sv, R"("e\u{301}")"},
    {"spacing mark with grapheme extend", "\xE0\xA6\xBE"sv, R"("\u{9be}")"},
    {"spacing mark without grapheme extend", "\xE0\xA4\x83"sv, "\"\xE0\xA4\x83\""},
    {"zero width space", "\xE2\x80\x8B"sv, R"("\u{200b}")"},
    {"zero width joiner", "\xE2\x80\x8D"sv, R"("\u{200d}")"},
    {"byte order mark", "\xEF\xBB\xBF"sv, R"("\u{feff}")"},
    {"soft hyphen", "\xC2\xAD"sv, R"("\u{ad}")"},
    {"no-break space", "\xC2\xA0"sv, R"("\u{a0}")"},
    {"ideographic space", "\xE3\x80\x80"sv, R"("\u{3000}")"},
    {"line separator", "\xE2\x80\xA8"sv, R"("\u{2028}")"},
    {"paragraph separator", "\xE2\x80\xA9"sv, R"("\u{2029}")"},
    {"next line", "\xC2\x85"sv, R"("\u{85}")"},
    {"unassigned", "\xCD\xB8"sv, R"("\u{378}")"},
    {"noncharacter FFFF", "\xEF\xBF\xBF"sv, R"("\u{ffff}")"},
    {"highest code point", "\xF4\x8F\xBF\xBF"sv, R"("\u{10ffff}")"},
    {"private use", "\xEE\x80\x80"sv, R"("\u{e000}")"},
    {"latin letter kept", "caf\xC3\xA9"sv, "\"caf\xC3\xA9\""},
    {"cjk kept", "\xE4\xB8\xAD"sv, "\"\xE4\xB8\xAD\""},
    {"emoji kept", "\xF0\x9F\x98\x80"sv, "\"\xF0\x9F\x98\x80\""},
    {"replacement character kept", "\xEF\xBF\xBD"sv, "\"\xEF\xBF\xBD\""},
    {"invalid byte", "\xFF"sv, R"("\xFF")"},
    {"invalid byte uppercase hex", "\xAB"sv, R"("\xAB")"},
    {"invalid between text",
     "a\xFF"
     "b"sv,
     R"("a\xFFb")"},
    {"truncated sequence", "\xF0\x9F\x98"sv, R"("\xF0\x9F\x98")"},
    {"truncated sequence then text",
     "\xF0\x9F\x98"
     "a"sv,
     R"("\xF0\x9F\x98a")"},
    {"encoded surrogate", "\xED\xA0\x80"sv, R"("\xED\xA0\x80")"},
    {"overlong", "\xC0\xAF"sv, R"("\xC0\xAF")"},
    {"invalid then escaped", "\xC3\n"sv, R"("\xC3\n")"},
};

TEST(Utf8DebugQuote, Cases) {
  for (const auto& c : QUOTE_CASES) {
    EXPECT_EQ(debug_quote(c.bytes), c.expected) << c.label;
  }
}

// ---------------------------------------------------------------- tables

template <std::size_t N>
void expect_sorted_and_merged(const CodePointRange (&ranges)[N], const char* name) {
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_LE(ranges[i].first, ranges[i].last) << name << " " << i;
    EXPECT_LE(ranges[i].last, 0x10FFFFu) << name << " " << i;
    // Adjacent or overlapping neighbours would have been merged.
    if (i > 0) {
      // The extra one rejects ranges that merely touch: after 5 to 7, a range starting at 8 fails
      // because 8 is not greater than 8, while 9 passes.
      EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << name << " " << i;
    }
  }
}

TEST(Utf8Tables, RangesAreSortedAndMerged) {
  expect_sorted_and_merged(NON_PRINTABLE_RANGES, "NON_PRINTABLE_RANGES");
  expect_sorted_and_merged(GRAPHEME_EXTEND_RANGES, "GRAPHEME_EXTEND_RANGES");
}

TEST(Utf8Tables, NonPrintableReachesBothEndsOfTheCodeSpace) {
  // NUL is a control and U+10FFFF is unassigned, so both ends must be listed.
  EXPECT_EQ(NON_PRINTABLE_RANGES[0].first, 0u);
  // std::end points one past the last range, so index -1 is the last range itself.
  EXPECT_EQ(std::end(NON_PRINTABLE_RANGES)[-1].last, 0x10FFFFu);
}

}  // namespace
}  // namespace dirtally
