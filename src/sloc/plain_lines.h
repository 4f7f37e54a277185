#pragma once
// The quick path of the line classifier: lines outside strings and block
// comments that hold no gate token (sloc/syntax.h) change no state, so each
// is blank, a comment (a line comment starts it, or the language is
// literate) or code. They are counted 64 bytes at a time from bit masks.
#include "sloc/line_kinds.h"

namespace dirtally::sloc {

// Counts the lines from p (a line start) into counts, up to the first line
// that holds a gate token prefix, and returns that line's start; or counts
// every line to end, the final one without a line feed included, and
// returns end. A null syntax: no gate, no comment, so this counts non-blank
// lines as code. Uses AVX2 where the processor has it.
const char* count_plain_lines(const Syntax* syntax, const char* p, const char* end, LineKinds& counts);

namespace detail {
// Each path on its own, for tests and benchmarks.
const char* count_plain_lines_sse2(const Syntax* syntax, const char* p, const char* end, LineKinds& counts);
const char* count_plain_lines_avx2(const Syntax* syntax, const char* p, const char* end, LineKinds& counts);
}  // namespace detail

}  // namespace dirtally::sloc
