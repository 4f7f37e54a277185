#pragma once
// The classifier stage of Linguist's statistics (--linguist-rules, and
// --github with its detectable rule and groups): Linguist's strategies
// name a file, and Linguist's inclusion test decides whether it counts, in
// Linguist's order: vendored, documentation, generated, a language,
// detectable; the .gitattributes overrides apply. The rules see the file's
// path from the top of the repository, so this classifier needs it.
#include <optional>
#include <span>
#include <string_view>

#include "detect/linguist_classifier.h"
#include "linguist_stats/attributes.h"
#include "model.h"

namespace dirtally {

class StatsClassifier {
 public:
  static constexpr bool READS_CONTENT = true;
  static constexpr bool NEEDS_PATH = true;

  // What is known of a file before it is read.
  struct Facts {
    linguist_stats::LinguistAttributes attributes{};
  };

  // selection: by the names the report shows (groups with the detectable
  // rule), widened to every language of a selected group.
  StatsClassifier(const Selection& selection, bool detectable_rule);

  // The attribute files in force, or none; set before the files they cover
  // are classified.
  void use_attributes(const linguist_stats::AttributeRules* rules) { rules_ = rules; }

  // Whether the file could count, judged by its path and attributes alone;
  // when not, *why (if given) says why.
  bool may_count(std::string_view name, std::string_view path, Facts& facts, NotCounted* why) const;
  // The verdict once its first bytes are read.
  std::optional<Classified> classify(std::string_view name, std::string_view path, const Facts& facts,
                                     std::span<const char> head, std::uint64_t size, NotCounted* why) const;

 private:
  // The selection with every language of a selected group, for the
  // strategies' reading of names.
  Selection widened_;
  LinguistClassifier linguist_;
  const Selection& selection_;
  bool detectable_rule_;
  const linguist_stats::AttributeRules* rules_ = nullptr;
};

}  // namespace dirtally
