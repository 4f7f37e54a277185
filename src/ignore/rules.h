#pragma once
// One ignore file compiled: a .gitignore, $GIT_DIR/info/exclude or
// core.excludesFile, read the way git 2.39 reads it (man 5 gitignore, and
// git's dir.c where the manual is silent):
//   - a UTF-8 byte order mark at the very start is skipped;
//   - lines end at LF; one CR before the LF is dropped (then trailing
//     spaces, so "x \r" is "x" but "x\r \r" keeps a CR); a line is cut at
//     its first NUL byte;
//   - blank lines and lines starting with '#' are skipped ("\#" is a pattern
//     starting with '#'); trailing spaces are dropped unless backslash-escaped
//     (tabs stay);
//   - a leading '!' negates ("\!" is a pattern starting with '!'); one
//     trailing '/' restricts the pattern to directories;
//   - a pattern without any other '/' matches the entry's name at any depth
//     below the file's directory; one with a slash at the start or in the
//     middle matches the path relative to that directory;
//   - classes take ranges, '!' or '^' to negate, backslash escapes and the
//     POSIX classes as git's ASCII ctype has them ([:space:] without \v
//     and \f); an unclosed class or an unknown [:name:] matches nothing;
//   - `*`, `?` and `[...]` never match '/'; "**/" at the start, "/**" at the
//     end and "/**/" in the middle cross directories; any other `**` is `*`.
//     Git matches a pattern with a slash by comparing the bytes before its
//     first wildcard first and globbing the rest on its own, so a `**` right
//     after that literal part counts as after a slash ("/foo**" matches
//     "fooX/a"); this does the same.
//   - with core.ignoreCase, ASCII letters match either case (except, as in
//     git, escaped letters and upper-case letters listed in a class, which
//     then match nothing).
// Within one file the last line that matches decides.
//
// The lines compile into one index that finds the last matching line
// without trying every line: plain names, extensions ("*.ext") and plain
// paths are looked up in hash tables; the other name endings ("*text") and
// name starts ("text*") are tried in one pass each, last line first; only
// true globs reach the glob matcher, last line first, and each pass stops at
// the first line numbered below the best match so far. A path pattern's
// bytes before its first wildcard are compared before the rest is globbed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dirtally {

struct IgnoreOptions {
  // core.ignoreCase.
  bool ignore_case = false;
};

enum class IgnoreVerdict : std::uint8_t {
  // No line matches.
  None,
  // A pattern matches.
  Ignored,
  // A negated ("!") pattern matches: the entry is not ignored.
  Included,
};

// How a compiled line is matched.
enum class IgnoreMatch : std::uint8_t {
  NameLiteral,  // the name equals the text
  NameSuffix,   // "*text": the name ends with the text
  NamePrefix,   // "text*": the name starts with the text
  NameGlob,     // the name, globbed
  PathLiteral,  // the path below the file's directory equals the text
  PathGlob,     // that path starts with the literal part; the rest is globbed
};

struct IgnorePattern {
  // The pattern's bytes in IgnoreRules::text, without '!', the trailing '/'
  // and, for paths, the leading '/'; for NameSuffix and NamePrefix the text
  // without the stars.
  std::size_t offset = 0;
  std::size_t length = 0;
  // PathGlob: how many leading bytes are compared before the glob.
  std::size_t literal = 0;
  IgnoreMatch match = IgnoreMatch::NameLiteral;
  bool negated = false;
  bool dir_only = false;
};

// A line's number is its index in IgnoreRules::patterns plus one; 0 is none.
// For one key, the last line with it: among all lines (what a directory
// sees) and among those without the trailing '/' (what anything else sees).
struct IgnoreBest {
  std::uint32_t dirs = 0;
  std::uint32_t others = 0;
};

// A set of bytes: which bytes can end (or start) a name some line matches,
// and the like.
struct IgnoreByteSet {
  std::uint64_t bits[4] = {};
  void add(unsigned char c) { bits[c >> 6] |= std::uint64_t{1} << (c & 63); }
  bool has(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
};

// Keys (bytes of IgnoreRules::text) to their last lines, by open addressing;
// with core.ignoreCase keys hash and compare with ASCII letters folded.
struct IgnoreKeyTable {
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    IgnoreBest best;
    bool used = false;
  };
  // A power of two, at most half full; empty without keys.
  std::vector<Slot> slots;
  // Each key's length and last byte, mixed: most lookups end here, unhashed.
  IgnoreByteSet marks;
};

// Bytes a name glob's matches must hold, tried before the glob (not with
// core.ignoreCase): its literal start, its literal end when it has no class,
// and the longest literal run before its first class.
struct IgnoreGlobHint {
  std::string start, end, run;
};

struct IgnoreIndex {
  IgnoreKeyTable names;       // NameLiteral, by the name
  IgnoreKeyTable extensions;  // NameSuffix ".ext" (one dot, at the start), by the name's last '.' on
  IgnoreKeyTable paths;       // PathLiteral, by the path below the base
  IgnoreBest every;           // "*", "**": every name
  // A line of a pass: its number, and whether only directories see it.
  struct Line {
    std::uint32_t number;
    bool dir_only;
  };
  // Last first.
  std::vector<Line> suffixes, prefixes, name_globs, path_globs;
  // By the position of each line in name_globs.
  std::vector<IgnoreGlobHint> name_glob_hints;
  IgnoreByteSet suffix_ends, prefix_starts;
  bool has_paths = false;
};

struct IgnoreRules {
  // The file's directory relative to the top of the work tree, without
  // slashes at either end; "" for the top and for the global files.
  std::string base;
  // The patterns' bytes, back to back.
  std::string text;
  // In file order; empty patterns ("!", "/") are left out.
  std::vector<IgnorePattern> patterns;
  bool ignore_case = false;
  IgnoreIndex index;
};

IgnoreRules compile_ignore_rules(std::string_view content, std::string_view base, const IgnoreOptions& options);

// The verdict of one file's lines on an entry. path is relative to the top
// of the work tree, without a leading "./" or a trailing '/'; is_dir is true
// for a directory (not for a symbolic link to one). Allocates nothing.
IgnoreVerdict match_ignore_rules(const IgnoreRules& rules, std::string_view path, bool is_dir);
// The same, with name the path's last component, found once for a chain.
IgnoreVerdict match_ignore_rules(const IgnoreRules& rules, std::string_view path, std::string_view name, bool is_dir);

// The same with or without the lines that match paths (paths false: as if
// the file had none), and with only those that match names.
IgnoreVerdict match_ignore_lines(const IgnoreRules& rules, std::string_view path, std::string_view name, bool is_dir,
                                 bool paths);
IgnoreVerdict match_ignore_names(const IgnoreRules& rules, std::string_view name, bool is_dir);

// Whether some line that matches paths could match an entry below dir
// (relative to the top of the work tree, "" for the top): dir is inside the
// rules' directory and the line's literal start agrees with dir's path below
// it. Where none can, the names alone decide.
bool ignore_paths_reach(const IgnoreRules& rules, std::string_view dir);

// Whether some line could match an entry below dir (relative to the top of
// the work tree, "" for the top): a name pattern always can; a path pattern
// only when dir is inside the rules' directory and the pattern's literal
// start agrees with dir's path below it.
bool ignore_rules_reach(const IgnoreRules& rules, std::string_view dir);

}  // namespace dirtally
