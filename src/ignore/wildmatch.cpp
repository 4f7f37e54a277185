#include "ignore/wildmatch.h"

#include <optional>
#include <string_view>
#include <unordered_map>

namespace dirtally {
namespace {

// git's four answers, and two of this matcher's own that end every call at
// once: the plain run used up its budget, or the calls nest too deep.
enum class Wild : std::uint8_t { Match, NoMatch, AbortAll, AbortToStarStar, OverBudget, TooDeep };

constexpr bool is_stop(Wild w) { return w == Wild::OverBudget || w == Wild::TooDeep; }

// Each nested call is one `*` run further into the pattern; past this many
// the pattern is taken as not matching rather than risk the stack (git's own
// matcher would overflow it).
constexpr std::size_t MAX_DEPTH = 1024;

// git's ctype: ASCII only, locale-free.
constexpr bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_alpha(unsigned char c) { return is_upper(c) || is_lower(c); }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_print(unsigned char c) { return c >= 0x20 && c <= 0x7e; }
// Not \v nor \f: git's isspace leaves them out.
constexpr bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_punct(unsigned char c) { return is_print(c) && c != ' ' && !is_alpha(c) && !is_digit(c); }
constexpr bool is_xdigit(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr unsigned char to_lower(unsigned char c) { return is_upper(c) ? static_cast<unsigned char>(c | 0x20) : c; }
constexpr unsigned char to_upper(unsigned char c) { return is_lower(c) ? static_cast<unsigned char>(c & 0xdf) : c; }

// Whether c is in the class [:name:]; nothing for a name git does not know.
std::optional<bool> in_named_class(std::string_view name, unsigned char c, bool casefold) {
  if (name == "alnum") return is_alpha(c) || is_digit(c);
  if (name == "alpha") return is_alpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return c < 0x20 || c == 0x7f;
  if (name == "digit") return is_digit(c);
  if (name == "graph") return is_print(c) && c != ' ';
  if (name == "lower") return is_lower(c);
  if (name == "print") return is_print(c);
  if (name == "punct") return is_punct(c);
  if (name == "space") return is_space(c);
  // The text byte is already folded to lower case, hence the second test.
  if (name == "upper") return is_upper(c) || (casefold && is_lower(c));
  if (name == "xdigit") return is_xdigit(c);
  return std::nullopt;
}

using Memo = std::unordered_map<std::uint64_t, Wild>;

// git's dowild, step for step, on positions into the pattern and the text;
// a position at the end reads as git's terminating NUL.
class Matcher {
 public:
  Matcher(std::string_view pattern, std::string_view text, unsigned flags, std::size_t budget, Memo* memo)
      : pattern_(pattern),
        text_(text),
        pathname_((flags & WILD_PATHNAME) != 0),
        casefold_((flags & WILD_CASEFOLD) != 0),
        calls_left_(budget),
        memo_(memo) {}

  Wild call(std::size_t p, std::size_t t);

 private:
  // Where a star leaves the main loop: with an answer, or (a single `*`
  // before a slash) with both positions moved to the next slash.
  struct Star {
    bool jump;
    Wild result;
    std::size_t p, t;
  };

  unsigned char pat(std::size_t i) const { return i < pattern_.size() ? static_cast<unsigned char>(pattern_[i]) : 0; }
  unsigned char txt(std::size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }

  Wild body(std::size_t p, std::size_t t);
  Star star(std::size_t start, std::size_t p, std::size_t t, unsigned char t_ch);
  Wild star_loop(std::size_t q, std::size_t t, unsigned char t_ch, bool match_slash);
  Wild bracket(std::size_t& p, unsigned char t_ch) const;
  bool named_class(std::size_t& p, unsigned char t_ch, bool& matched, Wild& abort) const;

  std::string_view pattern_;
  std::string_view text_;
  bool pathname_;
  bool casefold_;
  std::size_t calls_left_;
  std::size_t depth_ = 0;
  Memo* memo_;
};

Wild Matcher::call(std::size_t p, std::size_t t) {
  if (depth_ == MAX_DEPTH) return Wild::TooDeep;
  if (!memo_) {
    if (calls_left_ == 0) return Wild::OverBudget;
    --calls_left_;
    ++depth_;
    const Wild result = body(p, t);
    --depth_;
    return result;
  }
  const std::uint64_t key = static_cast<std::uint64_t>(p) * (text_.size() + 1) + t;
  if (auto found = memo_->find(key); found != memo_->end()) return found->second;
  ++depth_;
  const Wild result = body(p, t);
  --depth_;
  if (!is_stop(result)) memo_->emplace(key, result);
  return result;
}

Wild Matcher::body(std::size_t p, std::size_t t) {
  // git's `pattern` for this call: a `**` right here counts as after a slash.
  const std::size_t start = p;
  for (; pat(p) != 0; ++p, ++t) {
    unsigned char p_ch = pat(p);
    unsigned char t_ch = txt(t);
    if (t_ch == 0 && p_ch != '*') return Wild::AbortAll;
    if (casefold_) {
      t_ch = to_lower(t_ch);
      p_ch = to_lower(p_ch);
    }
    switch (p_ch) {
      case '\\':
        // The escaped byte is compared as written, unfolded, as git does.
        if (t_ch != pat(++p)) return Wild::NoMatch;
        break;
      case '?':
        if (pathname_ && t_ch == '/') return Wild::NoMatch;
        break;
      case '[': {
        const Wild result = bracket(p, t_ch);
        if (result != Wild::Match) return result;
        break;
      }
      case '*': {
        const Star next = star(start, p, t, t_ch);
        if (!next.jump) return next.result;
        p = next.p;
        t = next.t;
        break;
      }
      default:
        if (t_ch != p_ch) return Wild::NoMatch;
        break;
    }
  }
  return txt(t) != 0 ? Wild::NoMatch : Wild::Match;
}

Matcher::Star Matcher::star(std::size_t start, std::size_t p, std::size_t t, unsigned char t_ch) {
  const auto done = [](Wild result) { return Star{false, result, 0, 0}; };
  const std::size_t first = p;
  std::size_t q = p + 1;
  bool match_slash = !pathname_;
  if (pat(q) == '*') {
    while (pat(++q) == '*') {
    }
    const bool after_slash = first == start || pat(first - 1) == '/';
    const bool before_slash = pat(q) == 0 || pat(q) == '/' || (pat(q) == '\\' && pat(q + 1) == '/');
    if (!pathname_) {
      match_slash = true;
    } else if (after_slash && before_slash) {
      // "**/" may stand for no directory at all: try the rest right here.
      if (pat(q) == '/') {
        const Wild result = call(q + 1, t);
        if (result == Wild::Match || is_stop(result)) return done(result);
      }
      match_slash = true;
    } else {
      match_slash = false;
    }
  }
  if (pat(q) == 0) {
    if (!match_slash && text_.find('/', t) != std::string_view::npos) return done(Wild::NoMatch);
    return done(Wild::Match);
  }
  if (!match_slash && pat(q) == '/') {
    // A single star before a slash takes the rest of this path component.
    const std::size_t slash = text_.find('/', t);
    if (slash == std::string_view::npos) return done(Wild::NoMatch);
    return Star{true, Wild::Match, q, slash};
  }
  return done(star_loop(q, t, t_ch, match_slash));
}

Wild Matcher::star_loop(std::size_t q, std::size_t t, unsigned char t_ch, bool match_slash) {
  const unsigned char next = pat(q);
  const bool literal_next = !is_glob_special(static_cast<char>(next));
  const unsigned char want = casefold_ ? to_lower(next) : next;
  while (t_ch != 0) {
    if (literal_next) {
      // What comes before that literal must belong to the star: skip to it.
      while ((t_ch = txt(t)) != 0 && (match_slash || t_ch != '/')) {
        if (casefold_) t_ch = to_lower(t_ch);
        if (t_ch == want) break;
        ++t;
      }
      if (t_ch != want) return Wild::NoMatch;
    }
    const Wild result = call(q, t);
    if (result != Wild::NoMatch) {
      if (!match_slash || result != Wild::AbortToStarStar) return result;
    } else if (!match_slash && t_ch == '/') {
      return Wild::AbortToStarStar;
    }
    t_ch = txt(++t);
  }
  return Wild::AbortAll;
}

// At "[:" inside a class: reads the name up to the next ']'. False when it
// is not "[:name:]" after all; p is then back on the '[' that is a member.
bool Matcher::named_class(std::size_t& p, unsigned char t_ch, bool& matched, Wild& abort) const {
  const std::size_t name = p + 2;
  p = name;
  while (pat(p) != 0 && pat(p) != ']') ++p;
  if (pat(p) == 0) {
    abort = Wild::AbortAll;
    return true;
  }
  if (p == name || pat(p - 1) != ':') {
    p = name - 2;
    return false;
  }
  const auto member = in_named_class(pattern_.substr(name, p - 1 - name), t_ch, casefold_);
  if (!member) {
    abort = Wild::AbortAll;
    return true;
  }
  if (*member) matched = true;
  return true;
}

Wild Matcher::bracket(std::size_t& p, unsigned char t_ch) const {
  unsigned char p_ch = pat(++p);
  if (p_ch == '^') p_ch = '!';
  const bool negated = p_ch == '!';
  if (negated) p_ch = pat(++p);
  unsigned char prev_ch = 0;
  bool matched = false;
  do {
    if (p_ch == 0) return Wild::AbortAll;
    if (p_ch == '\\') {
      p_ch = pat(++p);
      if (p_ch == 0) return Wild::AbortAll;
      if (t_ch == p_ch) matched = true;
    } else if (p_ch == '-' && prev_ch != 0 && pat(p + 1) != 0 && pat(p + 1) != ']') {
      p_ch = pat(++p);
      if (p_ch == '\\') {
        p_ch = pat(++p);
        if (p_ch == 0) return Wild::AbortAll;
      }
      if (t_ch <= p_ch && t_ch >= prev_ch) {
        matched = true;
      } else if (casefold_ && is_lower(t_ch)) {
        const unsigned char upper = to_upper(t_ch);
        if (upper <= p_ch && upper >= prev_ch) matched = true;
      }
      p_ch = 0;  // a range is no start of another range
    } else if (p_ch == '[' && pat(p + 1) == ':') {
      Wild abort = Wild::Match;
      if (named_class(p, t_ch, matched, abort)) {
        if (abort != Wild::Match) return abort;
        p_ch = 0;
      } else {
        p_ch = '[';
        if (t_ch == p_ch) matched = true;
      }
    } else if (t_ch == p_ch) {
      matched = true;
    }
    prev_ch = p_ch;
  } while ((p_ch = pat(++p)) != ']');
  if (matched == negated || (pathname_ && t_ch == '/')) return Wild::NoMatch;
  return Wild::Match;
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text, unsigned flags, std::size_t call_budget) {
  Wild result = Matcher(pattern, text, flags, call_budget, nullptr).call(0, 0);
  if (result == Wild::OverBudget) {
    Memo memo;
    result = Matcher(pattern, text, flags, 0, &memo).call(0, 0);
  }
  return result == Wild::Match;
}

}  // namespace dirtally
