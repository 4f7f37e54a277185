#pragma once
// Reading the Linguist table from its JSON text.
#include <expected>
#include <string>
#include <string_view>

#include "linguist/types.h"

namespace linguist {

// Reads a table text. On failure the message names the problem and where it
// was found: "{problem} at line {L} column {C}".
std::expected<LanguageMap, std::string> parse_languages(std::string_view json);

}  // namespace linguist
