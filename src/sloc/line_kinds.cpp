// The line classifier. Each line is code, comment or blank by the rules of
// its syntax entry, with one state (plain, in a string, in block comments)
// that lasts across the lines of a file.
//
// Most lines are settled without looking at them byte by byte:
// - outside strings and comments, lines without a gate token are counted by
//   the quick path's bit masks (sloc/plain_lines.h);
// - inside a string (code) or block comments (comment), a line without a
//   prefix of a token that could end or open anything is found by a vector
//   search, and such lines are only counted.
// The first line that holds a candidate is scanned: the rules are tried at
// the places where some token's prefix starts, in order.
#include "sloc/line_kinds.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "read/newline_count.h"
#include "sloc/plain_lines.h"
#include "sloc/prefix_set.h"
#include "sloc/tokens.h"

namespace dirtally::sloc {
namespace {

std::string_view view(TextRef ref) { return text(ref); }

bool starts_with(const char* t0, const char* t1, std::string_view token) { return at(t0, t1, token); }

}  // namespace

// --- The counter ------------------------------------------------------------------

LineKindCounter::LineKindCounter(const Syntax* syntax) { reset(syntax); }

void LineKindCounter::reset(const Syntax* syntax, bool at_file_start) {
  // The sets are the syntax's alone: a file of the same language as the
  // last one keeps them.
  if (syntax == syntax_) {
    start_file();
    at_start_ = at_file_start;
    return;
  }
  syntax_ = syntax;
  string_bytes_ = comment_ = gate_ = all_ = {};
  gate_exact_ = true;
  if (syntax) {
    for (auto token : tokens(syntax->important_syntax)) gate_.add(text(token));
    for (auto range : {syntax->quotes, syntax->verbatim_quotes, syntax->doc_quotes})
      for (const auto& pair : pairs(range)) {
        gate_.add(text(pair.start));
        string_bytes_.add(text(pair.end));
      }
    for (auto range : {syntax->multi_line_comments, syntax->nested_comments})
      for (const auto& pair : pairs(range)) {
        gate_.add(text(pair.start));
        comment_.add(text(pair.start));
        comment_.add(text(pair.end));
      }
    for (PrefixSet* set : {&string_bytes_, &comment_}) set->add("\\");
    auto every_token = [&](TextRef token) { all_.add(text(token)); };
    all_.add("\\");
    for (auto token : tokens(syntax->line_comments)) every_token(token);
    // A gate prefix that the quick path finds is then surely a token of the
    // trimmed line, so the line needs no second look for one.
    auto gate_token = [&](TextRef token) {
      const auto t = text(token);
      if (t.size() > 2 || is_space(t.front()) || is_space(t.back())) gate_exact_ = false;
    };
    for (auto token : tokens(syntax->important_syntax)) gate_token(token);
    for (auto range : {syntax->quotes, syntax->verbatim_quotes, syntax->doc_quotes, syntax->multi_line_comments,
                       syntax->nested_comments})
      for (const auto& pair : pairs(range)) {
        every_token(pair.start);
        every_token(pair.end);
        gate_token(pair.start);
      }
  }
  start_file();
  at_start_ = at_file_start;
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
  // One per thread, so that files of one language in a row share its sets.
  static thread_local LineKindCounter counter;
  counter.reset(syntax);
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
    if (!string_ && depth() == 0) {
      p = count_plain_lines(syntax_, p, end, counts_, {&scan_plain_line, this});
      continue;
    }
    p = open_lines(p, end, last);
    if (p == end) break;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* line_end = lf ? lf + 1 : end;
    scan_line(p, line_end, end);
    p = line_end;
  }
}

bool LineKindCounter::scan_plain_line(void* self, const char* begin, const char* end, const char* limit) {
  auto& counter = *static_cast<LineKindCounter*>(self);
  counter.scan_line(begin, end, limit);
  return !counter.string_ && counter.depth() == 0;
}

// Counts the lines from p inside a string (code) or block comments (comment)
// up to the first that holds a byte which could end or open anything;
// returns that line's start, or end.
const char* LineKindCounter::open_lines(const char* p, const char* end, bool last) {
  const bool in_string = string_ != nullptr;
  const char* hit = find_prefix(in_string ? string_bytes_ : comment_, p, end, end);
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

bool LineKindCounter::gate_within(const char* t0, const char* t1) const {
  for (const char* p = t0; (p = find_prefix(gate_, p, t1, t1)) < t1; ++p) {
    for (auto token : tokens(syntax_->important_syntax))
      if (at(p, t1, view(token))) return true;
    for (auto range : {syntax_->quotes, syntax_->doc_quotes, syntax_->verbatim_quotes, syntax_->multi_line_comments,
                       syntax_->nested_comments})
      if (start_at(pairs(range), p, t1)) return true;
  }
  return false;
}

// One line, [begin, end) with its line feed if it has one.
void LineKindCounter::scan_line(const char* begin, const char* end, const char* limit) {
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
    if (!gate_exact_ && !gate_within(t0, t1)) {
      // Fortran's line comments count only in column 1 here.
      const bool comment =
          syntax_->literate || (syntax_->fortran ? starts_with_line_comment(*syntax_, begin, content_end)
                                                 : starts_with_line_comment(*syntax_, t0, t1));
      ++(comment ? counts_.comments : counts_.code);
      return;
    }
  }
  const bool started_in_comment = depth() > 0;
  scan(begin, end, limit);
  classify(t0, t1, started_in_comment);
}

// The rules at every candidate position of the line, in order: the
// prefixes of every token in any state give one mask per 64 bytes, and
// positions no token can start at only move the scan on.
void LineKindCounter::scan(const char* p, const char* end, const char* limit) {
  for (const char* base = p; base < end; base = std::max(base + 64, p)) {
    for (std::uint64_t mask = prefix_mask(all_, base, end, limit); mask; mask &= mask - 1) {
      const char* q = base + std::countr_zero(mask);
      if (q < p) continue;  // inside a token already taken
      p = q;
      if (!step(p, end)) return;
    }
  }
}

// Applies the first rule that matches at p and moves p past what it took;
// false at a line comment, which ends the scan of the line.
bool LineKindCounter::step(const char*& p, const char* end) {
  if (string_) {
    const auto close = view(string_->end);
    if (at(p, end, close)) {
      string_ = nullptr;
      verbatim_ = false;
      p += close.size();
      return true;
    }
  }
  if (!verbatim_ && *p == '\\') {
    if ((end - p >= 2 && p[1] == '\\') || start_at(pairs(syntax_->quotes), p + 1, end)) {
      p += 2;
      return true;
    }
  }
  if (depth() > 0) {
    const auto close = view(top()->end);
    if (at(p, end, close)) {
      pop();
      p += close.size();
      return true;
    }
  }
  if (string_) {
    ++p;
    return true;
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
      return true;
    }
  }
  if (const TokenPair* open = start_at(pairs(syntax_->multi_line_comments), p, end)) {
    if (depth() == 0 || syntax_->nested) push(open);
    p += view(open->start).size();
    return true;
  }
  if (const TokenPair* open = start_at(pairs(syntax_->nested_comments), p, end)) {
    push(open);
    p += view(open->start).size();
    return true;
  }
  if (depth() == 0 && starts_with_line_comment(*syntax_, p, end)) return false;
  ++p;
  return true;
}

void LineKindCounter::classify(const char* t0, const char* t1, bool started_in_comment) {
  auto comment = [&] { ++counts_.comments; };
  if (string_) {  // doc strings included: they are code
    ++counts_.code;
    return;
  }
  if (syntax_->literate || starts_with_line_comment(*syntax_, t0, t1)) return comment();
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
