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
// The common shapes never reach the glob matcher: a plain name, "*.ext"
// (a name ending), "name*" (a name start) and plain paths are compared
// directly; a path pattern's bytes before its first wildcard are compared
// before the rest is globbed.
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

struct IgnoreRules {
  // The file's directory relative to the top of the work tree, without
  // slashes at either end; "" for the top and for the global files.
  std::string base;
  // The patterns' bytes, back to back.
  std::string text;
  // In file order; empty patterns ("!", "/") are left out.
  std::vector<IgnorePattern> patterns;
  bool ignore_case = false;
};

IgnoreRules compile_ignore_rules(std::string_view content, std::string_view base, const IgnoreOptions& options);

// The verdict of one file's lines on an entry. path is relative to the top
// of the work tree, without a leading "./" or a trailing '/'; is_dir is true
// for a directory (not for a symbolic link to one). Allocates nothing.
IgnoreVerdict match_ignore_rules(const IgnoreRules& rules, std::string_view path, bool is_dir);
// The same, with name the path's last component, found once for a chain.
IgnoreVerdict match_ignore_rules(const IgnoreRules& rules, std::string_view path, std::string_view name, bool is_dir);

}  // namespace dirtally
