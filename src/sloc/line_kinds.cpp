// The line classifier. Each line is code, comment or blank by the rules of
// its syntax entry, with one state (plain, in a string, in block comments)
// that lasts across the lines of a file.
//
// Most lines are settled without looking at them byte by byte:
// - outside strings and comments, a line without a gate token (a string,
//   doc string, verbatim string or block comment start, or important syntax)
//   changes no state, so it is blank, a comment when it starts with a line
//   comment (or the language is literate), or code. Blocks of 64 bytes give
//   bit masks of line feeds, white space and the gate and line comment
//   prefixes, so such lines are counted with a few bit operations each;
// - inside a string (code) or block comments (comment), a line without a byte
//   that could end or open anything is found by a vector search.
// The first line that holds a candidate is scanned in full.
#include "sloc/line_kinds.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "read/newline_count.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace dirtally::sloc {
namespace {

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view view(TextRef ref) { return text(ref); }

// Whether token is at p, with end the limit of what may be read.
bool at(const char* p, const char* end, std::string_view token) {
  return static_cast<std::size_t>(end - p) >= token.size() && std::memcmp(p, token.data(), token.size()) == 0;
}

// The first pair whose start is at p.
const TokenPair* start_at(std::span<const TokenPair> pairs, const char* p, const char* end) {
  for (const auto& pair : pairs)
    if (at(p, end, view(pair.start))) return &pair;
  return nullptr;
}

bool starts_with(const char* t0, const char* t1, std::string_view token) { return at(t0, t1, token); }

bool ends_with(const char* t0, const char* t1, std::string_view token) {
  return static_cast<std::size_t>(t1 - t0) >= token.size() &&
         std::memcmp(t1 - token.size(), token.data(), token.size()) == 0;
}

// --- 64-byte blocks ---------------------------------------------------------------

struct BlockMasks {
  std::uint64_t line_feeds;
  std::uint64_t spaces;         // white space other than line feeds
  std::uint64_t gate;           // gate prefixes
  std::uint64_t line_comments;  // line comment prefixes
};

// The per-byte masks of a block, for the filter bytes of a syntax.
struct BlockFilter {
  const Syntax* syntax;  // null: none

  std::uint64_t prefixes(std::span<const Prefix> list, const std::uint64_t* eq, const std::uint64_t* second) const {
    std::uint64_t out = 0;
    for (const auto& prefix : list)
      out |= eq[prefix.first] & (prefix.second == NO_SECOND ? ~0ULL : second[prefix.second]);
    return out;
  }

  // block: 64 readable bytes; next: the byte after them (0 past the end).
  BlockMasks masks(const char* block, char next) const {
    std::uint64_t eq[MAX_FILTER_BYTES] = {};
    const std::size_t count = syntax ? syntax->byte_count : 0;
    std::uint64_t lf = 0, space = 0;
#if defined(__x86_64__)
    const __m128i line_feed = _mm_set1_epi8('\n'), blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
    for (int lane = 0; lane < 4; ++lane) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * lane));
      const __m128i is_lf = _mm_cmpeq_epi8(v, line_feed);
      // 0x09-0x0D: v - 9 is at most 4, unsigned.
      const __m128i shifted = _mm_sub_epi8(v, tab);
      const __m128i in_range = _mm_cmpeq_epi8(_mm_min_epu8(shifted, four), shifted);
      const __m128i is_space = _mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_andnot_si128(is_lf, in_range));
      const int shift = 16 * lane;
      lf |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(is_lf))) << shift;
      space |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(is_space))) << shift;
      for (std::size_t j = 0; j < count; ++j) {
        const __m128i needle = _mm_set1_epi8(syntax->bytes[j]);
        eq[j] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle))))
                 << shift;
      }
    }
#else
    for (int i = 0; i < 64; ++i) {
      const char c = block[i];
      lf |= static_cast<std::uint64_t>(c == '\n') << i;
      space |= static_cast<std::uint64_t>(c != '\n' && is_space(c)) << i;
      for (std::size_t j = 0; j < count; ++j) eq[j] |= static_cast<std::uint64_t>(c == syntax->bytes[j]) << i;
    }
#endif
    if (count == 0) return {lf, space, 0, 0};
    std::uint64_t second[MAX_FILTER_BYTES];
    for (std::size_t j = 0; j < count; ++j)
      second[j] = (eq[j] >> 1) | (static_cast<std::uint64_t>(next == syntax->bytes[j]) << 63);
    return {lf, space, prefixes(std::span(syntax->gate).first(syntax->gate_count), eq, second),
            prefixes(std::span(syntax->line_comment).first(syntax->line_comment_count), eq, second)};
  }
};

// A position of any of the bytes in [p, end), or end.
const char* find_any(const char* p, const char* end, const char* bytes, std::size_t count) {
#if defined(__x86_64__)
  __m128i needles[MAX_MODE_BYTES];
  for (std::size_t j = 0; j < count; ++j) needles[j] = _mm_set1_epi8(bytes[j]);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_setzero_si128();
    for (std::size_t j = 0; j < count; ++j) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, needles[j]));
    if (const int mask = _mm_movemask_epi8(hit)) return p + std::countr_zero(static_cast<unsigned>(mask));
  }
#endif
  for (; p < end; ++p)
    if (std::memchr(bytes, *p, count)) return p;
  return end;
}

}  // namespace

// --- The counter ------------------------------------------------------------------

LineKindCounter::LineKindCounter(const Syntax* syntax) { reset(syntax); }

void LineKindCounter::reset(const Syntax* syntax) {
  syntax_ = syntax;
  scan_first_.fill(false);
  gate_first_.fill(false);
  if (syntax) {
    auto mark = [](std::array<bool, 256>& table, TextRef token) {
      table[static_cast<unsigned char>(view(token)[0])] = true;
    };
    for (auto token : tokens(syntax->line_comments)) mark(scan_first_, token);
    for (auto token : tokens(syntax->important_syntax)) mark(gate_first_, token);
    for (auto range : {syntax->multi_line_comments, syntax->nested_comments, syntax->quotes, syntax->verbatim_quotes,
                       syntax->doc_quotes})
      for (const auto& pair : pairs(range)) {
        mark(scan_first_, pair.start);
        mark(scan_first_, pair.end);
        mark(gate_first_, pair.start);
      }
    scan_first_['\\'] = true;
  }
  start_file();
}

void LineKindCounter::start_file() {
  counts_ = {};
  at_start_ = true;
  string_ = nullptr;
  verbatim_ = false;
  inline_runs_used_ = 0;
  runs_.clear();
  carry_.clear();
}

void LineKindCounter::feed(std::span<const char> bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  if (p == end) return;
  if (!carry_.empty()) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', bytes.size()));
    if (!lf) {
      carry_.insert(carry_.end(), p, end);
      return;
    }
    carry_.insert(carry_.end(), p, lf + 1);
    lines(carry_.data(), carry_.data() + carry_.size(), false);
    carry_.clear();
    p = lf + 1;
  }
  const auto* last_lf = static_cast<const char*>(::memrchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (!last_lf) {
    carry_.assign(p, end);
    return;
  }
  lines(p, last_lf + 1, false);
  carry_.assign(last_lf + 1, end);
}

LineKinds LineKindCounter::finish() {
  if (!carry_.empty()) lines(carry_.data(), carry_.data() + carry_.size(), true);
  const LineKinds counts = counts_;
  start_file();
  return counts;
}

LineKinds count_line_kinds(const Syntax* syntax, std::span<const char> bytes) {
  LineKindCounter counter(syntax);
  if (!bytes.empty()) counter.lines(bytes.data(), bytes.data() + bytes.size(), true);
  return counter.counts_;
}

// --- Block comment stack ----------------------------------------------------------

const TokenPair* LineKindCounter::top() const {
  return runs_.empty() ? inline_runs_[inline_runs_used_ - 1].pair : runs_.back().pair;
}

void LineKindCounter::push(const TokenPair* pair) {
  if (depth() > 0) {
    Run& last = runs_.empty() ? inline_runs_[inline_runs_used_ - 1] : runs_.back();
    if (last.pair->end.offset == pair->end.offset && last.pair->end.size == pair->end.size) {
      ++last.count;
      return;
    }
  }
  if (runs_.empty() && inline_runs_used_ < INLINE_RUNS)
    inline_runs_[inline_runs_used_++] = {pair, 1};
  else
    runs_.push_back({pair, 1});
}

void LineKindCounter::pop() {
  if (!runs_.empty()) {
    if (--runs_.back().count == 0) runs_.pop_back();
  } else if (--inline_runs_[inline_runs_used_ - 1].count == 0) {
    --inline_runs_used_;
  }
}

// --- Lines ------------------------------------------------------------------------

void LineKindCounter::lines(const char* p, const char* end, bool last) {
  if (at_start_) {
    at_start_ = false;
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
      p += 3;
      // A file of only the mark still has its one line.
      if (p == end) ++counts_.blanks;
    }
  }
  while (p < end) {
    p = string_ || depth() > 0 ? open_lines(p, end, last) : plain_lines(p, end);
    if (p == end) break;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* line_end = lf ? lf + 1 : end;
    scan_line(p, line_end);
    p = line_end;
  }
}

// Counts the lines from p, outside strings and comments, up to the first that
// holds a gate prefix; returns that line's start, or end.
const char* LineKindCounter::plain_lines(const char* p, const char* end) {
  const BlockFilter filter{syntax_};
  const bool literate = syntax_ && syntax_->literate;
  const bool fortran = syntax_ && syntax_->fortran;
  const bool exact = !syntax_ || syntax_->line_comments_exact;
  std::uint64_t searching = 1;                         // bit 0 is in a line with only white space so far
  std::uint64_t line_start = 1;                        // bit 0 starts a line
  bool pending_text = false, pending_comment = false;  // of the line not yet ended
  const char* line = p;
  for (const char* block = p; block < end; block += 64) {
    const auto size = static_cast<std::size_t>(end - block);
    BlockMasks m;
    std::uint64_t valid = ~0ULL;
    if (size > 64) {
      m = filter.masks(block, block[64]);
    } else {
      char tail[64] = {};
      std::memcpy(tail, block, size);
      m = filter.masks(tail, 0);
      if (size < 64) valid = (1ULL << size) - 1;
    }
    // The first non-white byte of each line: adding a line's start bit to
    // the white-space mask carries through the white space before it.
    std::uint64_t sum;
    const bool carry = __builtin_add_overflow(m.spaces, (m.line_feeds << 1) | searching, &sum);
    const std::uint64_t first_text = sum & ~m.spaces & ~m.line_feeds & valid;
    std::uint64_t comment_start;
    if (literate)
      comment_start = first_text;
    else if (fortran)
      comment_start = ((m.line_feeds << 1) | line_start) & m.line_comments & valid;
    else
      comment_start = first_text & m.line_comments;
    if (!exact && comment_start) comment_start = verify_line_comments(comment_start, block, end);
    const std::uint64_t gate = m.gate & valid;
    const std::uint64_t before = gate ? (1ULL << std::countr_zero(gate)) - 1 : valid;
    const std::uint64_t line_feeds = m.line_feeds & before;
    if (line_feeds) {
      const int last = 63 - std::countl_zero(line_feeds);
      const std::uint64_t ended = last == 63 ? ~0ULL : (2ULL << last) - 1;
      const std::uint64_t text = pending_text + std::popcount(first_text & ended);
      const std::uint64_t comments = pending_comment + std::popcount(comment_start & ended);
      const auto count = static_cast<std::uint64_t>(std::popcount(line_feeds));
      counts_.code += text - comments;
      counts_.comments += comments;
      counts_.blanks += count - text;
      pending_text = (first_text & ~ended & before) != 0;
      pending_comment = (comment_start & ~ended & before) != 0;
      line = block + last + 1;
    } else {
      pending_text |= (first_text & before) != 0;
      pending_comment |= (comment_start & before) != 0;
    }
    if (gate) return line;
    searching = static_cast<std::uint64_t>(carry) | (m.line_feeds >> 63);
    line_start = m.line_feeds >> 63;
  }
  if (line < end) {  // the final line, without a line feed
    counts_.code += pending_text && !pending_comment;
    counts_.comments += pending_comment;
    counts_.blanks += !pending_text;
  }
  return end;
}

// The candidates that really start a line comment of the trimmed line.
std::uint64_t LineKindCounter::verify_line_comments(std::uint64_t candidates, const char* block,
                                                    const char* end) const {
  std::uint64_t out = 0;
  for (std::uint64_t rest = candidates; rest; rest &= rest - 1) {
    const int bit = std::countr_zero(rest);
    const char* start = block + bit;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    const char* t1 = lf ? lf : end;
    while (t1 > start && is_space(t1[-1])) --t1;
    if (starts_with_line_comment(start, t1)) out |= 1ULL << bit;
  }
  return out;
}

// Counts the lines from p inside a string (code) or block comments (comment)
// up to the first that holds a byte which could end or open anything;
// returns that line's start, or end.
const char* LineKindCounter::open_lines(const char* p, const char* end, bool last) {
  const bool in_string = string_ != nullptr;
  const char* hit = in_string ? find_any(p, end, syntax_->string_bytes.data(), syntax_->string_byte_count)
                              : find_any(p, end, syntax_->comment_bytes.data(), syntax_->comment_byte_count);
  const char* stop = end;
  if (hit != end) {
    const auto* lf = static_cast<const char*>(::memrchr(p, '\n', static_cast<std::size_t>(hit - p)));
    stop = lf ? lf + 1 : p;
  }
  std::uint64_t count = count_newlines(p, static_cast<std::size_t>(stop - p));
  if (stop == end && last && end[-1] != '\n') ++count;
  (in_string ? counts_.code : counts_.comments) += count;
  return stop;
}

bool LineKindCounter::starts_with_line_comment(const char* begin, const char* end) const {
  for (auto token : tokens(syntax_->line_comments))
    if (starts_with(begin, end, view(token))) return true;
  return false;
}

bool LineKindCounter::gate_within(const char* t0, const char* t1) const {
  for (const char* p = t0; p < t1; ++p) {
    if (!gate_first_[static_cast<unsigned char>(*p)]) continue;
    for (auto token : tokens(syntax_->important_syntax))
      if (at(p, t1, view(token))) return true;
    for (auto range : {syntax_->quotes, syntax_->doc_quotes, syntax_->verbatim_quotes, syntax_->multi_line_comments,
                       syntax_->nested_comments})
      if (start_at(pairs(range), p, t1)) return true;
  }
  return false;
}

// One line, [begin, end) with its line feed if it has one.
void LineKindCounter::scan_line(const char* begin, const char* end) {
  const char* content_end = end > begin && end[-1] == '\n' ? end - 1 : end;
  const char* t0 = begin;
  while (t0 < content_end && is_space(*t0)) ++t0;
  const char* t1 = content_end;
  while (t1 > t0 && is_space(t1[-1])) --t1;
  if (!string_ && depth() == 0) {
    if (t0 == t1) {
      ++counts_.blanks;
      return;
    }
    if (!gate_within(t0, t1)) {
      // Fortran's line comments count only in column 1 here.
      const bool comment = syntax_->literate || (syntax_->fortran ? starts_with_line_comment(begin, content_end)
                                                                  : starts_with_line_comment(t0, t1));
      ++(comment ? counts_.comments : counts_.code);
      return;
    }
  }
  const bool started_in_comment = depth() > 0;
  scan(begin, end);
  classify(t0, t1, started_in_comment);
}

void LineKindCounter::scan(const char* p, const char* end) {
  while (p < end) {
    if (!scan_first_[static_cast<unsigned char>(*p)]) {
      ++p;
      continue;
    }
    if (string_) {
      const auto close = view(string_->end);
      if (at(p, end, close)) {
        string_ = nullptr;
        verbatim_ = false;
        p += close.size();
        continue;
      }
    }
    if (!verbatim_ && *p == '\\') {
      if (end - p >= 2 && p[1] == '\\') {
        p += 2;
        continue;
      }
      if (start_at(pairs(syntax_->quotes), p + 1, end)) {
        p += 2;
        continue;
      }
    }
    if (depth() > 0) {
      const auto close = view(top()->end);
      if (at(p, end, close)) {
        pop();
        p += close.size();
        continue;
      }
    }
    if (string_) {
      ++p;
      continue;
    }
    if (depth() == 0) {
      const TokenPair* open = start_at(pairs(syntax_->doc_quotes), p, end);
      bool verbatim = false;
      if (!open && (open = start_at(pairs(syntax_->verbatim_quotes), p, end))) verbatim = true;
      if (!open) open = start_at(pairs(syntax_->quotes), p, end);
      if (open) {
        string_ = open;
        verbatim_ = verbatim;
        p += view(open->start).size();
        continue;
      }
    }
    if (const TokenPair* open = start_at(pairs(syntax_->multi_line_comments), p, end)) {
      if (depth() == 0 || syntax_->nested) push(open);
      p += view(open->start).size();
      continue;
    }
    if (const TokenPair* open = start_at(pairs(syntax_->nested_comments), p, end)) {
      push(open);
      p += view(open->start).size();
      continue;
    }
    if (depth() == 0 && starts_with_line_comment(p, end)) return;
    ++p;
  }
}

void LineKindCounter::classify(const char* t0, const char* t1, bool started_in_comment) {
  auto comment = [&] { ++counts_.comments; };
  if (string_) {  // doc strings included: they are code
    ++counts_.code;
    return;
  }
  if (syntax_->literate || starts_with_line_comment(t0, t1)) return comment();
  const auto block_pairs = {syntax_->multi_line_comments, syntax_->nested_comments};
  for (auto range : block_pairs)
    for (const auto& pair : pairs(range))
      if (starts_with(t0, t1, view(pair.start)) && ends_with(t0, t1, view(pair.end))) return comment();
  if (started_in_comment) return comment();
  if (depth() > 0) {
    const auto open_end = view(top()->end);
    for (auto range : block_pairs)
      for (const auto& pair : pairs(range))
        if (view(pair.end) == open_end && starts_with(t0, t1, view(pair.start))) return comment();
  }
  ++counts_.code;
}

}  // namespace dirtally::sloc
