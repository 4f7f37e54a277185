#pragma once
// The detection tables as constant data, written at build time by
// tools/gen_detection_tables.cpp from Linguist's languages.json,
// heuristics.yml and generic.yml. Texts live in one block and are referred to
// by offset, so nothing is built or relocated when the program starts.
// Languages are LanguageIds (indices of the language table sorted by
// canonical name); lists of them keep Linguist's order.
#include <cstdint>
#include <span>
#include <string_view>

namespace dirtally::detection_data {

struct TextRef {
  std::uint32_t offset;
  std::uint32_t size;
};

// A run of language_lists().
struct LanguageList {
  std::uint32_t first;
  std::uint32_t count;
};

inline constexpr std::uint16_t NO_BLOCK = UINT16_MAX;
inline constexpr std::uint32_t NO_DEFAULT = UINT32_MAX;

// A lowercased file-name suffix that begins with a dot: every extension of
// the language table, generic.yml and the heuristics.
struct SuffixEntry {
  TextRef suffix;
  // The languages that list the extension, in Linguist's order (byte order of
  // their names); empty when none does.
  LanguageList languages;
  // The one language the extension rule counts the extension under, or NO_DEFAULT.
  std::uint32_t default_language;
  // The first heuristics block that lists the suffix, or NO_BLOCK.
  std::uint16_t heuristic_block;
  bool generic;
};

// A file name or an interpreter, with its languages in Linguist's order.
struct NameEntry {
  TextRef name;
  LanguageList languages;
};

// A key of Linguist's alias index: lowercased.
struct AliasEntry {
  TextRef alias;
  std::uint32_t language;
};

// A heuristics pattern in PCRE2 syntax (pcre2_options.h), and where
// heuristics.yml writes it.
struct Pattern {
  TextRef source;
  TextRef origin;
};

// Holds when one of its patterns (a run of condition_patterns()) is found;
// when negative, when none is.
struct Condition {
  std::uint32_t first_pattern;
  std::uint32_t pattern_count;
  bool negative;
};

// Matches when all its conditions (a run of conditions()) hold.
struct Rule {
  LanguageList languages;
  std::uint32_t first_condition;
  std::uint32_t condition_count;
};

struct Block {
  TextRef extensions;  // as written, separated by spaces
  std::uint32_t first_rule;
  std::uint32_t rule_count;
};

// The languages some strategies name by themselves.
struct FixedLanguages {
  std::uint32_t xml;
  std::uint32_t roff_manpage;
  std::uint32_t roff;
};

std::string_view text(TextRef ref);
std::span<const std::uint16_t> language_lists();

// suffixes() as an open-addressing table of a power of two slots, at most
// half full, hashed as lang/extension_hash.h hashes (lowercasing): a
// suffix's index plus one, or 0.
std::span<const SuffixEntry> suffixes();
std::span<const std::uint16_t> suffix_slots();
std::size_t longest_suffix();
// Exact base names, in a table hashed the same way without lowercasing.
std::span<const NameEntry> filenames();
std::span<const std::uint16_t> filename_slots();
// Sorted by name and by alias.
std::span<const NameEntry> interpreters();
std::span<const AliasEntry> aliases();

std::span<const Block> blocks();
std::span<const Rule> rules();
std::span<const Condition> conditions();
std::span<const std::uint32_t> condition_patterns();
std::span<const Pattern> patterns();

// By LanguageId: the language's place in the byte order of Linguist's names.
std::span<const std::uint16_t> linguist_order();
// Every language that some interpreter names, ascending.
std::span<const std::uint16_t> interpreter_languages();
const FixedLanguages& fixed_languages();

}  // namespace dirtally::detection_data
