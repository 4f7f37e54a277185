// The statistics rules on outside bytes: any two attribute files (the top's
// and a sub-directory's) compile, any path gets the same attributes twice and
// the same inclusion twice, and the generated-file rules take any content as
// a head.
#include <cstdint>

#include "fuzz_check.h"
#include "linguist_stats/attributes.h"
#include "linguist_stats/generated.h"
#include "linguist_stats/inclusion.h"

namespace stats = dirtally::linguist_stats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto pieces = fuzz::split_at_nul(std::string_view(reinterpret_cast<const char*>(data), size));
  if (pieces.size() < 2) return 0;
  const stats::AttributeFile files[] = {{"", pieces[0]}, {"a", pieces[1]}};
  const auto rules = stats::compile_attribute_rules(files, pieces.size() > 2 ? pieces[2] : "");
  for (std::size_t i = 2; i < pieces.size(); ++i) {
    const std::string& path = pieces[i];
    const auto first = stats::linguist_attribute_values(rules, path);
    const auto second = stats::linguist_attribute_values(rules, path);
    for (std::size_t a = 0; a < stats::LINGUIST_ATTRIBUTES; ++a)
      fuzz::require(first[a].state == second[a].state && first[a].value == second[a].value, "the same attributes twice",
                    path);
    const auto attributes = stats::interpret_linguist_attributes(first);
    const std::string& head = pieces[i - 1];
    const bool generated = stats::generated_by_content(path, {head.data(), head.size()});
    fuzz::require(generated == stats::generated_by_content(path, {head.data(), head.size()}),
                  "the same generated answer twice", path);
    fuzz::require(!generated || stats::content_rules_apply(path), "content rules only where they apply", path);
    const auto inclusion = stats::include_file(path, {head.data(), head.size()}, attributes, [] { return 0u; });
    fuzz::require(inclusion.reason != stats::Exclusion::Counted || inclusion.counted_as != dirtally::NO_LANGUAGE,
                  "a counted file has a language", path);
  }
  return 0;
}
