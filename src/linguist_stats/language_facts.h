#pragma once
// What Linguist's statistics know of a language beyond its name: the group
// its bytes are counted under and whether its type is counted at all. Read
// from the constant language tables; nothing is built at start-up.
#include <optional>

#include "lang/language_data.h"
#include "model.h"

namespace dirtally::linguist_stats {

using language_data::LanguageType;

// The language whose name the statistics show for it: its `group`, or
// itself. language must be a valid LanguageId.
LanguageId language_group(LanguageId language);
LanguageType language_type(LanguageId language);
// Linguist's detectable test: linguist-detectable when it is given (true
// counts data and prose, false counts nothing), else programming or markup.
bool is_detectable(LanguageId language, std::optional<bool> detectable_attribute);

}  // namespace dirtally::linguist_stats
