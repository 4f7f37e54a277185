#pragma once
// Language knowledge as the program uses it: names, extensions, selection.
// Everything is looked up in constant tables made at build time (lang/language_data.h).
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "util/text.h"

namespace dirtally {

// What --headers does to a selection that includes C or C++.
enum class HeaderMode { Include, Exclude, Only };

using ExtensionSet = std::unordered_set<std::string>;

// The canonical name of a language name or alias in any letter case.
std::optional<std::string_view> canonical_language_name(std::string_view name);
// The one language an extension is counted under; the extension is
// normalised first, so ".RS", "rs" and " rs " alike give rust.
std::optional<std::string_view> canonical_language_for_extension(std::string_view ext);
// The Linguist colour ("#rrggbb") of a canonical name; empty when it has none.
std::string_view language_color(std::string_view canonical_name);
// The report caption: "all", or the sorted, distinct canonical names joined by ",".
std::string display_langs(const std::vector<std::string>& langs);

inline constexpr std::string_view HEADER_EXTS[] = {"h", "hh", "hpp", "hxx", "h++"};

void apply_header_mode(ExtensionSet& set, HeaderMode headers);
std::expected<ExtensionSet, std::string> build_extensions(const std::vector<std::string>& langs,
                                                          const std::vector<std::string>& exts,
                                                          HeaderMode headers);

}  // namespace dirtally
