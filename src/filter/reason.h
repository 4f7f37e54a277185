#pragma once
// Why a run left an entry out. Each rule answers "keep" (Reason::Kept) or
// a reason, and --format excluded prints the first reason that applied.
#include <cstdint>
#include <string_view>

namespace dirtally {

enum class Reason : std::uint8_t {
  Kept,
  // The path rules, before anything is read.
  Hidden,
  Skipped,
  Excluded,
  Ignored,
  // What the entry is.
  Link,
  Submodule,
  Special,
  Unreadable,
  TooLong,
  // Linguist's statistics rules, in Linguist's order, and the language.
  Vendored,
  Documentation,
  Generated,
  Undetectable,
  Binary,
  Empty,
  Unselected,
  NoLanguage,
};

constexpr std::string_view reason_word(Reason reason) {
  constexpr std::string_view WORDS[] = {"",         "hidden",        "skipped",   "excluded",     "ignored",
                                        "link",     "submodule",     "special",   "unreadable",   "toolong",
                                        "vendored", "documentation", "generated", "undetectable", "binary",
                                        "empty",    "unselected",    "nolanguage"};
  return WORDS[static_cast<std::size_t>(reason)];
}

}  // namespace dirtally
