#pragma once
// A file's language as GitHub Linguist (v9.4.0) names it in a repository
// scan, from its path and the first 128 KiB of its content: the strategies
// modeline, filename, shebang, extension, XML header, man page, heuristics
// and classifier, in that order, over the build-time tables of
// detect/detection_data.h and detect/classifier_data.h.
//
// Nothing is done when the program starts: each regular expression is
// compiled (with PCRE2's JIT) the first time a file needs it, so a heuristics
// block costs nothing until a file with one of its extensions comes along;
// the classifier's model is constant data, untouched until a file reaches it,
// and its scanner is made on a thread's first such file.
// Every function may run on any number of threads at once; in the steady
// state a detection allocates nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lang.h"

namespace dirtally {

// Strategy (model.h, through lang.h) says which strategy decided.

// "modeline", "filename", "shebang", "extension", "xml", "manpage",
// "heuristics", "classifier", "fallback"; "" for None.
std::string_view strategy_name(Strategy strategy);

struct Detection {
  LanguageId language = NO_LANGUAGE;
  Strategy strategy = Strategy::None;
};

// How much of a file detection reads: its first 128 KiB.
inline constexpr std::size_t DETECT_READ_SIZE = 128 * 1024;

// path: relative to the scanned root, '/'-separated (Linguist's name in a
// repository scan). content: the file's first DETECT_READ_SIZE bytes, all of
// it when smaller. size: the file's real size.
//
// Binary content gets no language. An empty file is detected as Linguist does
// when it allows empty files: by the strategies that need no content, and by
// heuristics that accept empty data.
//
// Where several candidates are left after the heuristics, Linguist's
// classifier chooses the one whose centroid is nearest the file's tokens
// (Strategy::Classifier); when no candidate scores above 0, the answer is the
// first candidate (Strategy::Fallback). Two things differ from Linguist
// v9.4.0, which fails the whole detection or never finds the centroid there:
// a candidate without a centroid scores 0, and F*'s centroid is found under
// its fs_name (Fstar).
Detection detect_language(std::string_view path, std::span<const char> content, std::uint64_t size);

// Whether a file could be detected as one of the selected languages, judged
// without reading it; when false, the walk neither reads nor counts it. It
// never says false for a file that detect_language would give a selected
// language.
//
// selected: indexed by LanguageId, or nullptr for every language. size: the
// file's size, when known without cost.
//
// The rule, strategy by strategy:
// - Every file has to be read when every language is selected, or when the
//   size is not known: a file's language can only be ruled out by its size.
// - An empty file has no content to look at, so its detection depends only
//   on its path: the answer is exact (detect_language of no content).
// - A modeline can name any language, and it is looked for in every file of
//   up to 1 MiB (1,048,576 bytes), whatever its name: such files always have
//   to be read.
// - Above 1 MiB there is neither a modeline nor an XML header. What is left
//   can only name:
//   - the languages of the file's base name (filename strategy);
//   - any language that an interpreter names (a shebang can be in any file);
//   - the languages that list its extension (none for a generic extension);
//   - Roff Manpage and Roff, for a man-page name;
//   - the languages of the rules of its heuristics block (rules are not
//     limited to the candidates so far).
//   The classifier chooses among candidates that came from these. When none of
//   them is selected, the file cannot be.
bool may_detect_as_selected(std::string_view path, std::optional<std::uint64_t> size,
                            const std::vector<bool>* selected);

}  // namespace dirtally
