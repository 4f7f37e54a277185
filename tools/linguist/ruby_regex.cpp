// Ruby (Onigmo) patterns in PCRE2 syntax: a recursive reading of the Ruby
// grammar that writes each construct out again, changed where the two differ.
#include "linguist/ruby_regex.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace linguist {
namespace {

// Translates a Ruby pattern by recursive descent, writing PCRE2 text while it reads. Control runs
// from alternation to sequence to piece, and comes back to alternation through enclosed and
// option_group for the inside of a group. These steps share a read position, an output string and
// the first error; a step that returns false has set that error, and its callers just pass the
// failure up. Outside brackets, text goes straight to the output, while a bracket expression is
// first gathered into a ClassSet tree, flattened, and only then written as one class or as
// lookaheads.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_alnum(char c) { return is_digit(c) || is_alpha(c); }
// The range from \t to \r is codes 9 to 13, so newline, vertical tab, form feed and carriage
// return count too.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Takes only what is_hex accepts. Setting bit 0x20 lowers a letter: 'F' becomes 'f', and 'f' - 'a'
// + 10 is 15.
constexpr int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// The braces end the code, so a digit that follows in the pattern cannot be read as part of it.
std::string hex_char(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "\\x{%02x}", value & 0xffu);
  return text;
}

// A character that stands for itself, in PCRE2 text: escaped when special
// there (a backslash before punctuation always makes it literal), by its
// code when not printable ASCII.
std::string literal_text(char c, std::string_view special) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x7f) return hex_char(byte);
  if (special.find(c) != std::string_view::npos) return std::string{'\\', c};
  return std::string(1, c);
}

constexpr std::string_view OUTSIDE_CLASS = "\\^$.[]|()?*+{}";
// The hyphen is escaped because items are joined into one string, where a bare one could form a
// range with its neighbours.
constexpr std::string_view INSIDE_CLASS = "\\[]^-";

// One bracket expression: the intersection (&&) of its operands, each the
// union of plain class items (PCRE2 text) and nested bracket expressions.
struct ClassSet;
struct ClassOperand {
  std::string items;
  // ClassSet is still incomplete here; std::vector allows that as long as the type is complete
  // before the vector is used.
  std::vector<ClassSet> nested;
};
// The negation covers the whole intersection, not its first operand. class_set adds an operand
// before it reads any item, so operands[0] and back() exist.
struct ClassSet {
  bool negated = false;
  std::vector<ClassOperand> operands;
};

bool plain(const ClassSet& set) { return !set.negated && set.operands.size() == 1 && set.operands[0].nested.empty(); }

// Nested expressions that are plain positive classes join their operand.
void flatten(ClassSet& set) {
  for (auto& operand : set.operands) {
    std::vector<ClassSet> kept;
    for (auto& nested : operand.nested) {
      // Inner sets go first, so a plain chain collapses from the inside: in [a[b[c]]] c joins b,
      // then bc joins a, giving [abc]. A negated set stays nested, since its complement cannot be
      // spelled as more items of a union.
      flatten(nested);
      if (plain(nested))
        operand.items += nested.operands[0].items;
      else
        kept.push_back(std::move(nested));
    }
    operand.nested = std::move(kept);
  }
}

// The complement of a class item that is one class escape or POSIX class.
std::optional<std::string> complement(std::string_view item) {
  static constexpr std::pair<std::string_view, std::string_view> PAIRS[] = {
      {"\\s", "\\S"}, {"\\S", "\\s"}, {"\\d", "\\D"}, {"\\D", "\\d"}, {"\\w", "\\W"}, {"\\W", "\\w"}};
  for (const auto& [from, to] : PAIRS)
    if (item == from) return std::string(to);
  // The find test makes sure this is one POSIX class: "[:alpha:][:digit:]" also starts and ends
  // correctly, but its first ":]" comes too early. "[:alpha:]" turns into "[:^alpha:]" and back.
  if (item.starts_with("[:") && item.ends_with(":]") && item.find(":]") == item.size() - 2)
    return item[2] == '^' ? "[:" + std::string(item.substr(3)) : "[:^" + std::string(item.substr(2));
  return std::nullopt;
}

std::string set_text(const ClassSet& set);

// Each piece matches exactly one character, so the alternation of them does too; set_text depends
// on that when it puts an operand in a lookahead.
std::string operand_text(const ClassOperand& operand) {
  std::vector<std::string> pieces;
  if (!operand.items.empty()) pieces.push_back("[" + operand.items + "]");
  for (const auto& nested : operand.nested) pieces.push_back(set_text(nested));
  if (pieces.size() == 1) return pieces[0];
  std::string out = "(?:";
  for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? "|" : "") + pieces[i];
  return out + ")";
}

// "[T&&[^Y]]" as one class: T less Y is "[^" complement(T) Y "]".
std::optional<std::string> difference_text(const ClassSet& set) {
  if (set.operands.size() != 2) return std::nullopt;
  // The plain operand may stand on either side of &&, so both orders are tried. For [\w&&[^\d]]
  // the kept item \w has the complement \W, and the result is [^\W\d]; if the whole set is negated
  // it is [\W\d].
  for (int first = 0; first < 2; ++first) {
    const auto& kept = set.operands[first];
    const auto& taken = set.operands[1 - first];
    if (!kept.nested.empty() || !taken.items.empty() || taken.nested.size() != 1) continue;
    const auto& inner = taken.nested[0];
    if (!inner.negated || inner.operands.size() != 1 || !inner.operands[0].nested.empty()) continue;
    // Several items in a row, or a range such as a-z, have no complement here; set_text then falls
    // back to lookaheads.
    const auto other = complement(kept.items);
    if (!other) continue;
    return std::string(set.negated ? "[" : "[^") + *other + inner.operands[0].items + "]";
  }
  return std::nullopt;
}

// A PCRE2 expression that matches one character of the (flattened) set.
std::string set_text(const ClassSet& set) {
  if (set.operands.size() == 1 && set.operands[0].nested.empty())
    return std::string(set.negated ? "[^" : "[") + set.operands[0].items + "]";
  if (set.operands.size() == 1 && !set.negated) return operand_text(set.operands[0]);
  if (auto difference = difference_text(set)) return *difference;
  std::string ahead;
  // All operands but the last are tested without moving, and the last one consumes the character:
  // [a-z&&[^aeiou]] gives (?:(?=[a-z])[^aeiou]).
  for (std::size_t i = 0; i + 1 < set.operands.size(); ++i) ahead += "(?=" + operand_text(set.operands[i]) + ")";
  const std::string last = operand_text(set.operands.back());
  if (!set.negated) return "(?:" + ahead + last + ")";
  // The negative lookahead rules out members of the set, then [\s\S] takes one character. A dot
  // would not do, as it refuses a newline unless (?s) is on.
  return "(?:(?!" + ahead + last + ")[\\s\\S])";
}

// What one step of a sequence read.
enum class Piece { Atom, Anchor, Nothing, RestOfGroup };

// An interval "{n}", "{n,}", "{,m}" or "{n,m}" as Ruby reads one.
struct Interval {
  // Bytes of the pattern taken, both braces included; this can differ from the length of text, as
  // "{,5}" is 4 bytes but becomes "{0,5}".
  std::size_t length;
  std::string text;
  bool exact;
};

// Expects the opening brace at pos. The digits are copied as text and never converted, so a long
// number cannot overflow here.
std::optional<Interval> interval_at(std::string_view in, std::size_t pos) {
  std::size_t i = pos + 1;
  const std::size_t low = i;
  while (i < in.size() && is_digit(in[i])) ++i;
  std::string min(in.substr(low, i - low)), max;
  const bool comma = i < in.size() && in[i] == ',';
  if (comma) {
    const std::size_t high = ++i;
    while (i < in.size() && is_digit(in[i])) ++i;
    max = in.substr(high, i - high);
  }
  // No result means the brace is an ordinary character, as in "{}", "{,}" or "{a}".
  if (i >= in.size() || in[i] != '}' || (min.empty() && max.empty())) return std::nullopt;
  if (!comma) return Interval{i + 1 - pos, "{" + min + "}", true};
  return Interval{i + 1 - pos, "{" + (min.empty() ? "0" : min) + "," + max + "}", false};
}

// Serves for one run, which moves the output away. The pattern is held as a view, so its storage
// must outlive the object.
class Translator {
 public:
  explicit Translator(std::string_view in) : in_(in) {}

  std::expected<std::string, std::string> run() {
    // A successful alternation stops only at the end or before a ')', so text left over at this
    // level means a ')' that no group opened.
    if (alternation(false) && pos_ < in_.size()) fail("unmatched )");
    if (!error_.empty()) return std::unexpected(error_);
    return std::move(out_);
  }

 private:
  // Returns false so that a caller can report and leave in one statement. The first message wins,
  // which keeps the innermost cause.
  bool fail(std::string_view what) {
    if (error_.empty()) error_ = std::string(what) + " at offset " + std::to_string(pos_);
    return false;
  }
  bool more() const { return pos_ < in_.size(); }
  bool at(char c, std::size_t ahead = 0) const { return pos_ + ahead < in_.size() && in_[pos_ + ahead] == c; }

  // Extended mode: white space and comments up to the end of the line.
  void skip_extended() {
    // A comment stops before its newline, which the next turn drops as white space.
    while (more()) {
      if (is_space(in_[pos_])) {
        ++pos_;
      } else if (in_[pos_] == '#') {
        while (more() && in_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Alternatives up to the end of the group (its ')' not taken) or pattern.
  bool alternation(bool extended) {
    for (;;) {
      bool rest_taken = false;
      if (!sequence(extended, rest_taken)) return false;
      // After an option group standing alone, the later alternatives have already been read inside
      // it, so there is no '|' left to look for.
      if (rest_taken || !at('|')) return true;
      out_ += '|';
      ++pos_;
    }
  }

  bool sequence(bool extended, bool& rest_taken) {
    for (;;) {
      if (extended) skip_extended();
      if (!more() || at('|') || at(')')) return true;
      // Where this piece begins in the output; quantifiers may have to insert a "(?:" there once
      // the piece is already written.
      const std::size_t start = out_.size();
      Piece kind = Piece::Atom;
      if (!piece(extended, kind)) return false;
      if (kind == Piece::RestOfGroup) {
        rest_taken = true;
        return true;
      }
      // A comment yields nothing to repeat, so a quantifier right after one is met by piece, which
      // refuses it.
      if (kind != Piece::Nothing && !quantifiers(extended, start, kind)) return false;
    }
  }

  bool piece(bool extended, Piece& kind) {
    const char c = in_[pos_];
    switch (c) {
      case '(':
        return group(extended, kind);
      case '[':
        return char_class();
      case '\\':
        return escape(kind);
      case '^':
      case '$':
        kind = Piece::Anchor;
        out_ += c;
        ++pos_;
        return true;
      case '.':
        out_ += c;
        ++pos_;
        return true;
      case '*':
      case '+':
      case '?':
        return fail("nothing to repeat");
      case '{':
        // Only a well-formed interval is an error here; any other brace falls through and is
        // written as a literal "\{".
        if (interval_at(in_, pos_)) return fail("nothing to repeat");
        break;
      default:
        break;
    }
    out_ += literal_text(c, OUTSIDE_CLASS);
    ++pos_;
    return true;
  }

  // A quantifier that follows a complete one applies to the repeated atom as
  // a whole, so the atom is grouped first.
  bool quantifiers(bool extended, std::size_t start, Piece kind) {
    for (bool repeated = false;; repeated = true) {
      if (extended) skip_extended();
      const auto text = quantifier();
      if (!text) return true;
      if (kind == Piece::Anchor) return fail("quantifier after an anchor");
      if (repeated) {
        // For "x{2}?" the first turn leaves "x{2}" and the second makes it "(?:x{2})?". The start
        // offset stays valid for further turns, because the new group begins at the same place.
        out_.insert(start, "(?:");
        out_ += ')';
      }
      out_ += *text;
    }
  }

  // Ruby's lazy "?" and possessive "+" suffixes; "{n}?" is an optional
  // "{n}", and "{n,m}+" a repeated one.
  std::optional<std::string> quantifier() {
    if (!more()) return std::nullopt;
    const char c = in_[pos_];
    if (c == '?' || c == '*' || c == '+') {
      std::string text(1, c);
      ++pos_;
      // The suffix belongs to this quantifier, so "x+?" is read in one turn and is not grouped.
      if (at('?') || at('+')) text += in_[pos_++];
      return text;
    }
    if (c != '{') return std::nullopt;
    auto interval = interval_at(in_, pos_);
    // The position has not moved, so the brace is read again as the next piece, a literal.
    if (!interval) return std::nullopt;
    pos_ += interval->length;
    // After "{2}" a '?' is left for the next turn as a quantifier of its own, and so is a '+'
    // after any interval; written directly behind, PCRE2 would take them as lazy and possessive
    // marks.
    if (!interval->exact && at('?')) {
      interval->text += '?';
      ++pos_;
    }
    return interval->text;
  }

  bool group(bool extended, Piece& kind) {
    ++pos_;
    if (at('*')) return fail("verbs are not translated");
    if (!at('?')) return enclosed("(", extended);
    ++pos_;
    // At the end of the pattern the zero byte normally matches none of the tests below, and
    // option_group then reports the missing bracket.
    const char c = more() ? in_[pos_] : '\0';
    if (c == '#') return comment(kind);
    if (c == ':' || c == '=' || c == '!' || c == '>') {
      ++pos_;
      return enclosed(std::string("(?") + c, extended);
    }
    // Lookbehind must be tested before named groups, as both begin with "(?<".
    if (c == '<' && (at('=', 1) || at('!', 1))) {
      const std::string open = std::string("(?<") + in_[pos_ + 1];
      pos_ += 2;
      return enclosed(open, extended);
    }
    if (c == '<' || c == '\'') return named_group(extended);
    if (c == '~') return fail("absence operator");
    if (c == '(') return fail("conditional group");
    return option_group(extended, kind);
  }

  // The extended flag is passed by value, so a change made by an option inside the group ends with
  // the group.
  bool enclosed(const std::string& open, bool extended) {
    out_ += open;
    if (!alternation(extended)) return false;
    if (!at(')')) return fail("missing )");
    ++pos_;
    out_ += ')';
    return true;
  }

  // A backslash takes the next byte with it, so "\)" does not end the comment. This may carry the
  // position one past the end, which more() still treats as the end.
  bool comment(Piece& kind) {
    while (more() && in_[pos_] != ')') pos_ += in_[pos_] == '\\' ? 2 : 1;
    if (!more()) return fail("missing ) after comment");
    ++pos_;
    kind = Piece::Nothing;
    return true;
  }

  // Starts on the first byte of the name and, on success, leaves the position after the closing
  // character. An empty name fails, so callers may read its first byte.
  std::optional<std::string> name_until(char close, bool relative) {
    const std::size_t end = in_.find(close, pos_);
    if (end == std::string_view::npos || end == pos_) {
      fail("group name");
      return std::nullopt;
    }
    const std::string_view name = in_.substr(pos_, end - pos_);
    for (char c : name)
      if (!is_alnum(c) && c != '_' && !(relative && (c == '-' || c == '+'))) {
        fail("group name");
        return std::nullopt;
      }
    pos_ = end + 1;
    return std::string(name);
  }

  bool named_group(bool extended) {
    const char close = in_[pos_] == '<' ? '>' : '\'';
    ++pos_;
    const auto name = name_until(close, false);
    if (!name) return false;
    if (is_digit((*name)[0])) return fail("group name");
    return enclosed("(?<" + *name + ">", extended);
  }

  // "(?imx-imx)" reaches to the end of the enclosing group, "(?imx-imx:...)"
  // to its own ')'. Extended mode is applied here; m is PCRE2's s.
  bool option_group(bool extended, Piece& kind) {
    std::string on, off;
    bool x = extended, negative = false;
    for (; more() && !at(':') && !at(')'); ++pos_) {
      const char c = in_[pos_];
      if (c == '-' && !negative) {
        negative = true;
      } else if (c == 'x') {
        // x is never written out; it only sets how the text up to the end of this group is read.
        // Thus "(?mx-i:a b)" becomes "(?s-i:ab)".
        x = !negative;
      } else if (c == 'i' || c == 'm') {
        (negative ? off : on) += c == 'm' ? 's' : 'i';
      } else {
        return fail("option not translated");
      }
    }
    if (!more()) return fail("missing )");
    // Noted before the step past this character, since afterwards at(')') would ask about the next
    // one.
    const bool alone = at(')');
    ++pos_;
    out_ += "(?" + on + (off.empty() ? "" : "-" + off) + ":";
    if (!alternation(x)) return false;
    if (alone) {
      // The ')' now ahead belongs to the enclosing group and is left for it. In "(a(?i)b|c)" this
      // writes "(?i:b|c)", and enclosed then takes the last bracket.
      kind = Piece::RestOfGroup;
    } else {
      if (!at(')')) return fail("missing )");
      ++pos_;
    }
    out_ += ')';
    return true;
  }

  // Escapes of one character, the same in and out of classes; nullopt when
  // c is none of them (or on failure, with error_ set).
  std::optional<std::string> char_escape(char c) {
    switch (c) {
      case 'n':
      case 't':
      case 'r':
      case 'f':
      case 'a':
      case 'e':
        return std::string{'\\', c};
      case 'v':
        // In PCRE2 \v is any vertical white space, so the single character is written by its code.
        return hex_char(0x0b);
      case 'x': {
        unsigned value = 0;
        int digits = 0;
        for (; digits < 2 && more() && is_hex(in_[pos_]); ++digits) value = value * 16 + hex_value(in_[pos_++]);
        if (digits == 0) {
          fail("\\x without digits");
          return std::nullopt;
        }
        return hex_char(value);
      }
      case '0': {
        unsigned value = 0;
        // At most two octal digits follow the 0: "\012" gives 1 * 8 + 2 = 10, written \x{0a}, and
        // a bare "\0" gives \x{00}.
        for (int digits = 0; digits < 2 && more() && in_[pos_] >= '0' && in_[pos_] <= '7'; ++digits)
          value = value * 8 + (in_[pos_++] - '0');
        return hex_char(value);
      }
      case 'c':
        if (!more() || !is_alpha(in_[pos_])) {
          fail("\\c without a letter");
          return std::nullopt;
        }
        // The low five bits are the same for both cases of a letter: 'A' (0x41) and 'a' (0x61)
        // both give 1.
        return hex_char(static_cast<unsigned>(in_[pos_++]) & 0x1fu);
      default:
        return std::nullopt;
    }
  }

  bool escape(Piece& kind) {
    ++pos_;
    if (!more()) return fail("trailing backslash");
    const char c = in_[pos_++];
    switch (c) {
      case 'A':
      case 'z':
      case 'Z':
      case 'b':
      case 'B':
      case 'G':
        kind = Piece::Anchor;
        [[fallthrough]];
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
        out_ += '\\';
        out_ += c;
        return true;
      case 'h':
        out_ += "[0-9A-Fa-f]";
        return true;
      case 'H':
        out_ += "[^0-9A-Fa-f]";
        return true;
      case 'k':
      case 'g':
        return reference(c);
      default:
        break;
    }
    if (auto text = char_escape(c)) {
      out_ += *text;
      return true;
    }
    // An empty result has two meanings; error_ tells a failed escape from a character that
    // char_escape does not handle.
    if (!error_.empty()) return false;
    // Only a single digit, 1 to 9 as \0 was handled above, passes as a back-reference. With
    // another digit behind it, it could also be an octal code, so it ends in the error below.
    if (is_digit(c) && !(more() && is_digit(in_[pos_]))) {
      out_ += '\\';
      out_ += c;
      return true;
    }
    if (is_alnum(c)) {
      // Steps back so that the reported offset is that of the letter after the backslash.
      --pos_;
      return fail("escape not translated");
    }
    out_ += literal_text(c, OUTSIDE_CLASS);
    return true;
  }

  // \k<name> (back-reference) and \g<name> (subexpression call) read alike.
  bool reference(char kind) {
    if (!at('<') && !at('\'')) return fail("\\k or \\g without a name");
    const char close = in_[pos_] == '<' ? '>' : '\'';
    ++pos_;
    // Signs are accepted for \g only: \g<-1> passes, \k<-1> is refused.
    const auto name = name_until(close, kind == 'g');
    if (!name) return false;
    out_ += std::string{'\\', kind, '<'} + *name + ">";
    return true;
  }

  bool char_class() {
    ClassSet set;
    if (!class_set(set)) return false;
    for (const auto& operand : set.operands)
      if (operand.items.empty() && operand.nested.empty()) return fail("empty class");
    // Must come before set_text, whose short forms are recognised only once plain nested sets have
    // been merged.
    flatten(set);
    out_ += set_text(set);
    return true;
  }

  bool class_set(ClassSet& set) {
    ++pos_;
    if (at('^')) {
      set.negated = true;
      ++pos_;
    }
    set.operands.emplace_back();
    for (bool first = true;; first = false) {
      if (!more()) return fail("missing ]");
      // A ']' right after "[" or "[^" is a literal member, so "[]a]" holds ']' and 'a'. After "&&"
      // it closes the class, because first is false by then.
      if (at(']') && !first) break;
      if (at('&') && at('&', 1)) {
        pos_ += 2;
        set.operands.emplace_back();
        continue;
      }
      if (!class_item(set.operands.back())) return false;
    }
    ++pos_;
    return true;
  }

  // An empty result without an error means the '[' opens a nested class, and the position is
  // unchanged for class_set to read it. A complete "[:name:]" with an unlisted name is an error
  // instead.
  std::optional<std::string> posix_class() {
    if (!at(':', 1)) return std::nullopt;
    std::size_t i = pos_ + 2;
    const bool negated = i < in_.size() && in_[i] == '^';
    if (negated) ++i;
    const std::size_t start = i;
    while (i < in_.size() && in_[i] >= 'a' && in_[i] <= 'z') ++i;
    if (in_.substr(i, 2) != ":]") return std::nullopt;
    static constexpr std::string_view NAMES[] = {"alnum", "alpha", "ascii", "blank", "cntrl", "digit", "graph",
                                                 "lower", "print", "punct", "space", "upper", "word",  "xdigit"};
    const std::string_view name = in_.substr(start, i - start);
    if (std::find(std::begin(NAMES), std::end(NAMES), name) == std::end(NAMES)) {
      fail("POSIX class not translated");
      return std::nullopt;
    }
    pos_ = i + 2;
    return "[:" + std::string(negated ? "^" : "") + std::string(name) + ":]";
  }

  bool class_item(ClassOperand& operand) {
    if (at('[')) {
      if (auto posix = posix_class()) {
        operand.items += *posix;
        return true;
      }
      if (!error_.empty()) return false;
      ClassSet nested;
      if (!class_set(nested)) return false;
      operand.nested.push_back(std::move(nested));
      return true;
    }
    std::string first;
    bool single = true;
    if (!class_atom(first, single)) return false;
    // A hyphen makes a range only between two single characters. In "[a-]", "[\w-z]" or before a
    // nested class or "&&" it is read on the next turn as an item of its own, and escaped.
    const bool range =
        single && at('-') && pos_ + 1 < in_.size() && !at(']', 1) && !at('[', 1) && !(at('&', 1) && at('&', 2));
    if (!range) {
      operand.items += first;
      return true;
    }
    ++pos_;
    std::string last;
    // The second call overwrites single, so the test after it is about the end of the range:
    // "a-\d" is refused.
    if (!class_atom(last, single)) return false;
    if (!single) return fail("range ends in a class");
    operand.items += first + "-" + last;
    return true;
  }

  // One character (single) or one class escape of a bracket expression.
  bool class_atom(std::string& text, bool& single) {
    // Reads without a bounds check; class_set and the range test in class_item have made sure that
    // a byte is there.
    const char c = in_[pos_++];
    single = true;
    if (c != '\\') {
      text = literal_text(c, INSIDE_CLASS);
      return true;
    }
    if (!more()) return fail("trailing backslash");
    const char e = in_[pos_++];
    single = false;
    switch (e) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
        text = std::string{'\\', e};
        return true;
      case 'h':
        // A POSIX name fits among other items of a class, and complement can invert it:
        // [\h&&[^\d]] becomes [^[:^xdigit:]\d].
        text = "[:xdigit:]";
        return true;
      case 'H':
        text = "[:^xdigit:]";
        return true;
      default:
        break;
    }
    single = true;
    // Within brackets \b is the backspace character, whereas escape treats it as an anchor.
    if (e == 'b') {
      text = hex_char(0x08);
      return true;
    }
    if (auto escaped = char_escape(e)) {
      text = *escaped;
      return true;
    }
    if (!error_.empty()) return false;
    if (is_alnum(e)) {
      --pos_;
      return fail("escape not translated");
    }
    text = literal_text(e, INSIDE_CLASS);
    return true;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string out_;
  // Empty as long as nothing has failed; callers of char_escape and posix_class rely on this to
  // tell "not one of these" from an error.
  std::string error_;
};

}  // namespace

std::expected<std::string, std::string> ruby_regex_to_pcre2(std::string_view ruby) { return Translator(ruby).run(); }

}  // namespace linguist
