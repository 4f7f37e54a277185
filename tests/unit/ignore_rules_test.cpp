// The ignore rules on a table of cases, each checked twice: against the
// verdict written here, and against git itself (git check-ignore in a
// scratch repository holding the same files).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ignore/chain.h"
#include "ignore/file.h"
#include "ignore/rules.h"
#include "ignore_git.h"

namespace dirtally {
namespace {

// Each table row is compiled into a chain of ignore scopes, and that chain is asked for a verdict
// in two ways: match_ignore_scope judges the path itself, while walk_verdict first judges the
// directories above it. The first answer is held against the row's own verdict, the second against
// what git_verdict gets from a real repository, so the two may differ for one row. The later tests
// leave the table: they look at the compiled patterns, at the reach checks that tell whether lines
// can matter below a directory, and at how scopes are shared. The last group loads rules from disk
// in a temporary folder made for each test.
constexpr bool IS_DIR = true;
constexpr bool IS_FILE = false;
constexpr IgnoreVerdict NONE = IgnoreVerdict::None;
constexpr IgnoreVerdict IGNORED = IgnoreVerdict::Ignored;
constexpr IgnoreVerdict INCLUDED = IgnoreVerdict::Included;

struct File {
  // Has no slash at either end: chain_for appends one itself, so "sub/" would be compared as
  // "sub//" and the file would never apply.
  std::string base;  // "" for the top
  std::string content;
};

struct Case {
  // The order carries meaning, because chain_for pushes the files as listed and the scope pushed
  // last is asked first. With a deeper file listed before a shallower one, the wrong file would
  // win.
  std::vector<File> files;  // .gitignore files, shallower first
  std::string path;
  bool is_dir;
  // The verdict of the files that apply to the path itself. A walk may still
  // leave the path out, for an ignored directory above it.
  IgnoreVerdict verdict;
  // These last members have defaults, so a row without global files can stop after the verdict.
  // Rows fill them by position: info/exclude comes before the excludes file, though it is also the
  // stronger of the two.
  bool ignore_case = false;
  std::string info_exclude{};
  std::string excludes_file{};
};

// Builds a row with a single .gitignore at the top, base "", and leaves both global files empty.
Case top(std::string content, std::string path, bool is_dir, IgnoreVerdict verdict, bool ignore_case = false) {
  return Case{{{"", std::move(content)}}, std::move(path), is_dir, verdict, ignore_case};
}

// Built on the first call and then shared by both table tests. A new row has to hold twice: its
// verdict is what the chain says of the path itself, while git is compared with walk_verdict. The
// row with "build/" and "!build/keep" therefore expects Included here, although git reports
// build/keep as ignored.
const std::vector<Case>& cases() {
  // Some strings are written in a special way for the compiler's sake. The byte order mark is cut
  // off before "foo" because a hex escape would otherwise take in the f as another digit, and the
  // text with a NUL inside is given its length, 5, because it would otherwise end at the NUL.
  static const std::vector<Case> table = {
      // Lines: blanks, comments and their escapes.
      top("\n\n# foo\n", "foo", IS_FILE, NONE),
      top("# foo\n", "# foo", IS_FILE, NONE),
      top("\\#foo\n", "#foo", IS_FILE, IGNORED),
      top(" #foo\n", " #foo", IS_FILE, IGNORED),
      top("\\!keep\n", "!keep", IS_FILE, IGNORED),
      top("\\!keep\n", "keep", IS_FILE, NONE),
      // Trailing spaces go unless escaped; tabs stay; leading spaces stay.
      top("foo   \n", "foo", IS_FILE, IGNORED),
      top("foo\\ \n", "foo ", IS_FILE, IGNORED),
      top("foo\\ \n", "foo", IS_FILE, NONE),
      top("foo \\  \n", "foo  ", IS_FILE, IGNORED),
      top("foo\t\n", "foo", IS_FILE, NONE),
      top("foo\t\n", "foo\t", IS_FILE, IGNORED),
      top("  foo\n", "foo", IS_FILE, NONE),
      // Line ends: one CR before LF goes; a last line without LF counts.
      top("foo\r\n", "foo", IS_FILE, IGNORED),
      top("foo \r\n", "foo", IS_FILE, IGNORED),
      top("foo\r\r\n", "foo", IS_FILE, NONE),
      top("foo\r\r\n", "foo\r", IS_FILE, IGNORED),
      top("bar\nfoo", "foo", IS_FILE, IGNORED),
      // A byte order mark only at the start; a line ends at a NUL.
      top("\xEF\xBB\xBF"
          "foo\n",
          "foo", IS_FILE, IGNORED),
      top("\xEF\xBB\xBF#foo\n", "#foo", IS_FILE, NONE),
      top("bar\n\xEF\xBB\xBF"
          "foo\n",
          "foo", IS_FILE, NONE),
      top(std::string("fo\0o\n", 5), "fo", IS_FILE, IGNORED),
      top("foo\\\n", "foo\\", IS_FILE, NONE),
      // Negation; the last matching line wins.
      top("!foo\n", "foo", IS_FILE, INCLUDED),
      top("*.o\n!keep.o\n", "keep.o", IS_FILE, INCLUDED),
      top("*.o\n!keep.o\n", "main.o", IS_FILE, IGNORED),
      top("!keep.o\n*.o\n", "keep.o", IS_FILE, IGNORED),
      top("build/\n!build/keep\n", "build/keep", IS_FILE, INCLUDED),
      // A trailing slash: directories only.
      top("build/\n", "build", IS_DIR, IGNORED),
      top("build/\n", "build", IS_FILE, NONE),
      top("build/\n", "src/build", IS_DIR, IGNORED),
      top("doc/frotz/\n", "doc/frotz", IS_DIR, IGNORED),
      top("doc/frotz/\n", "doc/frotz", IS_FILE, NONE),
      top("frotz/\n", "a/frotz", IS_DIR, IGNORED),
      // Anchoring by a leading or a middle slash; names match at any depth.
      top("/build\n", "build", IS_FILE, IGNORED),
      top("/build\n", "src/build", IS_FILE, NONE),
      top("doc/frotz\n", "doc/frotz", IS_DIR, IGNORED),
      top("doc/frotz\n", "a/doc/frotz", IS_DIR, NONE),
      top("hello.c\n", "a/b/hello.c", IS_FILE, IGNORED),
      top("foo/*\n", "foo/test.json", IS_FILE, IGNORED),
      top("foo/*\n", "foo/bar", IS_DIR, IGNORED),
      top("foo/*\n", "foo/bar/hello.c", IS_FILE, NONE),
      top("Documentation/*.html\n", "Documentation/git.html", IS_FILE, IGNORED),
      top("Documentation/*.html\n", "Documentation/ppc/ppc.html", IS_FILE, NONE),
      top("Documentation/*.html\n", "tools/perf/Documentation/perf.html", IS_FILE, NONE),
      top("/*\n!/foo\n/foo/*\n!/foo/bar\n", "foo/bar", IS_DIR, INCLUDED),
      top("/*\n!/foo\n/foo/*\n!/foo/bar\n", "foo/baz", IS_FILE, IGNORED),
      top("/*\n!/foo\n/foo/*\n!/foo/bar\n", "other", IS_FILE, IGNORED),
      // The common shapes: names, name endings, name starts.
      top("*\n", "a/b", IS_FILE, IGNORED),
      top("*.o\n", "src/x.o", IS_FILE, IGNORED),
      top("*.o\n", "src/x.o.c", IS_FILE, NONE),
      top("*.o\n", ".o", IS_FILE, IGNORED),
      top("tmp*\n", "a/tmpfile", IS_FILE, IGNORED),
      top("tmp*\n", "a/xtmp", IS_FILE, NONE),
      top("/tmp*\n", "tmpfile", IS_FILE, IGNORED),
      top("/tmp*\n", "tmp/x", IS_FILE, NONE),
      // ? and classes never match a slash.
      top("?.c\n", "a.c", IS_FILE, IGNORED),
      top("?.c\n", "ab.c", IS_FILE, NONE),
      top("x/a?b\n", "x/a/b", IS_FILE, NONE),
      top("x/a*b\n", "x/a/b", IS_FILE, NONE),
      top("x/a[/]b\n", "x/a/b", IS_FILE, NONE),
      top("[ab].o\n", "b.o", IS_FILE, IGNORED),
      top("[ab].o\n", "c.o", IS_FILE, NONE),
      top("[!ab].o\n", "c.o", IS_FILE, IGNORED),
      top("[!ab].o\n", "a.o", IS_FILE, NONE),
      top("[^ab].o\n", "c.o", IS_FILE, IGNORED),
      top("[a-c]x\n", "bx", IS_FILE, IGNORED),
      top("[a-c]x\n", "dx", IS_FILE, NONE),
      top("[]]x\n", "]x", IS_FILE, IGNORED),
      top("[\\]]x\n", "]x", IS_FILE, IGNORED),
      top("[a-]x\n", "-x", IS_FILE, IGNORED),
      top("[[:alpha:]]1\n", "q1", IS_FILE, IGNORED),
      top("[[:alpha:]]1\n", "11", IS_FILE, NONE),
      top("[[:digit:][:upper:]]z\n", "Qz", IS_FILE, IGNORED),
      top("[[:space:]]z\n", "\vz", IS_FILE, NONE),
      top("[[:space:]]z\n", "\rz", IS_FILE, IGNORED),
      top("[[:punct:]]z\n", "]z", IS_FILE, IGNORED),
      top("[[:cntrl:]]z\n", "\x7fz", IS_FILE, IGNORED),
      top("[[:foo:]]z\n", "fz", IS_FILE, NONE),
      top("[[:alpha:]z\n", "[z", IS_FILE, NONE),
      top("[ab\n", "[ab", IS_FILE, NONE),
      top("a\\*b\n", "a*b", IS_FILE, IGNORED),
      top("a\\*b\n", "axb", IS_FILE, NONE),
      // The three forms of **, and any other ** as *.
      top("**/foo\n", "foo", IS_FILE, IGNORED),
      top("**/foo\n", "a/b/foo", IS_DIR, IGNORED),
      top("**/foo/bar\n", "x/y/foo/bar", IS_FILE, IGNORED),
      top("**/foo/bar\n", "foo/bar", IS_FILE, IGNORED),
      top("abc/**\n", "abc/x/y", IS_FILE, IGNORED),
      top("abc/**\n", "abc", IS_DIR, NONE),
      top("a/**/b\n", "a/b", IS_FILE, IGNORED),
      top("a/**/b\n", "a/x/y/b", IS_FILE, IGNORED),
      top("a/**/b\n", "a/xb", IS_FILE, NONE),
      top("a/**/**/b\n", "a/x/b", IS_FILE, IGNORED),
      top("a**b\n", "x/aQQb", IS_FILE, IGNORED),
      top("x/a**b\n", "x/a/q/b", IS_FILE, NONE),
      top("a/**b/c\n", "a/q/zb/c", IS_FILE, NONE),
      top("a/**\\/c\n", "a/q/c", IS_FILE, IGNORED),
      top("a/**\\/c\n", "a/c", IS_FILE, NONE),
      top("foo/**/\n", "foo/a", IS_DIR, IGNORED),
      top("foo/**/\n", "foo/a", IS_FILE, NONE),
      // git globs what follows a path pattern's literal start on its own, so
      // a ** right after that start counts as after a slash.
      top("/foo**\n!/fooX/\n", "fooX/a/y", IS_FILE, IGNORED),
      top("foo**/bar\n", "foo/x/y/bar", IS_FILE, IGNORED),
      top("x/fo*o**\n!x/foXo/\n", "x/foXo/a/y", IS_FILE, NONE),
      // core.ignoreCase, with git's blind spots: escaped letters and
      // upper-case letters listed in a class.
      top("FOO\n", "foo", IS_FILE, NONE),
      top("FOO\n", "foo", IS_FILE, IGNORED, true),
      top("*.O\n", "a.o", IS_FILE, IGNORED, true),
      top("F*\n", "foo", IS_FILE, IGNORED, true),
      top("Doc/X*\n", "doc/xy", IS_FILE, IGNORED, true),
      top("Doc/**/x\n", "DOC/a/X", IS_FILE, IGNORED, true),
      top("[A-Z]oo\n", "foo", IS_FILE, IGNORED, true),
      top("[[:upper:]]oo\n", "foo", IS_FILE, IGNORED, true),
      top("\\Foo\n", "Foo", IS_FILE, NONE, true),
      top("[F]oo\n", "Foo", IS_FILE, NONE, true),
      top("[f]oo\n", "Foo", IS_FILE, IGNORED, true),
      // Several kinds of line match one name: the last of them decides,
      // whichever table or pass finds it, negated or not.
      top("*.o\nfoo.o\n!foo.*\n", "foo.o", IS_FILE, INCLUDED),
      top("!foo.*\n*.o\nfoo.o\n", "foo.o", IS_FILE, IGNORED),
      top("foo.o\n!*.o\n", "foo.o", IS_FILE, INCLUDED),
      top("f*.o\n!foo.o\n*.o\n", "foo.o", IS_FILE, IGNORED),
      top("*.o\n!foo.o\nf?o.o\n!f*\n", "foo.o", IS_FILE, INCLUDED),
      top("!f*\n*.o\n[f]oo.o\n", "foo.o", IS_FILE, IGNORED),
      top("*.tar.gz\n!*.gz\n", "a.tar.gz", IS_FILE, INCLUDED),
      top("!*.gz\n*.tar.gz\n", "a.tar.gz", IS_FILE, IGNORED),
      top("tmp*\n!*.c\n", "tmp.c", IS_FILE, INCLUDED),
      top("!*.c\ntmp*\n", "tmp.c", IS_FILE, IGNORED),
      top("*\n!*.c\n", "a.c", IS_FILE, INCLUDED),
      top("*\n!*.c\n", "a.h", IS_FILE, IGNORED),
      top("!keep\n**\n", "keep", IS_FILE, IGNORED),
      top("a/b\n!b\n", "a/b", IS_FILE, INCLUDED),
      top("!b\na/b\n", "a/b", IS_FILE, IGNORED),
      top("/a/*\n!b\n", "a/b", IS_FILE, INCLUDED),
      top("!b\n/a/*\n", "a/b", IS_FILE, IGNORED),
      top("!b\n/a/*\n!*\n", "a/b", IS_FILE, INCLUDED),
      // A line for directories only is passed over for anything else, and
      // an earlier line of the same text then decides.
      top("!foo\nfoo/\n", "foo", IS_DIR, IGNORED),
      top("!foo\nfoo/\n", "foo", IS_FILE, INCLUDED),
      top("foo/\n!foo\n", "foo", IS_DIR, INCLUDED),
      top("!*.d\n*.d/\n", "x.d", IS_FILE, INCLUDED),
      top("!x/y\nx/y/\n", "x/y", IS_FILE, INCLUDED),
      top("!x/y\nx/y/\n", "x/y", IS_DIR, IGNORED),
      top("*\n!*/\n", "d", IS_DIR, INCLUDED),
      top("*\n!*/\n", "d", IS_FILE, IGNORED),
      // Globs are ruled out by their literal parts before they are tried.
      top("*.o.*\n", "a.o.cmd", IS_FILE, IGNORED),
      top("*.o.*\n", "a.o", IS_FILE, NONE),
      top("\\#*#\n", "#x#", IS_FILE, IGNORED),
      top("\\#*#\n", "#x", IS_FILE, NONE),
      top("*.c.[012]*.*\n", "x.c.1y.z", IS_FILE, IGNORED),
      top("*.c.[012]*.*\n", "x.c.3y.z", IS_FILE, NONE),
      top("ab*ab\n", "ab", IS_FILE, NONE),
      top("ab*ab\n", "abab", IS_FILE, IGNORED),
      top("a?c*d\n", "abcxd", IS_FILE, IGNORED),
      top("a\\*b*\n", "a*bc", IS_FILE, IGNORED),
      top("a\\*b*\n", "axbc", IS_FILE, NONE),
      // The tables with core.ignoreCase: keys of any length, folded.
      top("Foo.O\n!*.o\n", "foo.o", IS_FILE, INCLUDED, true),
      top("!*.o\nFoo.O\n", "fOO.o", IS_FILE, IGNORED, true),
      top("SomeLongFileName.txt\n", "somelongfilename.TXT", IS_FILE, IGNORED, true),
      top("SomeLongFileName.txt\n", "somelongfilename.TXT", IS_FILE, NONE),
      top("!a/B\nA/b\n", "a/b", IS_FILE, IGNORED, true),
      top("*.`{\n", "x.@[", IS_FILE, NONE, true),
      top("*.`{\n!*.``{\n", "x.`{", IS_FILE, IGNORED, true),
      top("README*\n", "readme.md", IS_FILE, IGNORED, true),
      top("*ME\n!*me.md\n", "README", IS_FILE, IGNORED, true),
      // Files in subdirectories: patterns are relative to their directory.
      Case{{{"sub", "/x\n"}}, "sub/x", IS_FILE, IGNORED},
      Case{{{"sub", "/x\n"}}, "sub/a/x", IS_FILE, NONE},
      Case{{{"sub", "x\n"}}, "sub/a/x", IS_FILE, IGNORED},
      Case{{{"sub", "a/x\n"}}, "sub/a/x", IS_FILE, IGNORED},
      Case{{{"sub", "**/x\n"}}, "sub/x", IS_FILE, IGNORED},
      Case{{{"a/b", "c/*.o\n"}}, "a/b/c/d.o", IS_FILE, IGNORED},
      Case{{{"sub", "sub/x\n"}}, "sub/x", IS_FILE, NONE},
      // Deeper files decide first; a file without a matching line passes on.
      Case{{{"", "*.log\n"}, {"sub", "!keep.log\n"}}, "sub/keep.log", IS_FILE, INCLUDED},
      Case{{{"", "!x\n"}, {"sub", "x\n"}}, "sub/x", IS_FILE, IGNORED},
      Case{{{"", "x\n"}, {"sub", "y\n"}}, "sub/x", IS_FILE, IGNORED},
      Case{{{"", "x\n"}, {"sub", "y\n"}, {"sub/deep", "!x\n"}}, "sub/deep/x", IS_FILE, INCLUDED},
      Case{{{"", "x\n"}, {"sub", "!x\n"}}, "x", IS_FILE, IGNORED},
      // The global files come below every .gitignore, info/exclude first.
      Case{{{"", "!x\n"}}, "x", IS_FILE, INCLUDED, false, "x\n"},
      Case{{{"", "y\n"}}, "x", IS_FILE, IGNORED, false, "x\n"},
      Case{{}, "x", IS_FILE, INCLUDED, false, "!x\n", "x\n"},
      Case{{}, "x", IS_FILE, IGNORED, false, "x\n", "!x\n"},
      Case{{}, "a/x", IS_FILE, IGNORED, false, "", "a/x\n"},
  };
  return table;
}

IgnoreOptions options_of(const Case& c) { return IgnoreOptions{c.ignore_case}; }

// Empty content stands for a file that is not there, so no rules are made at all. The base is ""
// since the lines of a global file are relative to the top: "a/x" matches a/x.
std::optional<IgnoreRules> global_rules(const std::string& content, const IgnoreOptions& options) {
  if (content.empty()) return std::nullopt;
  return compile_ignore_rules(content, "", options);
}

// The chain a walk has in the directory that holds path.
IgnoreScopePtr chain_for(const Case& c, std::string_view path) {
  const IgnoreOptions options = options_of(c);
  // The excludes file goes in first and info/exclude second, the stronger one last. With "x" in
  // the first and "!x" in the second, x comes out Included; swapping the arguments would turn that
  // round.
  IgnoreScopePtr scope =
      global_ignore_scope(global_rules(c.excludes_file, options), global_rules(c.info_exclude, options));
  for (const File& file : c.files) {
    // The added slash makes the test one of whole names: base "sub" takes in "sub/x" but not
    // "subx/x". It also leaves out "sub" itself, because a .gitignore speaks for what lies in its
    // directory and not for the directory.
    if (file.base.empty() || path.starts_with(file.base + "/")) {
      // The new scope has the old one as its parent, so after the loop the variable holds the
      // deepest file that applies. A file without patterns hands back the scope it was given.
      scope = push_ignore_scope(scope, compile_ignore_rules(file.content, file.base, options));
    }
  }
  return scope;
}

// What git reports: an ignored directory above the path decides first.
IgnoreVerdict walk_verdict(const Case& c) {
  // Goes through the directories above the path from the top down: for "a/b/c" it tries "a", then
  // "a/b", and leaves the full path to the last line. A path without a slash skips the loop.
  for (std::size_t slash = c.path.find('/'); slash != std::string::npos; slash = c.path.find('/', slash + 1)) {
    const std::string dir = c.path.substr(0, slash);
    // The chain is built afresh for each directory, because a .gitignore inside a directory has no
    // say over that directory. Passing true lets lines such as "build/" match. A verdict of
    // Included does not end the search, since a directory further down may still be ignored.
    if (is_ignored(chain_for(c, dir).get(), dir, true)) return IgnoreVerdict::Ignored;
  }
  return match_ignore_scope(chain_for(c, c.path).get(), c.path, c.is_dir);
}

// The text shown when a row fails. A slash after the path marks a directory, and file contents are
// put in as they are, line breaks included.
std::string describe(const Case& c) {
  std::string text = "path \"" + c.path + (c.is_dir ? "/\"" : "\"") + (c.ignore_case ? " ignoring case" : "");
  for (const File& file : c.files)
    text += "\n  " + (file.base.empty() ? "" : file.base + "/") + ".gitignore: " + file.content;
  if (!c.info_exclude.empty()) text += "\n  info/exclude: " + c.info_exclude;
  if (!c.excludes_file.empty()) text += "\n  core.excludesFile: " + c.excludes_file;
  return text;
}

TEST(IgnoreTable, Verdicts) {
  for (const Case& c : cases()) {
    // Names the row in any failure below. As the check is an EXPECT, a failing row does not keep
    // the rest of the table from running.
    SCOPED_TRACE(describe(c));
    // The chain is a temporary that lives until the end of the full expression, so the pointer
    // from get() stays valid during the call. Storing that pointer for a later statement would
    // leave it dangling.
    EXPECT_EQ(match_ignore_scope(chain_for(c, c.path).get(), c.path, c.is_dir), c.verdict);
  }
}

// Lays the row out on disk and translates git's answer into a verdict. It throws when the output
// does not have the expected form, so that a failed query cannot pass for None.
IgnoreVerdict git_verdict(const ignore_test::GitRepo& repo, const Case& c) {
  // One repository serves the whole table, so what the row before has left must go first.
  // Otherwise its .gitignore would have a say here, or a file foo would stand where this row needs
  // a directory foo.
  repo.clear_work_tree();
  for (const File& file : c.files) repo.write(std::filesystem::path(file.base) / ".gitignore", file.content);
  // Written for rows with empty content too, so that lines of an earlier row do not linger.
  repo.write(".git/info/exclude", c.info_exclude);
  // check-ignore is told a path but not its kind, which it looks up on disk. For "build/" the
  // answer depends on whether build was made as a directory or as a file.
  if (c.is_dir) {
    repo.make_dir(c.path);
  } else {
    repo.write(c.path, "");
  }
  const auto excludes = repo.outside() / "excludes";
  // The stream is a temporary, closed at the end of this statement, so the content is on disk
  // before git starts.
  std::ofstream(excludes, std::ios::binary) << c.excludes_file;
  // ignoreCase is set both ways, because git init may have recorded a value that suits the file
  // system. With -v and -n git also prints paths that no line matches, with the other fields
  // empty, and --no-index keeps the index out of the answer. Exit status 1 means that no path is
  // ignored, which is a proper answer here. With -z, paths go in and fields come out ended by NUL,
  // so odd names need no quoting.
  const auto out =
      repo.run({"-c", std::string("core.ignoreCase=") + (c.ignore_case ? "true" : "false"), "-c",
                "core.excludesFile=" + excludes.string(), "check-ignore", "--no-index", "-z", "-v", "-n", "--stdin"},
               {0, 1}, c.path + '\0');
  // source, line number, pattern, path
  const auto fields = ignore_test::split_nul(out.out);
  // One path went in, so exactly one group of four fields must come back. The lines below index
  // into it.
  if (fields.size() != 4) throw std::runtime_error("unexpected check-ignore output for " + c.path);
  // An empty source means that no line matched.
  if (fields[0].empty()) return IgnoreVerdict::None;
  // git prints the pattern as it stands in the file, so a leading ! marks a negated line. The line
  // "\!keep" starts with a backslash and rightly counts as Ignored.
  return fields[2].starts_with('!') ? IgnoreVerdict::Included : IgnoreVerdict::Ignored;
}

TEST(IgnoreTable, GitAgrees) {
  const ignore_test::GitRepo repo;
  for (const Case& c : cases()) {
    SCOPED_TRACE(describe(c));
    // Compared with walk_verdict and not with the row's verdict, because git too lets an ignored
    // directory above the path decide.
    EXPECT_EQ(git_verdict(repo, c), walk_verdict(c));
  }
}

// An excluded directory hides what a deeper line re-includes: the walk does
// not enter it, which the verdicts alone do not show.
TEST(IgnoreTable, NegationBelowAnExcludedDirectoryIsLeftToTheWalk) {
  const Case c = top("build/\n!build/keep\n", "build/keep", IS_FILE, INCLUDED);
  // Asked about the path alone, "build/" does not match the file build/keep, and "!build/keep"
  // does, hence Included.
  EXPECT_EQ(match_ignore_scope(chain_for(c, c.path).get(), c.path, false), IgnoreVerdict::Included);
  // The walk asks about the directory build first. "build/" matches it, and the negated line is
  // never reached.
  EXPECT_EQ(walk_verdict(c), IgnoreVerdict::Ignored);
}

TEST(IgnoreRules, CompilesLinesToTheirShapes) {
  // Eleven lines go in and seven patterns come out: the blank line, the comment, the lone slash
  // and the lone ! add none.
  const IgnoreRules rules = compile_ignore_rules("a\n*.o\ntmp*\n[ab]\n/x/y\nx/*.c\n!z/\n\n#c\n/\n!\n", "", {});
  struct Shape {
    IgnoreMatch match;
    std::string text;
    std::size_t literal;
    bool negated, dir_only;
  };
  // The text kept is what is left once the shape and the flags have taken their share: "*.o" keeps
  // ".o", "tmp*" keeps "tmp", "/x/y" loses its leading slash, and "!z/" becomes "z" with both
  // flags set. Order follows the lines, which matters since the last match wins.
  const std::vector<Shape> shapes = {
      {IgnoreMatch::NameLiteral, "a", 0, false, false},   {IgnoreMatch::NameSuffix, ".o", 0, false, false},
      {IgnoreMatch::NamePrefix, "tmp", 0, false, false},  {IgnoreMatch::NameGlob, "[ab]", 0, false, false},
      {IgnoreMatch::PathLiteral, "x/y", 3, false, false}, {IgnoreMatch::PathGlob, "x/*.c", 2, false, false},
      {IgnoreMatch::NameLiteral, "z", 0, true, true},
  };
  // An ASSERT, because the loop uses the same index for both lists and would read past the end of
  // a shorter one.
  ASSERT_EQ(rules.patterns.size(), shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const IgnorePattern& p = rules.patterns[i];
    EXPECT_EQ(p.match, shapes[i].match) << i;
    // A pattern holds no text of its own, just an offset and a length into the text of its rules.
    EXPECT_EQ(rules.text.substr(p.offset, p.length), shapes[i].text) << i;
    if (p.match == IgnoreMatch::PathGlob) {
      EXPECT_EQ(p.literal, shapes[i].literal) << i;
    }
    EXPECT_EQ(p.negated, shapes[i].negated) << i;
    EXPECT_EQ(p.dir_only, shapes[i].dir_only) << i;
  }
}

TEST(IgnoreRules, BaseIsTrimmedAndPathsOutsideItMatchOnlyByName) {
  // The base is given with slashes at both ends to show that they are taken off. The first line is
  // anchored to that base, the second is a plain name.
  const IgnoreRules rules = compile_ignore_rules("/x\nname\n", "/sub/", {});
  EXPECT_EQ(rules.base, "sub");
  EXPECT_EQ(match_ignore_rules(rules, "sub/x", false), IgnoreVerdict::Ignored);
  EXPECT_EQ(match_ignore_rules(rules, "x", false), IgnoreVerdict::None);
  // "subx" begins with the letters of the base but no slash follows them, so the path lies outside
  // it.
  EXPECT_EQ(match_ignore_rules(rules, "subx/x", false), IgnoreVerdict::None);
  EXPECT_EQ(match_ignore_rules(rules, "sub", false), IgnoreVerdict::None);
  // As in git, a name pattern does not look at the base; the chain only
  // ever asks a file about paths below it.
  EXPECT_EQ(match_ignore_rules(rules, "other/name", false), IgnoreVerdict::Ignored);
}

// Many lines of one kind: the tables grow, and each line still finds its name.
TEST(IgnoreRules, ManyNamesAndExtensions) {
  std::string content;
  // Gives 600 lines, a whole name and an extension for each number, such as "name12" and "*.e12".
  // The two kinds alternate, so both grow together.
  for (int i = 0; i < 300; ++i) content += "name" + std::to_string(i) + "\n*.e" + std::to_string(i) + "\n";
  // These repeat earlier lines in negated form. They must come last, because the last matching
  // line decides.
  content += "!name7\n!*.e9\n";
  const IgnoreRules rules = compile_ignore_rules(content, "", {});
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    // Included is wanted for 7 among the names and for 9 among the extensions. The checks below
    // pick it for their own number alone, so name9 and x.e7 must still be Ignored.
    const IgnoreVerdict expected = i == 7 || i == 9 ? IgnoreVerdict::Included : IgnoreVerdict::Ignored;
    EXPECT_EQ(match_ignore_rules(rules, "d/name" + n, false), i == 7 ? expected : IgnoreVerdict::Ignored) << i;
    EXPECT_EQ(match_ignore_rules(rules, "x.e" + n, false), i == 9 ? expected : IgnoreVerdict::Ignored) << i;
  }
  // One past the last number, so it shares its leading characters with name30 but equals no line.
  EXPECT_EQ(match_ignore_rules(rules, "name300", false), IgnoreVerdict::None);
  EXPECT_EQ(match_ignore_rules(rules, "x.e300", false), IgnoreVerdict::None);
  // ".e1" is there but not at the end of the name, so the extension line must not match.
  EXPECT_EQ(match_ignore_rules(rules, "x.e1.z", false), IgnoreVerdict::None);
}

// Where no line can match below a directory, the walk matches nothing there.
TEST(IgnoreRules, ReachBelowADirectory) {
  struct Reach {
    // content is compiled as a file in base, and dir is the directory in question. Both are paths
    // from the top.
    std::string content, base, dir;
    bool reaches;
  };
  const std::vector<Reach> table = {
      {"*.o\n", "", "any/where", true}, {"/a/b/c\n", "", "", true},      {"/a/b/c\n", "", "a", true},
      {"/a/b/c\n", "", "a/b", true},    {"/a/b/c\n", "", "x", false},    {"/a/b/c\n", "", "a/x", false},
      {"/a/b/c\n", "", "ab", false},    {"/a/b/c\n", "", "a/bc", false}, {"a/*/c\n", "", "a/q", true},
      {"a/*/c\n", "", "b", false},      {"**/c\n", "", "b", true},       {"/foo**\n", "", "fooX", true},
      {"/x\n", "sub", "sub", true},     {"/x\n", "sub", "sub/y", false}, {"/x\n", "sub", "other", false},
      {"/A/b\n", "", "a", false},
  };
  for (const Reach& r : table) {
    EXPECT_EQ(ignore_rules_reach(compile_ignore_rules(r.content, r.base, {}), r.dir), r.reaches)
        << r.content << " in \"" << r.base << "\" below \"" << r.dir << "\"";
  }
  // The same line and directory as in the last row, now with ignore_case set: A then equals a.
  EXPECT_TRUE(ignore_rules_reach(compile_ignore_rules("/A/b\n", "", {true}), "a"));
}

// Where no path line reaches, names alone decide, and the entry's path is
// not needed.
TEST(IgnoreRules, PathLinesReachBelowADirectory) {
  struct Reach {
    std::string content, dir;
    bool reaches;
  };
  // Name lines do not count here, so "*.o" gives false even at the top, where ignore_rules_reach
  // would give true. A line also does not reach below the very path it names: "/a/b" can match an
  // entry of "a" but none of "a/b".
  const std::vector<Reach> table = {
      {"/vmlinux\n", "", true},
      {"/vmlinux\n", "arch", false},
      {"/vmlinux\n", "vmlinux", false},
      {"/arch/*/include/generated/\n", "arch", true},
      {"/arch/*/include/generated/\n", "arch/x86", true},
      {"/arch/*/include/generated/\n", "drivers", false},
      {"/a/b\n", "a", true},
      {"/a/b\n", "a/b", false},
      {"*.o\n/x\n", "a", false},
      {"*.o\n", "", false},
  };
  for (const Reach& r : table) {
    EXPECT_EQ(ignore_paths_reach(compile_ignore_rules(r.content, "", {}), r.dir), r.reaches)
        << r.content << " below \"" << r.dir << "\"";
  }
  // Holds one line for a path in a, one for a name anywhere, and one that re-includes a single
  // file in b. The questions below need each of them in turn.
  const IgnoreScopePtr top = push_ignore_scope(nullptr, compile_ignore_rules("/a/x\n*.o\n!/b/k.o\n", "", {}));
  const IgnoreScopePtr deeper = push_ignore_scope(top, compile_ignore_rules("y\n", "a", {}));
  std::string path;
  // Asks as a walk does, with the directory and the entry's name apart. ignore_path_scopes gets
  // the same scope and directory as the entry, because its result depends on both.
  const auto ignored = [&](const IgnoreScopePtr& scope, std::string_view dir, std::string_view name) {
    return is_ignored_entry(scope.get(), dir, name, false, ignore_path_scopes(scope.get(), dir), path);
  };
  // The file in a has no line for x, so the answer comes from "/a/x" in the scope above it.
  EXPECT_TRUE(ignored(deeper, "a", "x"));
  EXPECT_TRUE(ignored(deeper, "a", "y"));
  EXPECT_FALSE(ignored(top, "b", "x"));
  EXPECT_TRUE(ignored(top, "b", "y.o"));
  // "*.o" matches the name, but the later "!/b/k.o" reaches into b and wins. Deciding by names
  // alone here would wrongly ignore the file.
  EXPECT_FALSE(ignored(top, "b", "k.o"));
  // The same name in c, where no path line reaches, so "*.o" decides.
  EXPECT_TRUE(ignored(top, "c", "k.o"));
}

TEST(IgnoreChain, FilesWithoutPatternsAddNoScope) {
  const IgnoreScopePtr root = push_ignore_scope(nullptr, compile_ignore_rules("x\n", "", {}));
  // Compares pointers: the very scope passed in comes back, so directories without patterns do not
  // lengthen the chain.
  EXPECT_EQ(push_ignore_scope(root, compile_ignore_rules("# only a comment\n\n", "a", {})), root);
  EXPECT_EQ(push_ignore_scope(root, std::optional<IgnoreRules>()), root);
  EXPECT_EQ(global_ignore_scope(std::nullopt, std::nullopt), nullptr);
  // A null scope is a valid, empty chain. The walk starts from it when there are no global files.
  EXPECT_EQ(match_ignore_scope(nullptr, "x", false), IgnoreVerdict::None);
  const IgnoreScopePtr deeper = push_ignore_scope(root, compile_ignore_rules("y\n", "a", {}));
  // The parent is shared and not copied. The checks below show both sides of this: a/x is found
  // through the parent, and the root does not learn of the line for y.
  EXPECT_EQ(deeper->parent, root);
  EXPECT_TRUE(is_ignored(deeper.get(), "a/x", false));
  EXPECT_TRUE(is_ignored(deeper.get(), "a/y", false));
  EXPECT_FALSE(is_ignored(root.get(), "a/y", false));
}

// Reading from disk, in a scratch folder.
class IgnoreFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array and not a pointer to a literal, since mkdtemp puts the chosen name
    // in place of the X's.
    char dir[] = "/tmp/dirtally-ignore-files-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    // O_CLOEXEC closes the descriptor on exec but not on fork, so the child in
    // UnreadableFileIsAnError can still use it.
    dir_fd_ = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd_, 0);
  }
  void TearDown() override {
    ::close(dir_fd_);
    // Removes a symbolic link itself and not its target.
    std::filesystem::remove_all(dir_);
  }
  void write(const std::string& name, std::string_view content, mode_t mode = 0644) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    // Set after the content is written and the stream closed, for a file of mode 0000 could not be
    // opened for writing by an ordinary user. Setting it outright also keeps the umask out of it.
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
  }
  // The folder's path turns up in error messages. "sub" becomes the base of the rules, whatever
  // the folder is called on disk, so the tests match paths such as sub/a.o.
  IgnoreFileResult load() { return load_gitignore_at(dir_fd_, dir_.string(), "sub", {}); }

  std::filesystem::path dir_;
  int dir_fd_ = -1;
};

TEST_F(IgnoreFiles, ReadsTheGitignoreOfAnOpenDirectory) {
  // Has a CR before the LF and a last line without LF, so both ways of ending a line are read from
  // a real file.
  write(".gitignore", "*.o\r\n!keep.o");
  // The result has two layers: the outer one holds an error or an answer, the inner one holds
  // rules or nothing. Both must be checked, in this order, before the rules are used.
  const auto rules = load();
  ASSERT_TRUE(rules.has_value()) << rules.error();
  ASSERT_TRUE(rules->has_value());
  EXPECT_EQ((*rules)->base, "sub");
  EXPECT_EQ(match_ignore_rules(**rules, "sub/a.o", false), IgnoreVerdict::Ignored);
  EXPECT_EQ(match_ignore_rules(**rules, "sub/keep.o", false), IgnoreVerdict::Included);
}

// git opens a .gitignore without following links, and reads nothing from a
// directory or a FIFO of that name.
TEST_F(IgnoreFiles, NoFileAndNoRegularFileAreAbsent) {
  // True when loading gave neither an error nor rules.
  const auto absent = [&] {
    const auto rules = load();
    return rules.has_value() && !rules->has_value();
  };
  EXPECT_TRUE(absent());
  write("real", "x\n");
  // The link leads to a readable file with a pattern, so following it would yield rules and fail
  // the check. Its target is relative and is looked up in the link's own folder.
  std::filesystem::create_symlink("real", dir_ / ".gitignore");
  EXPECT_TRUE(absent());
  // Takes away the link and leaves "real". The name has to be free before the next kind of entry
  // can be made under it.
  std::filesystem::remove(dir_ / ".gitignore");
  std::filesystem::create_directory(dir_ / ".gitignore");
  EXPECT_TRUE(absent());
  std::filesystem::remove(dir_ / ".gitignore");
  // No process writes to this FIFO, so a plain blocking open for reading would wait forever. The
  // check thus also shows that loading does not hang.
  ASSERT_EQ(::mkfifo((dir_ / ".gitignore").c_str(), 0644), 0);
  EXPECT_TRUE(absent());
}

// Root reads anything, so the check runs in a child that has become nobody.
TEST_F(IgnoreFiles, UnreadableFileIsAnError) {
  write(".gitignore", "x\n", 0000);
  // mkdtemp makes the folder for its owner alone. Without this, nobody would be turned away at the
  // folder, and the test would not be about the file's own mode.
  std::filesystem::permissions(dir_, std::filesystem::perms::all);
  // Built before the fork, so parent and child compare against the same text.
  const std::string expected = "failed to read " + dir_.string() + "/.gitignore: Permission denied (os error 13)";
  if (::geteuid() != 0) {
    const auto rules = load();
    ASSERT_FALSE(rules.has_value());
    EXPECT_EQ(rules.error(), expected);
    return;
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    constexpr uid_t NOBODY = 65534;
    // Groups and group id go first, because after setuid the process no longer has the right to
    // change them. Status 2 is kept for a failure here, so that the parent can tell it from a
    // wrong answer.
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
    // An ASSERT in the child would report to its own copy of the test state, which the parent
    // never sees, so the result travels as the exit status. Leaving through _exit also keeps the
    // child from running TearDown and deleting the folder.
    const auto rules = load();
    ::_exit(!rules.has_value() && rules.error() == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The exit status has a meaning only after a normal exit, so a child ended by a signal fails
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child read the file, or the message differs";
}

// As git: a missing global file is no error, /dev/null is empty, a
// directory stops git ("cannot use ... as an exclude file").
TEST_F(IgnoreFiles, GlobalFiles) {
  write("exclude", "/build\n");
  const auto rules = load_ignore_file((dir_ / "exclude").string(), {});
  ASSERT_TRUE(rules && *rules);
  EXPECT_EQ((*rules)->base, "");
  EXPECT_EQ(match_ignore_rules(**rules, "build", true), IgnoreVerdict::Ignored);
  // "/build" is anchored to the top, as the base is empty, so a build further down does not match.
  EXPECT_EQ(match_ignore_rules(**rules, "a/build", true), IgnoreVerdict::None);

  const auto missing = load_ignore_file((dir_ / "missing").string(), {});
  EXPECT_TRUE(missing && !*missing);
  // Here a regular file stands where a directory should be, so the system reports ENOTDIR and not
  // ENOENT. Both count as missing.
  const auto below_file = load_ignore_file((dir_ / "exclude" / "x").string(), {});
  EXPECT_TRUE(below_file && !*below_file);

  // Unlike a missing file, this one yields rules, though without patterns.
  const auto null = load_ignore_file("/dev/null", {});
  ASSERT_TRUE(null && *null);
  EXPECT_TRUE((*null)->patterns.empty());

  // On Linux a directory can be opened for reading, and the read is what fails, with EISDIR.
  const auto directory = load_ignore_file(dir_.string(), {});
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error(), "failed to read " + dir_.string() + ": Is a directory (os error 21)");
}

TEST_F(IgnoreFiles, MessagesSpellPathsAsUtf8) {
  std::filesystem::create_directory(dir_ / "bad\xff");
  // The byte 0xff never occurs in valid UTF-8. It must reach the system unchanged all the same:
  // under the replaced name there is no such entry, and a missing file would give no error to look
  // at. The replacement character belongs in the message alone.
  const auto directory = load_ignore_file(dir_.string() + "/bad\xff", {});
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error(), "failed to read " + dir_.string() + "/bad\uFFFD: Is a directory (os error 21)");
}

}  // namespace
}  // namespace dirtally
