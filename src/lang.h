#pragma once
// Language knowledge as the program uses it: names, extensions, selection.
// Everything is looked up in constant tables made at build time
// (lang/language_data.h); nothing is built when the program starts.
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "util/text.h"

namespace dirtally {

// What --headers does to a selection that includes C or C++.
enum class HeaderMode { Include, Exclude, Only };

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

inline constexpr std::string_view HEADER_EXTS[] = {"h", "hh", "hpp", "hxx", "h++"};
bool is_header_extension(std::string_view normalised_ext);

// What --headers does to every file once the rest of the selection is made.
enum class HeaderFilter { None, Exclude, Only };

// What a run counts: files of the selected languages, and files whose
// extension was asked for by name whatever their language.
struct Selection {
  // Indexed by LanguageId.
  std::vector<bool> languages;
  // --ext values: normalised and distinct.
  std::vector<std::string> extensions;
  // --headers include with C or C++: the extension rule counts the header
  // extensions too, as if asked for by name.
  bool header_extensions = false;
  HeaderFilter headers = HeaderFilter::None;
};

// Languages that have no extension can be selected only where a file's
// language is told by more than its extension.
enum class ExtensionlessLanguages { Refuse, Accept };

std::expected<Selection, std::string> build_selection(const std::vector<std::string>& langs,
                                                      const std::vector<std::string>& exts, HeaderMode headers,
                                                      ExtensionlessLanguages extensionless);
// Whether a file with this (normalised) extension passes the header filter.
bool passes_header_filter(const Selection& selection, std::string_view normalised_ext);

// The selection as the extension rule sees it: which extensions count,
// decided once before any file is seen. A known extension counts when one of
// the languages that list it is selected, or it was asked for by name.
struct ExtensionSelection {
  // Indexed like the table's extensions.
  std::vector<bool> known;
  // Asked-for extensions the table does not know: normalised and distinct.
  std::vector<std::string> others;
};

ExtensionSelection extension_view(const Selection& selection);
bool is_empty(const ExtensionSelection& selection);
// Every selected extension, by name.
std::set<std::string> selected_extensions(const ExtensionSelection& selection);
// The same selection in one step, for callers that only use the extension rule.
std::expected<ExtensionSelection, std::string> build_extensions(const std::vector<std::string>& langs,
                                                                const std::vector<std::string>& exts,
                                                                HeaderMode headers);

// The walk's lookup of a file's extension, in any letter case: its index in
// the build-time table, or absent when the table does not know it.
std::optional<std::uint32_t> find_known_extension(std::string_view ext);
LanguageId extension_language(std::uint32_t known_extension);
// Every language that lists a known extension, the one it is counted under first.
std::span<const std::uint32_t> extension_candidates(std::uint32_t known_extension);

}  // namespace dirtally
