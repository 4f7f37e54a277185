#pragma once
// The strategies of detection, one file each, and what they share. Each takes
// what it needs of the file and answers with its own candidates; the chain
// (chain.cpp) combines them as Linguist does.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "detect/detection_data.h"
#include "lang.h"

namespace dirtally::detect {

// Linguist's rules work on bytes, always ASCII only.
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Above this real size Linguist looks for no modeline and no XML header.
inline constexpr std::uint64_t VIEWABLE_SIZE = 1024 * 1024;
// How much of the content the heuristics see.
inline constexpr std::size_t HEURISTICS_SIZE = 51200;

// A strategy's answer: languages in order. No table list is longer.
struct Candidates {
  std::array<LanguageId, 16> ids{};
  std::uint32_t count = 0;

  std::span<const LanguageId> view() const { return {ids.data(), count}; }
  bool contains(LanguageId id) const;
  void add(LanguageId id) { ids[count++] = id; }
};

Candidates from_list(detection_data::LanguageList list);
// The candidates of the first list that are also in the second, in order.
Candidates intersect(const Candidates& first, const Candidates& second);

// The part of a path after its last '/'.
std::string_view base_name(std::string_view path);

// binary.cpp: Linguist's test of content: a few known prefixes, then a NUL
// byte in the first MiB.
bool is_binary(std::span<const char> content);

// modeline.cpp: the language a Vim or Emacs modeline names, or NO_LANGUAGE.
LanguageId modeline_language(std::span<const char> content, std::uint64_t size);
// Linguist's find_by_alias: a lowercased alias, else the text before a comma.
LanguageId find_by_alias(std::string_view name);

// filename.cpp: the languages of an exact base name.
Candidates filename_languages(std::string_view name);

// shebang.cpp: the languages of the interpreter named on a "#!" line.
Candidates shebang_languages(std::span<const char> content);
// The interpreter itself; empty when the content names none.
std::string_view shebang_interpreter(std::span<const char> content);

// extension.cpp: what the base name's suffixes that begin with a dot say,
// all found in one pass over them.
struct SuffixFacts {
  // The languages of the longest suffix that some language lists.
  detection_data::LanguageList languages{0, 0};
  // The name ends with an extension of generic.yml.
  bool generic = false;
  // The first heuristics block listing one of the suffixes, or NO_BLOCK.
  std::uint16_t heuristic_block = detection_data::NO_BLOCK;
  // The extension rule's language for the text after the last dot (none
  // when the name's only dot leads it).
  LanguageId default_language = NO_LANGUAGE;
};
SuffixFacts suffix_facts(std::string_view name);

// xml.cpp: whether the first two lines hold "xml version=".
bool has_xml_header(std::span<const char> content, std::uint64_t size);

// manpage.cpp: whether the path ends like a man page.
bool is_manpage_name(std::string_view path);

// heuristics.cpp: the languages of the block's first matching rule; none when
// no rule matches or a match fails.
Candidates heuristic_languages(std::uint16_t block, std::span<const char> content);
// That rule's place in its block.
std::optional<std::uint32_t> matching_rule(std::uint16_t block, std::span<const char> content);

// How much of the content the classifier sees.
inline constexpr std::size_t CLASSIFIER_SIZE = 51200;

// classifier.cpp: each candidate's score by Linguist's classifier, into
// scores (one per candidate); false when the content holds no token that the
// model knows. A candidate without a centroid scores 0.
bool classifier_scores(const Candidates& candidates, std::span<const char> content, std::span<double> scores);
// The candidate with the best score above 0 (the first of equals), or
// NO_LANGUAGE when none scores.
LanguageId classifier_language(const Candidates& candidates, std::span<const char> content);

}  // namespace dirtally::detect
