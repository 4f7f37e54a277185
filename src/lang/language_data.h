#pragma once
// The language tables as constant data, written at build time from the
// Linguist table by tools/gen_language_tables.cpp. Every text lives in one
// block and is referred to by offset, so the tables need no relocation and
// nothing is built when the program starts.
#include <cstdint>
#include <span>
#include <string_view>

namespace dirtally::language_data {

struct TextRef {
  std::uint32_t offset;
  std::uint32_t size;
};

struct LanguageEntry {
  TextRef name;   // canonical: the Linguist name, ASCII-lowercased
  TextRef color;  // "#rrggbb", or empty when the table gives none
  // This language's normalised extensions: a run of extension_lists(), sorted.
  std::uint32_t first_extension;
  std::uint32_t extension_count;
};

// A lowercased name or alias, with the index of its language.
struct AliasEntry {
  TextRef alias;
  std::uint32_t language;
};

// A normalised extension, with the index of the one language it is counted
// under, and every language that lists it: a run of extension_candidates(),
// that language first, then the others in name order.
struct ExtensionEntry {
  TextRef extension;
  std::uint32_t language;
  std::uint32_t first_candidate;
  std::uint32_t candidate_count;
};

std::string_view text(TextRef ref);
// Sorted by canonical name.
std::span<const LanguageEntry> languages();
// Sorted by alias; every canonical name is an alias of itself.
std::span<const AliasEntry> aliases();
// Sorted by extension; each normalised extension once.
std::span<const ExtensionEntry> extensions();
// Language indices, in runs per extension.
std::span<const std::uint32_t> extension_candidates();
// Indices into extensions(), grouped per language.
std::span<const std::uint32_t> extension_lists();
// extensions() as an open-addressing table (lang/extension_hash.h) of a power
// of two slots, at most half full: an extension's index plus one, or 0.
std::span<const std::uint16_t> extension_slots();

// Linguist's type of a language.
enum class LanguageType : std::uint8_t { Data, Programming, Markup, Prose };
// By language index: the index of its group (Linguist's `group`, the
// language itself when it has none), and its type.
std::span<const std::uint32_t> language_groups();
std::span<const LanguageType> language_types();

}  // namespace dirtally::language_data
