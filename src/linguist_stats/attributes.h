#pragma once
// The linguist-* attributes of .gitattributes files, read the way git 2.39
// reads attribute files (man 5 gitattributes, and git's attr.c where the
// manual is silent), from whatever source the caller has: a work tree's
// files or a commit's blobs.
//
// Files:
//   - each directory's .gitattributes applies below that directory, the
//     deeper file first; $GIT_DIR/info/attributes comes before them all;
//     within a file the later line comes first; an attribute takes its value
//     from the first line, in that order, that matches and names it;
//   - macros ("[attr]name states...") count in the top-level file and in
//     info/attributes only, as in git (elsewhere the line is dropped), the
//     definition of highest precedence winning, over the built-in
//     "[attr]binary -diff -merge -text"; a macro set on a path (not unset or
//     given a value) gives the path its states, where they are not yet
//     decided;
//   - the content ends at its first NUL; lines end at LF; blanks are space,
//     tab, CR and LF; '#' starts a comment; a pattern starting with '"' is
//     C-quoted; lines of 2048 bytes or more, negative patterns ("!x"),
//     invalid attribute names and files of 100 MB or more are dropped whole.
// Patterns are those of .gitignore (the same glob code, ignore/wildmatch.h)
// but that "dir/" matches only directories, so never a file here.
//
// Only lines that can decide a linguist-* attribute (directly or through a
// macro) are kept, so a lookup where no file mentions one costs one test.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model.h"

namespace dirtally::linguist_stats {

// One attribute file: its directory relative to the repository's top
// ("" for the top, no slash at either end) and its bytes.
struct AttributeFile {
  std::string_view directory;
  std::string_view content;
};

enum class LinguistAttribute : std::uint8_t { Vendored, Generated, Documentation, Detectable, Language };
inline constexpr std::size_t LINGUIST_ATTRIBUTES = 5;
// The attribute names, by LinguistAttribute.
inline constexpr std::array<std::string_view, LINGUIST_ATTRIBUTES> LINGUIST_ATTRIBUTE_NAMES = {
    "linguist-vendored", "linguist-generated", "linguist-documentation", "linguist-detectable", "linguist-language"};

// An attribute's state on a path, as git check-attr reports it.
enum class AttributeState : std::uint8_t { Unspecified, Set, Unset, Value };
struct AttributeValue {
  AttributeState state = AttributeState::Unspecified;
  std::string_view value;  // for Value; valid as long as the rules
};

// The compiled files. Built once per tree, then shared read-only by every
// thread.
struct AttributeRules {
  struct Pattern {
    std::uint32_t offset = 0, length = 0;  // in text; without a leading '/' for paths
    std::uint32_t literal = 0;             // bytes before the first wildcard
    bool name_only = false;                // no '/': the base name is matched
    bool ends_with = false;                // "*literal"
  };
  struct State {
    std::uint32_t attribute = 0;  // index into the tracked attributes
    AttributeState state = AttributeState::Unspecified;
    std::uint32_t offset = 0, length = 0;  // the value, in text
  };
  struct Line {
    Pattern pattern;
    std::uint32_t first_state = 0, state_count = 0;
  };
  struct Frame {
    std::string base;         // the file's directory
    std::vector<Line> lines;  // in file order
  };
  struct Macro {
    bool defined = false;
    std::uint32_t first_state = 0, state_count = 0;
  };
  struct DirectoryHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  std::string text;
  std::vector<State> states;
  std::vector<Frame> frames;
  // Directory to its frame; only frames with lines are kept.
  std::unordered_map<std::string, std::uint32_t, DirectoryHash, std::equal_to<>> frame_of;
  std::optional<std::uint32_t> info_frame;
  // By tracked attribute: the first LINGUIST_ATTRIBUTES are the linguist
  // ones; the others are macros that lead to them.
  std::vector<Macro> macros;
};

// files: each directory's .gitattributes, in any order, each directory once.
// info: $GIT_DIR/info/attributes (empty when there is none). Neither the
// global nor the system file is read: Linguist reads neither.
AttributeRules compile_attribute_rules(std::span<const AttributeFile> files, std::string_view info = {});

// Whether any line can decide a linguist-* attribute; when not, every
// lookup gives nothing.
bool has_linguist_rules(const AttributeRules& rules);

// The five attributes on a file, by LinguistAttribute. path: relative to the
// repository's top, no leading "./". Allocates nothing after a thread's
// first lookup.
std::array<AttributeValue, LINGUIST_ATTRIBUTES> linguist_attribute_values(const AttributeRules& rules,
                                                                          std::string_view path);

// What Linguist makes of them. The booleans are true unless unset or the
// value "false"; absent when unspecified. linguist-language names a language
// by alias (Linguist's find_by_alias); set without a value, or naming none,
// it leaves the file with no language (unknown_language).
struct LinguistAttributes {
  std::optional<bool> vendored, generated, documentation, detectable;
  std::optional<LanguageId> language;
  bool unknown_language = false;

  // Whether linguist-language decides the language, so detection is skipped.
  bool language_given() const { return language.has_value() || unknown_language; }
};

LinguistAttributes linguist_attributes(const AttributeRules& rules, std::string_view path);
// The same from values already looked up.
LinguistAttributes interpret_linguist_attributes(const std::array<AttributeValue, LINGUIST_ATTRIBUTES>& values);

}  // namespace dirtally::linguist_stats
