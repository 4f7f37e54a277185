/*
 * Answers from constant tables indexed by LanguageId; the detectable test looks up the type there
 * only when no attribute has already decided.
 */
#include "linguist_stats/language_facts.h"

namespace dirtally::linguist_stats {

LanguageId language_group(LanguageId language) { return language_data::language_groups()[language]; }

LanguageType language_type(LanguageId language) { return language_data::language_types()[language]; }

bool is_detectable(LanguageId language, std::optional<bool> detectable_attribute) {
  if (detectable_attribute) return *detectable_attribute;
  const LanguageType type = language_type(language);
  return type == LanguageType::Programming || type == LanguageType::Markup;
}

}  // namespace dirtally::linguist_stats
