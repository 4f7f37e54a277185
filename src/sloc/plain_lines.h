#pragma once
// The quick path of the line classifier: lines outside strings and block
// comments that hold no gate token (sloc/syntax.h) change no state, so each
// is blank, a comment (a line comment starts it, or the language is
// literate) or code. They are counted 64 bytes at a time from bit masks;
// a line with a gate token prefix is handed to the full scan.
#include "sloc/line_kinds.h"

namespace dirtally::sloc {

struct LineScanner {
  // Classifies the line [begin, end) (reads may go as far as limit); true
  // when it leaves no string or comment open.
  bool (*scan)(void* context, const char* begin, const char* end, const char* limit);
  void* context;
};

// Counts the lines from p (a line start, outside strings and comments) into
// counts, scanning those with a gate prefix, up to the end of the first line
// that leaves a string or comment open, and returns where that line ends;
// or counts every line to end, the final one without a line feed included,
// and returns end. A null syntax: no gate, no comment, so non-blank lines
// are code. Uses AVX2 where the processor has it.
const char* count_plain_lines(const Syntax* syntax, const char* p, const char* end, LineKinds& counts,
                              const LineScanner& scanner);

namespace detail {
// The SSE2 kernels even where AVX2 is there, for the tests.
void use_baseline_kernels(bool baseline);
// Each path on its own, for tests and benchmarks.
const char* count_plain_lines_sse2(const Syntax* syntax, const char* p, const char* end, LineKinds& counts,
                                   const LineScanner& scanner);
const char* count_plain_lines_avx2(const Syntax* syntax, const char* p, const char* end, LineKinds& counts,
                                   const LineScanner& scanner);
}  // namespace detail

}  // namespace dirtally::sloc
