#pragma once
// Reading Linguist's heuristics.yml and generic.yml, for the build-time
// detection tables. Rules come out with their meaning settled: a rule is a
// list of conditions that must all hold (none: it always matches).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace linguist {

// A Ruby pattern as the file writes it, and the line (from 1) it is on.
struct RubyPattern {
  std::string text;
  int line = 0;
};

// Holds when one of the patterns is found in the data; when negative, when
// none is. A list of patterns is their union.
struct HeuristicCondition {
  std::vector<RubyPattern> patterns;
  bool negative = false;
};

// Only the first key present counts: "and" (its rules' conditions, all of
// them), "pattern", "negative_pattern", "named_pattern". A rule with both a
// pattern and a negative pattern therefore ignores the negative one.
struct HeuristicRule {
  std::vector<std::string> languages;  // names as written, in order
  std::vector<HeuristicCondition> conditions;
  int line = 0;
};

struct HeuristicBlock {
  std::vector<std::string> extensions;  // as written, each beginning with '.'
  std::vector<HeuristicRule> rules;
  int line = 0;
};

// The blocks in file order. A failure names the problem and its line.
std::expected<std::vector<HeuristicBlock>, std::string> parse_heuristics(std::string_view yaml);
// The extensions of generic.yml, as written.
std::expected<std::vector<std::string>, std::string> parse_generic_extensions(std::string_view yaml);

}  // namespace linguist
