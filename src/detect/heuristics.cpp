// Linguist's heuristics: the rules of one block, tried in order on the first
// 50 KiB of the content. Each pattern is compiled the first time a rule needs
// it, so a block costs nothing until a file with one of its extensions comes
// along; patterns that several blocks share are compiled once.
#include <algorithm>
#include <mutex>

#include "detect/regex.h"
#include "detect/strategies.h"

namespace dirtally::detect {
namespace {

namespace data = detection_data;

// One LazyPattern per pattern of the table, made on the first heuristics
// call and kept for the life of the process.
std::once_flag patterns_made;
LazyPattern* lazy_patterns = nullptr;

LazyPattern* pattern_states() {
  std::call_once(patterns_made, [] { lazy_patterns = new LazyPattern[data::patterns().size()]; });
  return lazy_patterns;
}

Found found_any(const data::Condition& condition, std::span<const char> text, LazyPattern* states) {
  const auto indices = data::condition_patterns().subspan(condition.first_pattern, condition.pattern_count);
  for (const std::uint32_t index : indices) {
    const pcre2_code* code = compiled(states[index], data::text(data::patterns()[index].source));
    if (!code) return Found::Failed;
    const Found found = search(code, text);
    if (found != Found::No) return found;
  }
  return Found::No;
}

// Whether every condition of the rule holds.
Found rule_matches(const data::Rule& rule, std::span<const char> text, LazyPattern* states) {
  for (const auto& condition : data::conditions().subspan(rule.first_condition, rule.condition_count)) {
    const Found found = found_any(condition, text, states);
    if (found == Found::Failed) return Found::Failed;
    if ((found == Found::Yes) == condition.negative) return Found::No;
  }
  return Found::Yes;
}

}  // namespace

std::optional<std::uint32_t> matching_rule(std::uint16_t block, std::span<const char> content) {
  const data::Block& entry = data::blocks()[block];
  const auto text = content.first(std::min(content.size(), HEURISTICS_SIZE));
  LazyPattern* states = pattern_states();
  for (std::uint32_t r = 0; r < entry.rule_count; ++r) {
    const Found found = rule_matches(data::rules()[entry.first_rule + r], text, states);
    if (found == Found::Failed) return std::nullopt;
    if (found == Found::Yes) return r;
  }
  return std::nullopt;
}

Candidates heuristic_languages(std::uint16_t block, std::span<const char> content) {
  const auto rule = matching_rule(block, content);
  if (!rule) return {};
  return from_list(data::rules()[data::blocks()[block].first_rule + *rule].languages);
}

}  // namespace dirtally::detect
