/*
 * Decides in two steps whether a file counts in the statistics, and as which language. may_count
 * judges path and attributes before any content is read and fills Facts; classify then takes those
 * Facts with the file's first bytes. Both stop at the first reason to leave a file out, so the
 * order of the tests decides which reason is reported.
 */
#include "detect/stats_classifier.h"

#include "detect/detect.h"
#include "detect/strategies.h"
#include "linguist_stats/inclusion.h"
#include "linguist_stats/language_facts.h"

namespace dirtally {

namespace {

Reason reason_of(linguist_stats::Exclusion exclusion) {
  using linguist_stats::Exclusion;
  switch (exclusion) {
    case Exclusion::Counted:
      return Reason::Kept;
    case Exclusion::Vendored:
      return Reason::Vendored;
    case Exclusion::Documentation:
      return Reason::Documentation;
    case Exclusion::Generated:
      return Reason::Generated;
    case Exclusion::NoLanguage:
      return Reason::NoLanguage;
    case Exclusion::Undetectable:
      return Reason::Undetectable;
  }
  return Reason::NoLanguage;
}

}  // namespace

namespace {

// Reads the group's flag from selection, not from out, so a language switched on here cannot
// switch on others in turn. An empty list stays empty, which classify takes as no restriction.
Selection widened(const Selection& selection, bool groups) {
  Selection out = selection;
  if (!groups) return out;
  for (LanguageId language = 0; language < out.languages.size(); ++language)
    if (selection.languages[linguist_stats::language_group(language)]) out.languages[language] = true;
  return out;
}

}  // namespace

// linguist_ is built from widened_, so widened_ must stay declared before it. selection_ is a
// reference: the caller's Selection must outlive this object.
StatsClassifier::StatsClassifier(const Selection& selection, bool detectable_rule)
    : widened_(widened(selection, detectable_rule)),
      linguist_(widened_),
      selection_(selection),
      detectable_rule_(detectable_rule) {}

bool StatsClassifier::may_count(std::string_view name, std::string_view path, Facts& facts, NotCounted* why) const {
  if (rules_) facts.attributes = linguist_stats::linguist_attributes(*rules_, path);
  const auto excluded = linguist_stats::excluded_by_path(path, facts.attributes);
  if (excluded != linguist_stats::Exclusion::Counted) {
    if (why) *why = {reason_of(excluded), NO_LANGUAGE};
    return false;
  }
  // Where an attribute names the language, any file may count; otherwise
  // the name alone may rule it out. A file listed as left out is read for
  // its first reason in Linguist's order.
  if (why || facts.attributes.language_given()) return true;
  return linguist_.may_count(name);
}

std::optional<Classified> StatsClassifier::classify(std::string_view name, std::string_view path, const Facts& facts,
                                                    std::span<const char> head, std::uint64_t size,
                                                    NotCounted* why) const {
  const auto& attributes = facts.attributes;
  if (!attributes.generated && linguist_stats::generated_by_content(path, head)) {
    if (why) *why = {Reason::Generated, NO_LANGUAGE};
    return std::nullopt;
  }
  // Statistics detect without allowing empty files; only an attribute names
  // an empty file's language.
  if (size == 0 && !attributes.language_given()) {
    if (why) *why = {Reason::Empty, NO_LANGUAGE};
    return std::nullopt;
  }
  Detection detection;
  if (!attributes.language_given()) detection = detect_language(name, head, size);
  // Where an attribute gives the language, detection was skipped and still holds its defaults; the
  // answer then comes from attributes.
  const auto inclusion = linguist_stats::include_language(detection.language, attributes, {detectable_rule_});
  if (inclusion.reason != linguist_stats::Exclusion::Counted) {
    if (why) {
      *why = {reason_of(inclusion.reason), inclusion.language};
      // Narrows a bare NoLanguage to what the content shows. An empty file gets this far only when
      // an attribute gave a language.
      if (why->reason == Reason::NoLanguage && !inclusion.from_attribute) {
        if (size == 0) why->reason = Reason::Empty;
        if (size > 0 && detect::is_binary(head)) why->reason = Reason::Binary;
      }
    }
    return std::nullopt;
  }
  const LanguageId counted = inclusion.counted_as;
  // Tests the language the file is counted as against the caller's own selection, not the widened
  // one. A file outside it still counts when linguist_ says its extension was asked for.
  const bool selected = selection_.languages.empty() || selection_.languages[counted];
  if (!selected && !linguist_.asked_for_extension(name)) {
    if (why) *why = {Reason::Unselected, counted};
    return std::nullopt;
  }
  return Classified{counted, inclusion.from_attribute ? Strategy::Attribute : detection.strategy};
}

}  // namespace dirtally
