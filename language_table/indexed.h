#pragma once
// LANGUAGES_BY_EXTENSION and detection of a file's languages by its extension.
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "language_table/linguist_types.h"
#include "util/lazy.h"

namespace linguist {

// Extension exactly as the table writes it (".rs", ".TextGrid") to the names of
// the languages that list it: an ordered set, held as a sorted vector without
// repeats. Keys and names are views of the strings of LANGUAGES, which never
// move and live as long.
using ExtensionIndex = std::unordered_map<std::string_view, std::vector<std::string_view>>;
extern const dirtally::Lazy<ExtensionIndex> LANGUAGES_BY_EXTENSION;

// Language name and record, both owned by the static tables.
using Detection = std::vector<std::pair<std::string_view, const Language*>>;

// The languages of the longest candidate extension of the path's file name
// that the index knows; empty when none. Fails as get_filename_from_path does.
std::expected<Detection, std::string> detect_language_by_extension(std::string_view path);

}  // namespace linguist
