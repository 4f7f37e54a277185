#pragma once
// LANGUAGES: the compiled-in Linguist table, parsed on first use.
#include <expected>
#include <string>
#include <string_view>

#include "language_table/linguist_types.h"
#include "util/lazy.h"

namespace linguist {

// Reads a table text. On failure the message names the problem and where it
// was found: "{problem} at line {L} column {C}".
std::expected<LanguageMap, std::string> parse_languages(std::string_view json);

// The embedded languages.json, byte for byte.
std::string_view embedded_languages_json();

// Built from the embedded text on first use; a table that does not load stops
// the program ("Failed to deserialize languages.json - ...", status 101).
extern const dirtally::Lazy<LanguageMap> LANGUAGES;

}  // namespace linguist
