#pragma once
// Code, comment and blank lines of a file, classified by its language's
// syntax entry (sloc/syntax.h).
//
// Lines are the line feed bytes, plus one for a non-empty last line without
// one: the lines that --lines counts, so code + comments + blanks equals them
// for every file. A UTF-8 byte-order mark at the start is skipped; every other
// byte is taken as it is, so a UTF-16 file is classified on its raw bytes.
// Without an entry, a line is blank when it holds only white space (0x20,
// 0x09-0x0D) and code otherwise.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sloc/prefix_set.h"
#include "sloc/syntax.h"

namespace dirtally::sloc {

struct LineKinds {
  std::uint64_t code = 0;
  std::uint64_t comments = 0;
  std::uint64_t blanks = 0;

  std::uint64_t lines() const { return code + comments + blanks; }
  LineKinds& operator+=(const LineKinds& other) {
    code += other.code;
    comments += other.comments;
    blanks += other.blanks;
    return *this;
  }
  // What was counted since `earlier`, of the same counter.
  friend LineKinds operator-(const LineKinds& later, const LineKinds& earlier) {
    return {later.code - earlier.code, later.comments - earlier.comments, later.blanks - earlier.blanks};
  }
  friend bool operator==(const LineKinds&, const LineKinds&) = default;
};

// Classifies one file fed in pieces of any size, in one pass. Meant to live
// as long as a thread: reset() or finish() make it ready for the next file,
// and it keeps what it has allocated (only a line that spans two pieces is
// copied, and only a comment nested deeper than 32 kinds needs the heap).
class LineKindCounter {
 public:
  // A null syntax: a file whose language has no entry.
  explicit LineKindCounter(const Syntax* syntax = nullptr);

  // Starts a new file, with this syntax; or, with at_file_start false, a
  // part of one that starts with a line outside strings and comments (and so
  // with no byte-order mark).
  void reset(const Syntax* syntax, bool at_file_start = true);
  void feed(std::span<const char> bytes);
  // The counts of everything fed since the last reset or finish; the counter
  // then starts a new file with the same syntax.
  LineKinds finish();

  // The counts of the whole lines fed so far.
  LineKinds counted() const { return counts_; }
  // Whether the lines fed so far leave no string or comment open.
  bool in_plain_text() const { return !string_ && depth() == 0; }

 private:
  friend LineKinds count_line_kinds(const Syntax* syntax, std::span<const char> bytes);

  // The end tokens of the open block comments, as runs of one pair.
  struct Run {
    const TokenPair* pair;
    std::uint64_t count;
  };
  static constexpr std::size_t INLINE_RUNS = 32;

  void start_file();
  // Classifies [p, end): whole lines, each ending in a line feed except,
  // when last, the file's final line.
  void lines(const char* p, const char* end, bool last);
  static bool scan_plain_line(void* self, const char* begin, const char* end, const char* limit);
  const char* open_lines(const char* p, const char* end, bool last);
  // begin to end is one line; reads may go as far as limit.
  void scan_line(const char* begin, const char* end, const char* limit);
  void scan(const char* begin, const char* end, const char* limit);
  bool step(const char*& p, const char* end);
  void classify(const char* t0, const char* t1, bool started_in_comment);
  bool gate_within(const char* t0, const char* t1) const;

  std::size_t depth() const { return runs_.size() + inline_runs_used_; }
  const TokenPair* top() const;
  void push(const TokenPair* pair);
  void pop();

  const Syntax* syntax_ = nullptr;
  LineKinds counts_;
  bool at_start_ = true;
  // The open string, if any; verbatim strings take no escapes.
  const TokenPair* string_ = nullptr;
  bool verbatim_ = false;
  std::array<Run, INLINE_RUNS> inline_runs_{};
  std::size_t inline_runs_used_ = 0;
  std::vector<Run> runs_;  // runs beyond the inline ones
  // What can start a token that matters in a string (an end, a backslash),
  // in block comments (a start or an end, a backslash), and a gate token:
  // lines without one are settled without a scan.
  PrefixSet string_bytes_, comment_, gate_;
  // Every token's prefix, for the scan of a whole line.
  PrefixSet all_;
  // Every gate token is at most two bytes, none white at either end.
  bool gate_exact_ = true;
  // The part of a line that the previous piece ended in.
  std::vector<char> carry_;
};

// The counts of one whole buffer: a file read at once, or a blob.
LineKinds count_line_kinds(const Syntax* syntax, std::span<const char> bytes);

}  // namespace dirtally::sloc
