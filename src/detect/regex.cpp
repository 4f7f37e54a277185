#include "detect/regex.h"

namespace dirtally::detect {
namespace {

// One per thread, made on the thread's first search: a JIT stack larger than
// PCRE2's 32 KiB default, since Linguist's patterns run over 50 KiB of data
// and Ruby sets no such limit.
struct ThreadMatch {
  pcre2_match_data* data = pcre2_match_data_create(4, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);

  ThreadMatch() {
    if (context && stack) pcre2_jit_stack_assign(context, nullptr, stack);
  }
  ~ThreadMatch() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
  }
  ThreadMatch(const ThreadMatch&) = delete;
  ThreadMatch& operator=(const ThreadMatch&) = delete;
};

ThreadMatch& thread_match() {
  thread_local ThreadMatch match;
  return match;
}

// PCRE2 wants a subject pointer even for an empty subject.
PCRE2_SPTR subject_pointer(const char* data) { return reinterpret_cast<PCRE2_SPTR>(data ? data : ""); }

}  // namespace

const pcre2_code* compiled(LazyPattern& pattern, std::string_view source, std::uint32_t options) {
  std::call_once(pattern.once, [&] {
    int error = 0;
    std::size_t offset = 0;
    pattern.code = compile_linguist_pattern(source, options, error, offset);
    // Without JIT (no executable memory, say) the interpreter still matches.
    if (pattern.code) pcre2_jit_compile(pattern.code, PCRE2_JIT_COMPLETE);
  });
  return pattern.code;
}

Found search(const pcre2_code* code, std::span<const char> subject) {
  ThreadMatch& match = thread_match();
  if (!match.data || !match.context) return Found::Failed;
  const int rc = pcre2_match(code, subject_pointer(subject.data()), subject.size(), 0, 0, match.data, match.context);
  if (rc >= 0) return Found::Yes;
  return rc == PCRE2_ERROR_NOMATCH ? Found::No : Found::Failed;
}

std::optional<std::string_view> search_group(const pcre2_code* code, std::string_view subject) {
  ThreadMatch& match = thread_match();
  if (!match.data || !match.context) return std::nullopt;
  const int rc = pcre2_match(code, subject_pointer(subject.data()), subject.size(), 0, 0, match.data, match.context);
  if (rc < 2) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.data);
  if (ovector[2] == PCRE2_UNSET) return std::nullopt;
  return subject.substr(ovector[2], ovector[3] - ovector[2]);
}

}  // namespace dirtally::detect
