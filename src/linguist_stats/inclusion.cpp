/*
 * Decides whether a file counts and under which language, a given attribute taking the place of
 * the matching built-in rule. The path checks need no content; needs_head tells whether the first
 * bytes are wanted for detection or for the generated test, and include_language settles the
 * language.
 */
#include "linguist_stats/inclusion.h"

#include "linguist_stats/language_facts.h"
#include "linguist_stats/path_rules.h"

namespace dirtally::linguist_stats {

std::string_view exclusion_name(Exclusion reason) {
  switch (reason) {
    case Exclusion::Counted:
      return "counted";
    case Exclusion::Vendored:
      return "vendored";
    case Exclusion::Documentation:
      return "documentation";
    case Exclusion::Generated:
      return "generated";
    case Exclusion::NoLanguage:
      return "nolanguage";
    case Exclusion::Undetectable:
      return "undetectable";
  }
  return "counted";
}

// The first reason found wins, so a path both vendored and generated is reported as vendored. An
// attribute of false decides as well: the path rule is then not asked.
Exclusion excluded_by_path(std::string_view path, const LinguistAttributes& attributes) {
  if (attributes.vendored ? *attributes.vendored : is_vendored(path)) return Exclusion::Vendored;
  if (attributes.documentation ? *attributes.documentation : is_documentation(path)) return Exclusion::Documentation;
  if (attributes.generated ? *attributes.generated : generated_by_name(path)) return Exclusion::Generated;
  return Exclusion::Counted;
}

bool needs_head(std::string_view path, const LinguistAttributes& attributes) {
  return !attributes.language_given() || (!attributes.generated && content_rules_apply(path));
}

bool generated_with_override(std::string_view path, std::span<const char> head, const LinguistAttributes& attributes) {
  return attributes.generated ? *attributes.generated : is_generated(path, head);
}

Inclusion include_language(LanguageId detected, const LinguistAttributes& attributes, const InclusionOptions& options) {
  Inclusion out;
  out.from_attribute = attributes.language_given();
  // A named language wins over the detected one; an unknown name gives none rather than falling
  // back to detection.
  out.language = attributes.language ? *attributes.language : attributes.unknown_language ? NO_LANGUAGE : detected;
  if (out.language == NO_LANGUAGE) {
    out.reason = Exclusion::NoLanguage;
    return out;
  }
  // Without this rule neither type nor attribute can exclude the language, and it counts as
  // itself, not as its group.
  if (!options.detectable_rule) {
    out.counted_as = out.language;
    return out;
  }
  if (!is_detectable(out.language, attributes.detectable)) {
    out.reason = Exclusion::Undetectable;
    return out;
  }
  out.counted_as = language_group(out.language);
  return out;
}

}  // namespace dirtally::linguist_stats
