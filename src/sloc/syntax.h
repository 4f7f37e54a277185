#pragma once
// The comment and string syntax of each language, as constant data written
// at build time from tokei's table (third_party/tokei/languages.json) by
// tools/gen_syntax_tables.cpp. Tokens are exact bytes, already unescaped;
// texts live in one block and are referred to by offset, so the tables need
// no relocation and nothing is built when the program starts.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model.h"

namespace dirtally::sloc {

struct TextRef {
  std::uint32_t offset;
  std::uint32_t size;
};

struct TokenPair {
  TextRef start;
  TextRef end;
};

// A run of tokens() or pairs().
struct Range {
  std::uint16_t first;
  std::uint16_t count;
};

// A one- or two-byte prefix of a token, as indices into Syntax::bytes.
struct Prefix {
  std::uint8_t first;
  std::uint8_t second;  // NO_SECOND for a one-byte token
};
inline constexpr std::uint8_t NO_SECOND = 0xFF;

inline constexpr std::size_t MAX_FILTER_BYTES = 16;
inline constexpr std::size_t MAX_GATE_PREFIXES = 24;
inline constexpr std::size_t MAX_LINE_COMMENT_PREFIXES = 8;

struct Syntax {
  TextRef key;                // tokei's name of the entry: "Cpp", "FortranLegacy"
  TextRef name;               // its display name: the `name` field, else the key
  Range line_comments;        // tokens()
  Range multi_line_comments;  // pairs()
  Range nested_comments;      // pairs(): always nest
  Range quotes;               // pairs(), longest start first
  Range verbatim_quotes;      // pairs(), longest start first
  Range doc_quotes;           // pairs()
  Range important_syntax;     // tokens()
  bool nested;                // multi_line_comments nest
  bool literate;              // every non-blank line outside a string is a comment
  bool fortran;               // a line comment counts only in column 1 on the quick path
  // What the fast paths search for. bytes: the distinct first two bytes of
  // the gate tokens (string, doc, verbatim and block comment starts and the
  // important syntax) and of the line comments; gate and line_comment: each
  // such token's prefix. line_comments_exact: every line comment is at most
  // two bytes and ends in a byte other than white space, so a prefix match at
  // the start of the trimmed line is a match.
  std::uint8_t byte_count;
  std::uint8_t gate_count;
  std::uint8_t line_comment_count;
  bool line_comments_exact;
  std::array<char, MAX_FILTER_BYTES> bytes;
  std::array<Prefix, MAX_GATE_PREFIXES> gate;
  std::array<Prefix, MAX_LINE_COMMENT_PREFIXES> line_comment;
};

// The generated data behind the lookups below.
extern const char SYNTAX_TEXT[];
extern const TextRef SYNTAX_TOKENS[];
extern const TokenPair SYNTAX_PAIRS[];

inline std::string_view text(TextRef ref) { return {SYNTAX_TEXT + ref.offset, ref.size}; }
inline std::span<const TextRef> tokens(Range range) { return {SYNTAX_TOKENS + range.first, range.count}; }
inline std::span<const TokenPair> pairs(Range range) { return {SYNTAX_PAIRS + range.first, range.count}; }
// Every entry, in tokei's key order.
std::span<const Syntax> syntaxes();
// The entry of a Linguist language, or null when it has none (or for
// NO_LANGUAGE). A table lookup.
const Syntax* syntax_for(LanguageId language);

}  // namespace dirtally::sloc
