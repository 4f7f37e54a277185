#pragma once
// Language knowledge as the program uses it: names, extensions, selection.
// Everything is looked up in constant tables made at build time
// (lang/language_data.h); nothing is built when the program starts.
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/text.h"

namespace dirtally {

// What --headers does to a selection that includes C or C++.
enum class HeaderMode { Include, Exclude, Only };

// A language by its index in the build-time table.
using LanguageId = std::uint32_t;
inline constexpr LanguageId NO_LANGUAGE = UINT32_MAX;

// The canonical name of a language name or alias in any letter case.
std::optional<std::string_view> canonical_language_name(std::string_view name);
// The one language an extension is counted under; the extension is
// normalised first, so ".RS", "rs" and " rs " alike give rust.
std::optional<std::string_view> canonical_language_for_extension(std::string_view ext);
std::string_view language_name(LanguageId language);
// The language of a canonical name.
std::optional<LanguageId> language_id(std::string_view canonical_name);
// How many languages the table has; ids run below it.
std::size_t language_count();
// The Linguist colour ("#rrggbb") of a language; empty when it has none.
std::string_view language_color(LanguageId language);
// The report caption: "all", or the sorted, distinct canonical names joined by ",".
std::string display_langs(const std::vector<std::string>& langs);

// The extensions a run counts: those the language table knows, by their index
// in it, and any others given with --ext.
struct ExtensionSelection {
  std::vector<bool> known;
  // Normalised and distinct.
  std::vector<std::string> others;
};

inline constexpr std::string_view HEADER_EXTS[] = {"h", "hh", "hpp", "hxx", "h++"};

std::expected<ExtensionSelection, std::string> build_extensions(const std::vector<std::string>& langs,
                                                                const std::vector<std::string>& exts,
                                                                HeaderMode headers);
bool is_empty(const ExtensionSelection& selection);
// Every selected extension, by name.
std::set<std::string> selected_extensions(const ExtensionSelection& selection);

// The walk's lookup of a file's extension, in any letter case: its index in
// the build-time table, or absent when the table does not know it.
std::optional<std::uint32_t> find_known_extension(std::string_view ext);
LanguageId extension_language(std::uint32_t known_extension);

}  // namespace dirtally
