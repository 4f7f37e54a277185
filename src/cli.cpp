/*
 * Turns the command line into a Cli record or an error text. One table of option rows drives the
 * whole job: the parser looks an argument up in it, takes the next argument as the value if the
 * row wants one, and calls the row's apply function, which writes to the record. When the
 * arguments are used up, the tables of conflicts and requirements are tested against the finished
 * record. The help text is built from the same rows, and compile-time checks stop the build when
 * the tables disagree. Requests for help and version leave through the error path, so callers have
 * to tell them from real failures.
 */
#include "cli.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "util/text.h"
#include "util/utf8.h"

namespace dirtally {

// The version macro is a string literal, so the three pieces join into one literal at compile
// time. The view points at static storage, and the line feed is already part of it.
const std::string_view VERSION_LINE = "dirtally " DIRTALLY_VERSION "\n";

namespace {

using Result = std::expected<void, std::string>;

// Takes the option with its dashes and the value as typed, so a bad history count reads "invalid
// --history value: 0". set_number words its errors differently, through parse_usize.
std::string invalid_value(std::string_view option, std::string_view value) {
  return "invalid " + std::string(option) + " value: " + std::string(value);
}

// Every piece between commas, empty ones and one after a trailing comma included.
template <class F>
void for_each_comma_piece(std::string_view value, F&& piece) {
  // Calls piece once more than there are commas: "a,,b," gives "a", "", "b" and "". An empty value
  // gives one empty piece. Skipping empty pieces is left to the callers.
  for (;;) {
    size_t comma = value.find(',');
    // Must come before the return, or the last piece would be lost. Without a comma, the length is
    // npos and substr yields the whole rest.
    piece(value.substr(0, comma));
    if (comma == std::string_view::npos) return;
    // Drops the piece and its comma. The comma was found inside value, so comma + 1 is at most its
    // size, and after a trailing comma an empty view is left for one last round.
    value.remove_prefix(comma + 1);
  }
}

// --- What the options do to the record ---------------------------------------

Result add_langs(Cli& cli, std::string_view, std::string_view value) {
  // Pieces are appended, so repeated options add up in command-line order. Trimming comes before
  // the emptiness test, so in "c, ,rust" the blank middle piece is dropped and "c" and "rust"
  // remain.
  for_each_comma_piece(value, [&](std::string_view piece) {
    piece = trim(piece);
    if (!piece.empty()) cli.langs.emplace_back(piece);
  });
  // Succeeds even when nothing was added, so "--lang ," leaves the list as it was. Names are not
  // looked up here, so an unknown one is stored like any other.
  return {};
}

// Collects normalized extensions across repeated uses, and notes separately that the option was
// seen.
Result add_exts(Cli& cli, std::string_view, std::string_view value) {
  // Set before the pieces are examined, so "--ext ," counts as given although it adds nothing. The
  // conflict with --github tests this flag and not the list.
  cli.ext_given = true;
  for_each_comma_piece(value, [&](std::string_view piece) {
    // normalize_ext may yield nothing for a piece, and such a piece is skipped without an error.
    if (auto ext = normalize_ext(piece)) cli.exts.push_back(std::move(*ext));
  });
  return {};
}

// The value is kept whole: no splitting at commas, no trimming, and an empty pattern is stored
// too. That is why it does not go through for_each_comma_piece.
Result add_exclude(Cli& cli, std::string_view, std::string_view value) {
  cli.excludes.emplace_back(value);
  return {};
}

// The member is a template argument, so each flag gets its own plain function with the signature
// that the table's apply field shares with the other setters. Giving a flag twice changes nothing,
// and no option sets one back to false.
template <bool Cli::*FLAG>
Result set_flag(Cli& cli, std::string_view, std::string_view) {
  cli.*FLAG = true;
  return {};
}

// Stores the text unchecked; whether it names a revision is not tested here. A later use replaces
// an earlier one. An empty argument still leaves the optional engaged, so the conflict rules that
// ask has_value() treat it as given.
template <std::optional<std::string> Cli::*FIELD>
Result set_text(Cli& cli, std::string_view, std::string_view value) {
  cli.*FIELD = std::string(value);
  return {};
}

// The message names the option without its dashes: "invalid max-depth: x".
template <auto FIELD>
Result set_number(Cli& cli, std::string_view option, std::string_view value) {
  // Cutting two characters relies on option being the long name, which parse passes and
  // rows_are_whole checks for its two dashes. "--min-count" becomes "min-count". Zero is accepted
  // here, unlike in set_history and set_step.
  auto n = parse_usize(value, option.substr(2));
  if (!n) return std::unexpected(std::move(n.error()));
  // Reached only with a valid number, so a failure leaves the field untouched. With repeated
  // options the last number wins.
  cli.*FIELD = *n;
  return {};
}

// Returning the request as an error makes parse stop at once. Later arguments are not looked at,
// and the conflict and requirement checks are skipped, so "--git --no-gitignore --help" still
// yields the help request.
Result request_help(Cli&, std::string_view, std::string_view) { return std::unexpected(std::string(HELP_REQUEST)); }

// Works as request_help does, with its own text so that the caller can tell the two requests
// apart.
Result request_version(Cli&, std::string_view, std::string_view) {
  return std::unexpected(std::string(VERSION_REQUEST));
}

// --- Values that are one of a few words ----------------------------------------

template <class E>
struct Choice {
  // Has to be in lower case: set_choice and set_step lower the typed value but not this name, so a
  // capital here could not be matched.
  std::string_view name;
  E value{};
  // Reaches the option rows through CHOICE_SUMMARIES, which keeps it at the same index as the
  // name.
  std::string_view summary;
};

// The order of these rows is the order in which the help line shows the words. The tables live at
// namespace scope because their addresses serve as template arguments below, which needs static
// storage.
constexpr Choice<HeaderMode> HEADER_CHOICES[] = {
    {"include", HeaderMode::Include, "add the header extensions"},
    {"exclude", HeaderMode::Exclude, "remove the header extensions"},
    {"only", HeaderMode::Only, "keep only the header extensions"},
};
// CONFLICTS names the word "extension" too, and conflicts_name_options looks it up among these
// choices. Renaming it here alone stops the build.
constexpr Choice<DetectMode> DETECT_CHOICES[] = {
    {"extension", DetectMode::Extension, "by the extension alone"},
    {"linguist", DetectMode::Linguist, "by the strategies of GitHub Linguist"},
};
constexpr Choice<CountMode> COUNT_CHOICES[] = {
    {"direct", CountMode::Direct, "files directly in each directory"},
    {"tree", CountMode::Tree, "files in each whole subtree"},
};

// The report formats are rows of their own table; what each is, for the
// shell completions, goes by name, and a format without one fails the build.
constexpr std::pair<std::string_view, std::string_view> FORMAT_SUMMARIES[] = {
    {"text", "text report"},
    {"json", "JSON document"},
    {"html", "HTML treemap page"},
    {"files", "one line per counted file"},
    {"excluded", "one line per file left out, with the reason"},
};

// Searches by name and not by position, so the order of FORMAT_SUMMARIES need not follow
// FORMAT_ROWS.
constexpr std::string_view format_summary(std::string_view name) {
  for (const auto& [format, summary] : FORMAT_SUMMARIES)
    if (format == name) return summary;
  // A throw cannot be evaluated in a constant expression. As FORMAT_CHOICES is constexpr, reaching
  // this line there is a compile error and not an exception at run time.
  throw "a report format without a summary";
}

// Joins the format rows with their summaries into the same shape as the hand-written choice
// tables, so set_choice and the two list templates below work on formats without a special case.
constexpr auto FORMAT_CHOICES = [] {
  // The size is taken from FORMAT_ROWS, so a new format there becomes a choice of --format by
  // itself, once it has a summary.
  std::array<Choice<OutputFormat>, std::size(FORMAT_ROWS)> choices{};
  for (size_t i = 0; i < choices.size(); ++i)
    choices[i] = {FORMAT_ROWS[i].name, FORMAT_ROWS[i].format, format_summary(FORMAT_ROWS[i].name)};
  return choices;
}();

// Each choice table gets its own array with static storage, so an option row can refer to the list
// for the whole run. The names are copied out because a row takes a plain list of words, not
// Choice records of differing enum types.
template <const auto& CHOICES>
constexpr auto CHOICE_NAMES = [] {
  std::array<std::string_view, std::size(CHOICES)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = CHOICES[i].name;
  return names;
}();

// Filled in the same order as CHOICE_NAMES, so entry i here describes name i there. The two lists
// of a row must come from the same table: rows_are_whole compares their lengths but cannot see a
// mix-up of equal length.
template <const auto& CHOICES>
constexpr auto CHOICE_SUMMARIES = [] {
  std::array<std::string_view, std::size(CHOICES)> summaries{};
  for (size_t i = 0; i < summaries.size(); ++i) summaries[i] = CHOICES[i].summary;
  return summaries;
}();

// Both the table and the field are template arguments, so a row needs no more than a function. The
// table's enum type must be assignable to the field, which the compiler checks.
template <const auto& CHOICES, auto FIELD>
Result set_choice(Cli& cli, std::string_view option, std::string_view value) {
  // Typed words match in any ASCII case: "JSON" is lowered to "json" and then compared whole.
  // Abbreviations such as "js" do not match.
  std::string lowered = ascii_lower(value);
  for (const auto& choice : CHOICES) {
    if (lowered == choice.name) {
      cli.*FIELD = choice.value;
      return {};
    }
  }
  // Quotes the value as typed and not the lowered copy, so "--headers Foo" gives "invalid
  // --headers value: Foo".
  return std::unexpected(invalid_value(option, value));
}

// --detect, remembering that it was given: --github refuses an explicit
// --detect extension.
Result set_detect(Cli& cli, std::string_view option, std::string_view value) {
  // The default of detect cannot be told from a typed "extension" by its value, hence this flag.
  // It is set for "linguist" too, so the conflict rule tests the value as well. It is also set
  // before a bad word is refused, which does no harm because the error ends the parse.
  cli.detect_given = true;
  return set_choice<DETECT_CHOICES, &Cli::detect>(cli, option, value);
}

// --history: a positive number of commits, or "all".
constexpr std::string_view HISTORY_WORDS[] = {"all"};
// Runs parallel to HISTORY_WORDS, with one summary per word at the same index; rows_are_whole
// refuses lists of different length.
constexpr std::string_view HISTORY_WORD_SUMMARIES[] = {"every commit"};

// Tries the word first and then the number, so "ALL" and "12" both work. A later use replaces the
// earlier count.
Result set_history(Cli& cli, std::string_view option, std::string_view value) {
  if (ascii_lower(value) == HISTORY_WORDS[0]) {
    // The whole chain is stored as a special count in the same field, so has_value() is true for
    // it, as it is for a number, and the conflict and requirement rules need no extra case.
    cli.history = HISTORY_ALL;
    return {};
  }
  // The name passed here only shapes parse_usize's own message, which is thrown away: the next
  // line reports through invalid_value instead, so zero and malformed text are worded alike.
  auto n = parse_usize(value, option);
  // The test for failure must stand first, since *n may be read only when a number is there. A
  // stored count is therefore at least 1 or HISTORY_ALL.
  if (!n || *n == 0) return std::unexpected(invalid_value(option, value));
  cli.history = *n;
  return {};
}

// --step: a positive number of commits, or a calendar period.
constexpr Choice<StepUnit> STEP_CHOICES[] = {
    {"day", StepUnit::Day, "one commit per day"},
    {"week", StepUnit::Week, "one commit per week"},
    {"month", StepUnit::Month, "one commit per month"},
    {"year", StepUnit::Year, "one commit per year"},
};

// A period name is looked for first, then a commit count. The two cannot be confused, as the names
// hold letters and parse_usize takes only digits after an optional plus sign.
Result set_step(Cli& cli, std::string_view option, std::string_view value) {
  const std::string lowered = ascii_lower(value);
  for (const auto& choice : STEP_CHOICES) {
    if (lowered == choice.name) {
      // Assigns a whole new HistoryStep instead of changing the unit alone, so in "--step 5 --step
      // week" nothing of the 5 survives.
      cli.step = HistoryStep{.unit = choice.value};
      return {};
    }
  }
  auto n = parse_usize(value, option);
  // Refuses zero, so a step stored with StepUnit::Commits has an every of at least 1. "--step 0"
  // and "--step fortnight" both end here.
  if (!n || *n == 0) return std::unexpected(invalid_value(option, value));
  cli.step = HistoryStep{.unit = StepUnit::Commits, .every = *n};
  return {};
}

// --- The table ---------------------------------------------------------------

// Each option once, in the order of the help text: a row here is what the
// parser takes, what the help text, the manual page and the completions say.
constexpr OptionRow OPTIONS[] = {
    {
        .name = "--lang",
        .value = "LANG[,LANG...]",
        .repeatable = true,
        .help = "(repeatable, aliases from Linguist)",
        .summary = "select languages by Linguist name or alias (comma-separated)",
        .man_value = R"roff(lang\fR[\fP,lang\fR.\|.\|.])roff",
        .man = R"roff(
Select languages by Linguist name or alias, for example
.BR rust ,
.BR rs ,
.BR C++ ,
.BR cpp ,
.B objc
or
.BR "plain text" .
The value is split at commas; each item is stripped of surrounding white
space and empty items are ignored.
Names and aliases are matched without regard to the case of ASCII letters,
but spaces and punctuation must be typed as Linguist spells them
(a name with spaces has to be quoted for the shell).
The item
.B all
(in any case) selects every language that has file extensions.
The option may be repeated; the items of all occurrences are used in order.
.IP
Without
.B \-\-lang
(or when all its items are empty) every language is selected.
An item that names no language ends the run with
.RI "\(lqinvalid \-\-lang value: " item \(rq,
and a language without file extensions (such as
.BR Procfile )
with
.RI "\(lqlanguage has no extensions: " item \(rq;
the first such item on the command line is reported, and nothing is walked.
.IP
Each selected language contributes all of its extensions.
Every counted file is tallied under exactly one language, the owner of its
extension: when several languages list an extension, it belongs to the one
whose Linguist name comes first in byte order, except that
.B rs
belongs to Rust.
Thus
.I .h
files are tallied as
.BR c ,
.I .md
files as
.BR "gcc machine description" ,
.I .yml
files as
.BR miniyaml ,
and with
.B "\-\-lang c"
a file
.I x.hpp
(selected by the header rule) is tallied as
.BR c++ .
Language names are always printed as the Linguist name in lower case:
.BR c++ ,
.BR objective\-c ,
.BR "roff manpage" .
)roff",
        .hint = ValueHint::Languages,
        .apply = add_langs,
    },
    {
        .name = "--ext",
        .value = "a,b,c",
        .repeatable = true,
        .summary = "select file extensions (comma-separated)",
        .man_value = R"roff(ext\fR[\fP,ext\fR.\|.\|.])roff",
        .man = R"roff(
Also count files with these extensions.
The value is split at commas; each item is stripped of surrounding white
space, of all leading dots and lower-cased, so
.BR .RS ,
.B rs
and
.B RS
are the same; items that are empty or consist of dots only are ignored.
The option may be repeated.
.IP
.B \-\-ext
adds to the languages selected; as no
.B \-\-lang
means all languages,
.B \-\-ext
alone adds to the extensions of every language.
Combine it with
.B \-\-lang
to count a few extensions beyond a language, for example
.BR "\-\-lang c \-\-ext inc" .
Files counted only through
.B \-\-ext
whose extension belongs to no language count in the totals but under no
language.
A file's extension is the text after the last dot of its name (see
.BR "WHAT IS COUNTED" ),
so an item with an inner dot, such as
.BR tar.gz ,
never matches.
)roff",
        .apply = add_exts,
    },
    {
        .name = "--headers",
        .choices = CHOICE_NAMES<HEADER_CHOICES>,
        .choice_summaries = CHOICE_SUMMARIES<HEADER_CHOICES>,
        .summary = "treatment of C and C++ header extensions",
        .man = R"roff(
How the C and C++ header extensions
.BR h ,
.BR hh ,
.BR hpp ,
.B hxx
and
.B h++
are treated.
.B include
(the default) adds all five to the selection,
.B exclude
removes them from it, and
.B only
removes every extension that is not one of them.
The mode applies to the whole selection, extensions given with
.B \-\-ext
included, but only when
.B \-\-lang
is not given or one of its items is
.BR all ,
.B c
or
.B c++
(by name or alias, such as
.BR cpp );
otherwise it is ignored.
Other languages with header files, such as Objective-C, do not bring it
into play.
For example,
.B "\-\-lang c"
selects
.BR c ,
.BR cats ,
.BR h ,
.BR h.in ,
.B idc
and the four C++ header extensions;
.B "\-\-lang c \-\-headers exclude"
selects
.BR c ,
.BR cats ,
.B h.in
and
.BR idc ;
.B "\-\-lang c \-\-headers only"
selects
.B h
alone, and
.B "\-\-lang c++ \-\-headers only"
all five.
)roff",
        .apply = set_choice<HEADER_CHOICES, &Cli::headers>,
    },
    {
        .name = "--detect",
        .choices = CHOICE_NAMES<DETECT_CHOICES>,
        .choice_summaries = CHOICE_SUMMARIES<DETECT_CHOICES>,
        .summary = "how the language of a file is found",
        .man = R"roff(
How a file's language is found.
.B extension
(the default) goes by the file's extension alone, as described under
.BR \-\-lang .
.B linguist
follows the strategies of GitHub Linguist in Linguist's order: modeline,
filename, shebang, extension, XML header, man page, content heuristics and,
where candidates remain, Linguist's classifier, reading at most the first
128 KiB of each file.
Binary files have no language.
What differs from Linguist: its check of the character set, by which it
may also call binary a file without a NUL byte, is left out; and where
Linguist fails (a candidate with no samples) or misses (F*, filed as
Fstar), its classifier here scores the candidate 0 or finds it.
)roff",
        .apply = set_detect,
    },
    {
        .name = "--linguist-rules",
        .summary = "leave out vendored, documentation and generated files, as linguist does",
        .man = R"roff(
With
.BR "\-\-detect linguist" :
apply Linguist's statistics rules too, as
.B \-\-github
does but without its detectable rule, groups and bytes.
A file is left out when it is vendored or documentation (the patterns of
Linguist's
.I vendor.yml
and
.IR documentation.yml ,
matched against its path from the top of the repository) or generated
(by its name, or by its first 128 KiB: minified code, source maps and the
headers of known generators), and the
.B linguist\-vendored ,
.B linguist\-documentation ,
.B linguist\-generated
and
.B linguist\-language
attributes of the
.I .gitattributes
files override those rules, as on GitHub.
)roff",
        .apply = set_flag<&Cli::linguist_rules>,
    },
    {
        .name = "--count-mode",
        .choices = CHOICE_NAMES<COUNT_CHOICES>,
        .choice_summaries = CHOICE_SUMMARIES<COUNT_CHOICES>,
        .summary = "count shown for each directory",
        .man = R"roff(
The number shown for each directory:
.B tree
(the default) counts the matching files in the directory's whole subtree,
.B direct
only those directly inside it.
.B \-\-min\-count
compares against this number.
)roff",
        .apply = set_choice<COUNT_CHOICES, &Cli::count_mode>,
    },
    {
        .name = "--max-depth",
        .value = "N",
        .summary = "deepest level of the tree that is shown",
        .man = R"roff(
Limit the depth of the tree shown; the root has depth 0, its
subdirectories depth 1, and so on.
A directory at depth
.I n
or deeper is shown without its subdirectories; with
.B \-\-count\-mode tree
its count still includes everything below it.
In the text report the root's subdirectories are always listed, so
.B "\-\-max\-depth 0"
and
.B "\-\-max\-depth 1"
give the same tree; in the JSON report
.B "\-\-max\-depth 0"
leaves the root without children.
At and beyond the limit,
.B \-\-min\-count
no longer hides a directory.
By default there is no limit.
)roff",
        .apply = set_number<&Cli::max_depth>,
    },
    {
        .name = "--min-count",
        .value = "N",
        .summary = "hide directories whose count is below this",
        .man = R"roff(
Hide the directories whose count (as chosen by
.BR \-\-count\-mode )
is below
.IR n ,
except those that lead to a shown directory further down, so that the tree
never has gaps, and those at or beyond the
.B \-\-max\-depth
limit.
The root is always shown.
The default is 0.
)roff",
        .apply = set_number<&Cli::min_count>,
    },
    {
        .name = "--show-empty",
        .summary = "also show directories without matching files",
        .man = R"roff(
Show every directory walked, including those without any matching file in
their subtree, which are hidden otherwise;
.B \-\-min\-count
is then disregarded.
The depth limit still applies.
)roff",
        .apply = set_flag<&Cli::show_empty>,
    },
    {
        .name = "--by-language",
        .summary = "show the languages of each directory",
        .man = R"roff(
Show each directory's own languages beside its counts.
In the text report each directory line is followed by two spaces and the
directory's five largest languages, in the form of the
.B Languages (Top 5)
line and by the count that the count mode shows:
.RB \(lq "src/ (124)  c++=110,c=14" \(rq;
with
.B \-\-github
their shares of the directory's bytes, and with
.B \-\-compare
its five largest changes, in the form of the
.B Changed languages (Top 5)
line.
A directory without a counted language gets nothing after its counts.
In the JSON report each directory gains, after its counts, the members
that the report has at its top:
.B language_counts
and, with other measures,
.BR language_lines ,
.B language_bytes
and so on, each with its
.B base_
twin under
.BR \-\-compare ;
so do the directories of each commit of
.BR \-\-history 's
JSON report.
The text form of
.B \-\-history
and the pages are unchanged.
)roff",
        .apply = set_flag<&Cli::by_language>,
    },
    {
        .name = "--follow-symlinks",
        .summary = "follow symbolic links to files and directories",
        .man = R"roff(
Follow symbolic links: a link to a regular file counts as a file in the
link's directory, and a link to a directory is walked.
Each directory is listed once, however many paths lead to it; a link to the
root or to one of its own ancestors shows up as an empty directory, so loops
end.
Links that lead nowhere are ignored.
Without this option, symbolic links are neither counted nor followed.
)roff",
        .apply = set_flag<&Cli::follow_symlinks>,
    },
    {
        .name = "--exclude",
        .value = "PATTERN",
        .repeatable = true,
        .help = "(repeatable)",
        .summary = "leave out entries whose relative path matches a pattern",
        .man = R"roff(
Leave out every file and directory whose path relative to the root matches
.I pattern
(see
.BR PATTERNS );
nothing below a directory that is left out is seen.
The pattern is taken exactly as typed; commas do not separate patterns.
The option may be repeated.
An empty pattern matches everything.
)roff",
        .hint = ValueHint::Paths,
        .apply = add_exclude,
    },
    {
        .name = "--no-gitignore",
        .summary = "do not read the .gitignore of the root directory",
        .man = R"roff(
Do not read the root directory's
.I \%.gitignore
file.
)roff",
        .apply = set_flag<&Cli::no_gitignore>,
    },
    {
        .name = "--git",
        .summary = "count the files that git tracks or does not ignore",
        .man = R"roff(
Count git's own file set: the tracked files, plus the untracked files that
no ignore rule hides (every
.I \%.gitignore
from the top of the work tree down,
.I \%$GIT_DIR/info/exclude
and
.BR core.excludesFile ),
as
.B "git ls\-files \-\-cached \-\-others \-\-exclude\-standard"
lists them.
Outside a repository, the tree's own
.I \%.gitignore
files and the global excludes file apply.
Nested repositories and submodules are counted with their own index and
rules; tracked files that are missing on disk are not counted.
)roff",
        .apply = set_flag<&Cli::git>,
    },
    {
        .name = "--github",
        .summary = "count what the language bar of github counts",
        .man = R"roff(
Count what GitHub's language bar counts: each counted file's bytes,
under its language's group, for the files that Linguist's statistics
include.
It implies
.BR "\-\-detect linguist" ,
.B \-\-linguist\-rules
and
.BR \-\-bytes ,
and selects every language unless
.B \-\-lang
is given; there
.B \-\-lang
selects by the name the report shows, the group
.RB ( "\-\-lang shell"
counts Alpine Abuild files, as GitHub's Shell does).
Linguist counts every committed file, so it also implies
.B \-\-hidden
and lifts the list of skipped names, though
.B .git
is never entered;
.B \-\-exclude
still applies.
Without
.BR \-\-rev ,
the files are git's file set, as with
.BR \-\-git ,
outside a repository too; submodules are not entered.
A file counts when it is neither vendored, documentation nor generated,
has a language, and that language is detectable: of the programming or
markup type, unless
.B linguist\-detectable
says otherwise.
The overrides come from the commit's own
.I .gitattributes
files with
.BR \-\-rev ,
.B \-\-history
and on the commit side of
.BR \-\-compare ;
on disk from the work tree's
.I .gitattributes
files (those that git tracks, and the top one) and the repository's
.IR info/attributes .
Rule paths are relative to the top of the repository, even when
.I path
is a subdirectory.
The text report adds a line
.B Language shares (Top 5)
after the bytes by language: each language's share of the bytes in
percent, with two decimals.
Unlike GitHub, which shows nothing for a tree of 100,000 entries or more,
dirtally counts trees of any size.
)roff",
        .apply = set_flag<&Cli::github>,
    },
    {
        .name = "--rev",
        .value = "REV",
        .summary = "count the files of a commit instead of the disk",
        .man = R"roff(
Count the files of commit
.I rev
(any revision git accepts) instead of those on disk.
The directory reported is
.IR path 's
place in the work tree.
Committed symbolic links are not counted and submodules are not entered;
no ignore rules and no skipped names apply, and
.B \-\-git
changes nothing.
)roff",
        .apply = set_text<&Cli::rev>,
    },
    {
        .name = "--compare",
        .value = "REV",
        .summary = "show the counts beside those at a commit",
        .man = R"roff(
Show the counts now beside the counts at commit
.I rev
(any revision git accepts).
The disk side is git's file set, as with
.BR \-\-git ;
with
.B \-\-no\-gitignore
it is every file.
)roff",
        .apply = set_text<&Cli::compare>,
    },
    {
        .name = "--history",
        .value = "N",
        .choices = HISTORY_WORDS,
        .choice_summaries = HISTORY_WORD_SUMMARIES,
        .summary = "count each of the newest commits of the first-parent chain",
        .man = R"roff(
Count each of the newest
.I n
commits of the first-parent chain from
.B HEAD
(or from the commit of
.BR \-\-rev ),
oldest first;
.B all
(in any case) counts every commit of the chain.
Here
.I n
is at least 1.
.IP
The text and JSON reports are written commit by commit, as each commit is
counted, so memory does not grow with the number of commits.
A failure found before the first commit is written leaves nothing on
standard output; a failure after that ends the output where it is, writes
the message to standard error and exits with status 1, so a JSON document
is then cut short.
The HTML page is written whole once every commit is counted.
Its chart plots lines when they are counted, else files; when the run
counts more than files, a
.B Plot
list above the chart switches it between the run's measures
.RB ( \-\-lines ,
.BR \-\-sloc ,
.BR \-\-bytes ).
)roff",
        .apply = set_history,
    },
    {
        .name = "--step",
        .value = "N",
        .choices = CHOICE_NAMES<STEP_CHOICES>,
        .choice_summaries = CHOICE_SUMMARIES<STEP_CHOICES>,
        .summary = "count only some commits of the history",
        .man = R"roff(
With
.BR \-\-history ,
count only some of its commits:
.I n
(at least 1) keeps every
.IR n th
commit of the first-parent chain, counted from the newest;
.BR day ,
.BR week ,
.B month
and
.B year
(in any case) keep, for each calendar period in UTC (weeks start on
Monday), the first commit of the chain, counted from the newest, whose
committer date falls in it.
A commit belongs to the period of its own date, even where dates go
backwards along the chain.
The oldest and the newest commit of the history are always kept.
With
.BI "\-\-history " n
the chain is first cut to its newest
.I n
commits, and those are sampled.
Without
.B \-\-history
the option is refused:
.RB \(lq "\-\-step needs \-\-history" \(rq.
)roff",
        .apply = set_step,
    },
    {
        .name = "--hidden",
        .summary = "include entries whose names begin with a dot",
        .man = R"roff(
Also walk files and directories whose names begin with a dot.
Without this option they are left out.
A plain walk leaves the skipped directories below out in any case, and
.B .git
is never entered.
)roff",
        .apply = set_flag<&Cli::hidden>,
    },
    {
        .name = "--lines",
        .summary = "count the lines of every matching file",
        .man = R"roff(
Also count the lines of every matching file: the number of line-feed bytes,
plus one when the file is not empty and does not end with a line feed
(so a file with CRLF line ends counts each line once, and binary files are
counted by the same rule).
Files are read in fixed-size pieces, so memory does not grow with their size.
A matching file that cannot be read ends the run as an unreadable directory
does:
.RI "\(lqfailed to read " path ": " reason \(rq,
where
.I reason
is the system's message or
.RB \(lq "not a regular file" \(rq
for a file that changed into something else while the walk went on.
Each directory line then reads
.RI \(lq name "/ (" files " files, " lines " lines)\(rq"
(with
.B file
and
.B line
for a count of exactly 1), the totals gain
.B Total lines
and
.B Lines by language (Top 5)
lines, and the JSON report gains
.BR language_lines ,
.B total_lines
and a
.B lines
member in every directory, each right after its file-count twin; the
HTML report's map opens with areas and language shares in lines, and can
switch them to files or any other measure of the run.
Which directories are shown is still decided by file counts.
)roff",
        .apply = set_flag<&Cli::lines>,
    },
    {
        .name = "--sloc",
        .summary = "split the lines of every matching file into code, comment and blank lines",
        .man = R"roff(
Also split the lines of every matching file into code, comment and blank
lines, by the syntax of its language (from the line counter tokei's syntax
table); implies
.BR \-\-lines ,
and code, comment and blank lines always add up to the lines.
Each file is classified by its own language's syntax alone: a code block in
Markdown, a script in HTML or a doc comment is counted by the file's own
syntax.
A file whose language has no syntax entry, or that has no language, counts
its blank lines as blank and the others as code.
A UTF-8 byte-order mark is skipped; a UTF-16 file is classified on its raw
bytes, not transcoded.
Each directory line reads
.RI \(lq name "/ (" files " files, " lines " lines, " code " code, " comments " comments, " blanks " blanks)\(rq",
the totals gain
.BR "Total code lines" ,
.BR "Total comment lines" ,
.B "Total blank lines"
and
.B "Code lines by language (Top 5)"
lines, the JSON report
.BR code ,
.B comments
and
.B blanks
members (with
.BR total_ " and " language_
twins), and the file list three fields after the lines.
)roff",
        .apply = set_flag<&Cli::sloc>,
    },
    {
        .name = "--bytes",
        .summary = "count the bytes of every matching file",
        .man = R"roff(
Also count the bytes of every matching file: its size on disk (with
.BR \-\-follow\-symlinks ,
a link's target's), or in a commit the blob's size, taken from the
object's header without reading the rest of the blob.
Bytes are the last measure in every report: each directory line reads
.RI \(lq name "/ (" files " files, " bytes " bytes)\(rq"
(after the lines with
.BR \-\-lines ),
the totals gain
.B Total bytes
and
.B Bytes by language (Top 5)
lines, the JSON report
.BR total_bytes ,
.B language_bytes
and a
.B bytes
member in every directory, and the file list a bytes field before the
path.
The HTML report's map can size its tiles by bytes: a
.B Size by
list above it switches between the measures of the run.
)roff",
        .apply = set_flag<&Cli::bytes>,
    },
    {
        .name = "--format",
        .choices = CHOICE_NAMES<FORMAT_CHOICES>,
        .choice_summaries = CHOICE_SUMMARIES<FORMAT_CHOICES>,
        .summary = "report format",
        .man = R"roff(
The report format:
.B text
(the default),
.BR json ,
.BR html ,
.B files
or
.BR excluded .
See
.B OUTPUT
below.
The
.B html
map sizes its tiles by files, or by lines with
.BR \-\-lines ;
when the run counts more than files, a
.B Size by
list switches them between its measures
.RB ( \-\-lines ,
.BR \-\-bytes ).
.IP
With
.BR files ,
the report is one line per counted file: its language, a tab, with
.B \-\-lines
its number of lines and a tab, and its path.
The lines are sorted by path, component by component.
In the path a backslash, tab, line feed and carriage return are written as
.BR \e\e ,
.BR \et ,
.B \en
and
.BR \er ,
and the other bytes below 0x20 and the byte 0x7F as
.BI \ex hh
with two hexadecimal digits
.IR hh .
.IP
With
.BR excluded ,
the report is one line per file that the run left out:
.IR reason ,
a tab, its language (empty when it was left out before its language was
known), a tab, and its path, escaped and ordered as with
.BR files .
A directory left out whole by a path rule gives one line, its path ending
in a slash.
The reason is the first rule that left the entry out:
.B hidden
(a name beginning with a dot),
.B skipped
(the fixed list of skipped names),
.B excluded
.RB ( \-\-exclude ),
.B ignored
(ignore rules),
.B link
(a symbolic link not followed),
.BR submodule ,
.B special
(a FIFO, socket or device),
.B unreadable
(an entry that cannot be examined),
.B toolong
(a path over the system's limit),
.BR vendored ,
.BR documentation ,
.BR generated ,
.B undetectable
(a data or prose language, with
.BR \-\-github ),
.BR binary ,
.BR empty ,
.B unselected
(a language that
.B \-\-lang
did not select) or
.BR nolanguage .
)roff",
        .apply = set_choice<FORMAT_CHOICES, &Cli::format>,
    },
    {
        .name = "--json-pretty",
        .summary = "indent the JSON report",
        .man = R"roff(
Indent the JSON report over many lines instead of writing it on one line.
Has no effect without
.BR "\-\-format json" ;
the data embedded in the HTML report is always compact.
)roff",
        .apply = set_flag<&Cli::json_pretty>,
    },
    {
        .name = "--help",
        .short_name = "-h",
        .ends_parsing = true,
        .summary = "print the help text and exit",
        .man = R"roff(
Print a short usage text and exit.
Parsing stops here, so later arguments are not examined, but an error in an
earlier argument is still reported.
)roff",
        .apply = request_help,
    },
    {
        .name = "--version",
        .short_name = "-V",
        .ends_parsing = true,
        .summary = "print the version and exit",
        .man = R"roff(
Print
.B "dirtally )roff" DIRTALLY_VERSION R"roff("
and exit.
Parsing stops here as for
.BR \-\-help .
)roff",
        .apply = request_version,
    },
};

// Order matters: the first rule that applies supplies the message, so "--github --detect extension
// --ext rs" is reported for --detect and not for --ext. Each test sees the finished record, not
// the command line; "--github --detect extension --detect linguist" passes because the last value
// won. The option and value texts are for messages and the compile-time check, and must describe
// what the lambda tests.
constexpr OptionConflict CONFLICTS[] = {
    {.option = "--github",
     .other = "--detect",
     .other_value = "extension",
     .applies = [](const Cli& cli) { return cli.github && cli.detect_given && cli.detect == DetectMode::Extension; }},
    {.option = "--github", .other = "--ext", .applies = [](const Cli& cli) { return cli.github && cli.ext_given; }},
    {.option = "--github",
     .other = "--no-gitignore",
     .applies = [](const Cli& cli) { return cli.github && cli.no_gitignore; }},
    {.option = "--git",
     .other = "--no-gitignore",
     .applies = [](const Cli& cli) { return cli.git && cli.no_gitignore; }},
    {.option = "--format",
     .value = "files",
     .other = "--compare",
     .applies = [](const Cli& cli) { return cli.format == OutputFormat::Files && cli.compare.has_value(); }},
    {.option = "--history",
     .other = "--compare",
     .applies = [](const Cli& cli) { return cli.history.has_value() && cli.compare.has_value(); }},
    {.option = "--format",
     .value = "files",
     .other = "--history",
     .applies = [](const Cli& cli) { return cli.format == OutputFormat::Files && cli.history.has_value(); }},
    {.option = "--format",
     .value = "excluded",
     .other = "--compare",
     .applies = [](const Cli& cli) { return cli.format == OutputFormat::Excluded && cli.compare.has_value(); }},
    {.option = "--format",
     .value = "excluded",
     .other = "--history",
     .applies = [](const Cli& cli) { return cli.format == OutputFormat::Excluded && cli.history.has_value(); }},
};

// Tested after all conflicts, again with the first match reported. The second rule makes an
// exception for github because cli.detect holds only what --detect set: with --github alone it
// still has its default, and --linguist-rules would otherwise be refused.
constexpr OptionRequirement REQUIREMENTS[] = {
    {.option = "--step", .needs = "--history", .applies = [](const Cli& cli) { return cli.step && !cli.history; }},
    {.option = "--linguist-rules",
     .needs = "--detect",
     .needs_value = "linguist",
     .applies = [](const Cli& cli) { return cli.linguist_rules && !cli.github && cli.detect != DetectMode::Linguist; }},
};

// --- Checks of the table, at compile time -------------------------------------

constexpr const OptionRow* find_option(std::string_view arg) {
  // Compares whole arguments, so neither "--lang=c" nor "--lan" finds a row. The test for an empty
  // short name matters: most rows have none, and an empty argument would otherwise match the first
  // of them instead of being taken as the path.
  for (const OptionRow& row : OPTIONS)
    if (arg == row.name || (!row.short_name.empty() && arg == row.short_name)) return &row;
  // Not an error in itself: parse goes on to treat the argument as an unknown option or as the
  // path, while the compile-time checks take a null as a failed rule.
  return nullptr;
}

// Runs in the static_assert below, so a malformed row is found when the program is built. It also
// protects code that relies on the shape of a row, such as set_number cutting two dashes from the
// name.
constexpr bool rows_are_whole() {
  for (const OptionRow& row : OPTIONS) {
    // (Whether apply is set is checked by the tests: a function's address is
    // no constant expression in an instrumented build.)
    if (!row.name.starts_with("--") || row.summary.empty()) return false;
    // Names and summaries are paired by index, so a missing summary would shift or cut off the
    // descriptions. Rows without choices pass with 0 and 0.
    if (row.choice_summaries.size() != row.choices.size()) return false;
    // The manual page's text starts on a line of its own and ends a line.
    if (!row.man.starts_with('\n') || !row.man.ends_with('\n') || row.man.size() < 2) return false;
    // Proves names unique: the lookup returns the first match, so for a second row with the same
    // name it gives the earlier row's address, which differs from &row.
    if (find_option(row.name) != &row) return false;
    // A short name is a dash and one character, such as "-h". Looking it up must lead back to the
    // same row, which rules out two options sharing one.
    if (!row.short_name.empty() && (row.short_name.size() != 2 || find_option(row.short_name) != &row)) return false;
  }
  return true;
}
static_assert(rows_are_whole(), "every option has a unique name, a summary, a manual text and an action");

// Guards against a misspelled or renamed option in CONFLICTS. Such a text would not break the
// lambdas, but the user would be told about an option that does not exist.
constexpr bool conflicts_name_options() {
  for (const OptionConflict& conflict : CONFLICTS) {
    const OptionRow* option = find_option(conflict.option);
    if (!option || !find_option(conflict.other)) return false;
    // The value has to be one of the option's listed words. An option with free text has no
    // choices, so a rule that gives a value for it fails the build as well.
    if (!conflict.value.empty() && std::ranges::find(option->choices, conflict.value) == option->choices.end())
      return false;
    // Cannot be null, because the same lookup was tested a few lines above.
    const OptionRow* other = find_option(conflict.other);
    // The same test for the other side, for instance that "extension" is a choice of --detect.
    if (!conflict.other_value.empty() &&
        std::ranges::find(other->choices, conflict.other_value) == other->choices.end())
      return false;
  }
  return true;
}
static_assert(conflicts_name_options(), "conflicts name options of the table, and choices of those");

// Both sides of a requirement end up in a message to the user, so a name that is in no row stops
// the build here.
constexpr bool requirements_name_options() {
  for (const OptionRequirement& requirement : REQUIREMENTS)
    if (!find_option(requirement.option) || !find_option(requirement.needs)) return false;
  return true;
}
static_assert(requirements_name_options(), "requirements name options of the table");

// --- The help text, written from the table at compile time ---------------------

std::string help_line(const OptionRow& row) {
  // Two spaces set the option off from the "Options:" heading. A flag with a short form becomes "
  // -h, --help", and an option with a value "  --max-depth <N>".
  std::string line = "  ";
  if (!row.short_name.empty()) {
    line += row.short_name;
    line += ", ";
  }
  line += row.name;
  if (takes_value(row)) {
    line += " <";
    line += row.value;
    // The free-form value and the words share one pair of angle brackets, parted by bars:
    // "<N|all>" for --history, "<include|exclude|only>" for --headers.
    for (size_t i = 0; i < row.choices.size(); ++i) {
      // Before the first word a bar is needed only if a free-form value precedes it. Without the
      // second test --history would read "<Nall>", and without any test --headers would start with
      // a bar.
      if (i > 0 || !row.value.empty()) line += '|';
      line += row.choices[i];
    }
    line += '>';
  }
  // Follows the closing bracket, as in "--exclude <PATTERN> (repeatable)". Most rows leave it
  // empty, and the guard keeps a trailing space off their lines.
  if (!row.help.empty()) {
    line += ' ';
    line += row.help;
  }
  return line + '\n';
}

// Walks the rules in table order and words only the first that applies, so the user sees one
// problem at a time. The text is built only when a rule applies.
std::optional<std::string> first_conflict(const Cli& cli) {
  for (const OptionConflict& conflict : CONFLICTS)
    if (conflict.applies(cli)) return conflict_message(conflict);
  // Means that no rule applied, which parse takes as leave to go on to the requirements.
  return std::nullopt;
}

}  // namespace

// Made when asked for, so a run that does not ask pays nothing for it.
std::string help_text() {
  // The usage line and heading are fixed; the rest has one line per row in table order, so an
  // option added to OPTIONS appears without a change here.
  std::string text = "dirtally [PATH] [OPTIONS]\n\nOptions:\n";
  for (const OptionRow& row : OPTIONS) text += help_line(row);
  return text;
}

// OPTIONS is local to this source file, and this span is how other code reads it. The array is
// static and constant, so the span stays valid for the whole run.
std::span<const OptionRow> option_rows() { return OPTIONS; }

// Shares the static table, so a reader sees the rules in the order in which parse tests them.
std::span<const OptionConflict> option_conflicts() { return CONFLICTS; }

// A view of static storage as well, so it may be kept without a copy.
std::span<const OptionRequirement> option_requirements() { return REQUIREMENTS; }

// Gives "--step needs --history", or with a required value "--linguist-rules needs --detect
// linguist". It depends on the rule alone and not on what was typed.
std::string requirement_message(const OptionRequirement& requirement) {
  std::string message = std::string(requirement.option) + " needs " + std::string(requirement.needs);
  if (!requirement.needs_value.empty()) message += " " + std::string(requirement.needs_value);
  return message;
}

// Either side may carry a value, added after a space when present: "--format files cannot be
// combined with --compare", or "--github cannot be combined with --detect extension".
std::string conflict_message(const OptionConflict& conflict) {
  std::string message(conflict.option);
  if (!conflict.value.empty()) message += " " + std::string(conflict.value);
  message += " cannot be combined with " + std::string(conflict.other);
  if (!conflict.other_value.empty()) message += " " + std::string(conflict.other_value);
  return message;
}

std::expected<std::uint64_t, std::string> parse_usize(std::string_view value, std::string_view name) {
  // Captures the original value, not the shortened digits, so the message shows a leading plus
  // sign as typed: "invalid max-depth: +x".
  auto reject = [&] { return std::unexpected("invalid " + std::string(name) + ": " + std::string(value)); };
  std::string_view digits = value;
  // One plus sign is allowed, so "+5" is 5. In "++5" the second sign reaches the loop and is
  // refused, as is the minus of "-5". Spaces are not skipped either.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Catches both "" and "+". Without it the loop would not run for them and they would pass as 0.
  if (digits.empty()) return reject();
  std::uint64_t n = 0;
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    // Checked before the subtraction below, so d lies between 0 and 9. The comparison is by
    // character and does not depend on the locale.
    if (c < '0' || c > '9') return reject();
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic wraps silently and a later test could
    // miss it. With n = 1844674407370955161, a next digit of 5 gives a limit of the same number
    // and passes, reaching the maximum 18446744073709551615; a 6 lowers the limit to
    // 1844674407370955160 and is refused. Leading zeros are harmless, as n stays 0.
    if (n > (MAX - d) / 10) return reject();
    n = n * 10 + d;
  }
  return n;
}

// Expects the arguments without the program's name. They are handled from left to right, and the
// first failure ends the parse, so an error before --help is reported and one after it is not
// seen.
std::expected<Cli, std::string> Cli::parse(std::span<const std::string> args) {
  Cli cli;
  // Kept apart from cli.path, so that an empty path argument still counts as the one path and a
  // second positional argument is refused.
  bool have_path = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const OptionRow* option = find_option(arg)) {
      // Stays empty for flags, whose apply functions ignore it. Otherwise it is a view into args,
      // so an apply function must copy what it wants to keep.
      std::string_view value;
      if (takes_value(*option)) {
        // Tested before the index moves, so the next line cannot read past the end. The message
        // repeats the argument itself: "--rev requires a value".
        if (i + 1 == args.size()) return std::unexpected(arg + " requires a value");
        // Moves past the value so that it is not parsed as an argument of its own. It is taken
        // whatever it looks like: in "--exclude --git" the pattern is "--git" and the flag is not
        // set.
        value = args[++i];
      }
      // Passes the row's long name instead of arg, so messages read the same for both spellings. A
      // request for help or version also leaves here, as a failure.
      if (auto applied = option->apply(cli, option->name, value); !applied)
        return std::unexpected(std::move(applied.error()));
      continue;
    }
    // Comes after the lookup, so only unmatched arguments get here. A lone "-" and a bare "--" are
    // refused as well; a path that begins with a dash has to be written as "./-name". The
    // emptiness test must stand first, because front() needs a character.
    if (!arg.empty() && arg.front() == '-') return std::unexpected("unknown option: " + arg);
    if (have_path) return std::unexpected("unexpected positional argument: " + arg);
    cli.path = arg;
    have_path = true;
  }
  // Has to wait for the end of the loop: a later argument can complete a conflict or, by replacing
  // a value, remove it. The outcome thus does not depend on the order in which the options were
  // typed.
  if (auto conflict = first_conflict(cli)) return std::unexpected(std::move(*conflict));
  // Reached only without a conflict, so "--step 2 --git --no-gitignore" reports the conflict and
  // not the missing --history.
  for (const OptionRequirement& requirement : REQUIREMENTS)
    if (requirement.applies(cli)) return std::unexpected(requirement_message(requirement));
  return cli;
}

std::expected<Cli, std::string> Cli::parse_argv(int argc, const char* const* argv) {
  // Owns the copies for the length of this call only. They are gone when the function returns, so
  // the returned record must not hold views into them.
  std::vector<std::string> args;
  // Starts at 1 to leave out the program's name. With no arguments the list stays empty, and parse
  // returns the default record after its checks.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // All arguments are checked before parse sees the first, so a malformed one is an error even
    // after --help, where parse itself would have stopped. The raw bytes do not go into the
    // message; lossy_utf8 makes a form of them for it.
    if (!is_valid_utf8(arg)) return std::unexpected("argument is not valid UTF-8: " + lossy_utf8(arg));
    args.emplace_back(arg);
  }
  return parse(args);
}

}  // namespace dirtally
