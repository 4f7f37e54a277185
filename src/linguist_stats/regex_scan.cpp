/*
 * Finds successive matches by restarting the search where the last one ended, and hands each to
 * the callback as views into the subject, so they stay valid when a later search overwrites the
 * match data.
 */
#include "linguist_stats/regex_scan.h"

#include <array>

namespace dirtally::linguist_stats {
namespace {

struct ScanMatch {
  pcre2_match_data* data = pcre2_match_data_create(SCAN_GROUPS + 1, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);

  ScanMatch() {
    if (context && stack) pcre2_jit_stack_assign(context, nullptr, stack);
  }
  ~ScanMatch() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
  }
  ScanMatch(const ScanMatch&) = delete;
  ScanMatch& operator=(const ScanMatch&) = delete;
};

}  // namespace

void scan_groups(const pcre2_code* code, std::string_view subject,
                 const std::function<void(std::span<const std::string_view>)>& found) {
  thread_local ScanMatch match;
  if (!match.data || !match.context) return;
  // An empty view may carry a null pointer; PCRE2 is given a real one instead.
  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data() ? subject.data() : "");
  std::size_t offset = 0;
  // The end position is searched too, so a pattern that can match nothing gets its empty match
  // there.
  while (offset <= subject.size()) {
    const int rc = pcre2_match(code, text, subject.size(), offset, 0, match.data, match.context);
    if (rc <= 0) return;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.data);
    std::array<std::string_view, SCAN_GROUPS + 1> groups{};
    // rc is one more than the highest group that took part: later groups keep their empty views,
    // and unset ones below it are skipped.
    for (int g = 0; g < rc && g <= static_cast<int>(SCAN_GROUPS); ++g)
      if (ovector[2 * g] != PCRE2_UNSET)
        groups[g] = subject.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]);
    // An empty match moves on by one byte, as Ruby's scan does. Taken before
    // the callback, which may scan again and reuse this thread's match data.
    offset = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    found(groups);
  }
}

}  // namespace dirtally::linguist_stats
