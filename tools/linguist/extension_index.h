#pragma once
// The index from extension to languages, and detection of a file's languages
// by its extension.
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "linguist/types.h"

namespace linguist {

// Extension exactly as the table writes it (".rs", ".TextGrid") to the names of
// the languages that list it: an ordered set, held as a sorted vector without
// repeats. Keys and names are views of the strings of the table it was built
// from, which must outlive it.
using ExtensionIndex = std::unordered_map<std::string_view, std::vector<std::string_view>>;
ExtensionIndex build_extension_index(const LanguageMap& languages);

// Language name and record, both owned by the table.
using Detection = std::vector<std::pair<std::string_view, const Language*>>;

// The languages of the longest candidate extension of the path's file name
// that the index knows; empty when none. Fails as get_filename_from_path does.
std::expected<Detection, std::string> detect_language_by_extension(const LanguageMap& languages,
                                                                   const ExtensionIndex& index, std::string_view path);

}  // namespace linguist
