/*
 * Command lines written as argument vectors go through Cli::parse, and the resulting record or the
 * exact error text is compared with tables of expected outcomes. A second kind of test goes the
 * other way: it walks the program's own option, requirement and conflict tables and builds command
 * lines from their rows, so a new row is exercised without a new case. The expected errors fix an
 * order of checks: first each argument as it is read, then conflicts between options, then options
 * that lack one they need. The argv entry point and the number parser are tested directly at the
 * end.
 */
#include "cli.h"

#include <gtest/gtest.h>

#include <cctype>

namespace dirtally {
namespace {

// Takes the vector by value so that a test can pass a braced list. The result holds either a
// record or an error text, and help and version requests arrive as errors too.
std::expected<Cli, std::string> parse(std::vector<std::string> args) { return Cli::parse(args); }

// Looks a row up by its long name only; a short name finds nothing. The result is null for an
// unlisted name, so callers test it before they ask takes_value.
const OptionRow* find_row(std::string_view name) {
  // Bound by reference because the address of the row is returned: with a copy the pointer would
  // dangle after the loop.
  for (const OptionRow& row : option_rows())
    if (row.name == name) return &row;
  return nullptr;
}

TEST(CliParse, Defaults) {
  auto cli = parse({});
  ASSERT_TRUE(cli);
  EXPECT_EQ(cli->path, ".");
  EXPECT_TRUE(cli->langs.empty());
  EXPECT_TRUE(cli->exts.empty());
  EXPECT_EQ(cli->headers, HeaderMode::Include);
  EXPECT_EQ(cli->count_mode, CountMode::Tree);
  // An absent depth limit is an empty optional, which keeps it apart from a limit of 0.
  EXPECT_FALSE(cli->max_depth);
  EXPECT_EQ(cli->min_count, 0u);
  EXPECT_FALSE(cli->show_empty || cli->follow_symlinks || cli->no_gitignore || cli->hidden || cli->lines ||
               cli->json_pretty || cli->git);
  EXPECT_EQ(cli->format, OutputFormat::Text);
  EXPECT_EQ(cli->detect, DetectMode::Extension);
  // These are optionals, so the test is whether the option was given, not whether its value is
  // empty or zero.
  EXPECT_FALSE(cli->rev || cli->compare || cli->history);
}

TEST(CliParse, PathMayStandAnywhere) {
  for (auto args : std::vector<std::vector<std::string>>{{"src", "--hidden", "--lang", "go"},
                                                         {"--hidden", "src", "--lang", "go"},
                                                         {"--hidden", "--lang", "go", "src"}}) {
    auto cli = parse(args);
    ASSERT_TRUE(cli);
    EXPECT_EQ(cli->path, "src");
    EXPECT_TRUE(cli->hidden);
    EXPECT_EQ(cli->langs, std::vector<std::string>{"go"});
  }
  // An empty argument is a path like any other and is kept as typed. The default "." applies only
  // when no path is given.
  EXPECT_EQ(parse({""})->path, "");
}

// Expected contents of the three list fields. All of them are compared in each case, so a value
// that lands in the wrong list is caught as well.
struct ListCase {
  std::vector<std::string> args;
  std::vector<std::string> langs;
  std::vector<std::string> exts;
  std::vector<std::string> excludes;
};

// --lang and --ext split at commas, trim blanks, drop empty items and, for --lang, add up when
// repeated: " X, Y,," splits into " X", " Y" and two empty items, leaving X and Y. Trimming covers
// Unicode spaces such as U+00A0 and U+3000. --ext also strips leading dots and lowercases, so ".."
// becomes one empty extension while "" gives none. --exclude takes its value whole, commas and
// emptiness included.
TEST(CliParse, ListOptions) {
  const ListCase cases[] = {
      {{"--lang", " X, Y,,"}, {"X", "Y"}, {}, {}},
      {{"--lang", " , "}, {}, {}, {}},
      {{"--lang", ""}, {}, {}, {}},
      {{"--lang", "X", "--lang", "Y,Z"}, {"X", "Y", "Z"}, {}, {}},
      {{"--lang", "\u00a0Objective-C\u3000,c++"}, {"Objective-C", "c++"}, {}, {}},
      {{"--ext", ".RS, Py ,"}, {}, {"rs", "py"}, {}},
      {{"--ext", ".."}, {}, {""}, {}},
      {{"--ext", ""}, {}, {}, {}},
      {{"--ext", "..H.In"}, {}, {"h.in"}, {}},
      {{"--exclude", "a,b", "--exclude", ""}, {}, {}, {"a,b", ""}},
      {{"--exclude", "--hidden"}, {}, {}, {"--hidden"}},
  };
  for (const auto& c : cases) {
    auto cli = parse(c.args);
    // The second argument labels a failure; the index holds because each case has at least an
    // option and its value.
    ASSERT_TRUE(cli) << c.args[1];
    EXPECT_EQ(cli->langs, c.langs) << c.args[1];
    EXPECT_EQ(cli->exts, c.exts) << c.args[1];
    EXPECT_EQ(cli->excludes, c.excludes) << c.args[1];
    // Matters for the last case, where --hidden is the value of --exclude and must not also act as
    // a flag.
    EXPECT_FALSE(cli->hidden);
  }
}

// Named values match in any letter case, a repeated single-value option keeps its last value (2,
// then 5, gives 5), and numbers may carry a plus sign and leading zeros (+007 is 7).
TEST(CliParse, ValuesAndLastOneWins) {
  auto cli =
      parse({"--format", "JSON", "--count-mode", "Direct", "--headers", "ONLY", "--max-depth", "2", "--max-depth", "5",
             "--min-count", "+007", "--json-pretty", "--show-empty", "--follow-symlinks", "--no-gitignore"});
  ASSERT_TRUE(cli);
  EXPECT_EQ(cli->format, OutputFormat::Json);
  EXPECT_EQ(cli->count_mode, CountMode::Direct);
  EXPECT_EQ(cli->headers, HeaderMode::Only);
  EXPECT_EQ(cli->max_depth, 5u);
  EXPECT_EQ(cli->min_count, 7u);
  EXPECT_TRUE(cli->json_pretty && cli->show_empty && cli->follow_symlinks && cli->no_gitignore);
  EXPECT_EQ(parse({"--format", "json", "--format", "text"})->format, OutputFormat::Text);
}

// Arguments are read left to right and the first bad one ends the parse, so "--help --bogus"
// reports help while "--bogus --help" reports the unknown option. An option that takes a value
// consumes the next argument even if that looks like an option, hence "invalid max-depth: --help".
// Messages quote the value as typed.
TEST(CliParse, Errors) {
  // --history refuses each spelling of zero, although parse_usize itself accepts 0, and
  // 18446744073709551616 is one more than 64 bits hold. An earlier good value does not excuse a
  // later bad one: "--history 5 --history x" fails on x.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help", "--bogus"}, "--help"},
      {{"--version", "--help"}, "--version"},
      {{"--bogus", "--help"}, "unknown option: --bogus"},
      {{"--max-depth", "--help"}, "invalid max-depth: --help"},
      {{"--format", "Yaml"}, "invalid --format value: Yaml"},
      {{"a", "b"}, "unexpected positional argument: b"},
      {{"--exclude"}, "--exclude requires a value"},
      {{"--format=json"}, "unknown option: --format=json"},
      {{"--detect", "shebang"}, "invalid --detect value: shebang"},
      {{"--detect", ""}, "invalid --detect value: "},
      {{"--detect"}, "--detect requires a value"},
      {{"--format", "file"}, "invalid --format value: file"},
      {{"--rev"}, "--rev requires a value"},
      {{"--compare"}, "--compare requires a value"},
      {{"--history"}, "--history requires a value"},
      {{"--history", "0"}, "invalid --history value: 0"},
      {{"--history", "+0"}, "invalid --history value: +0"},
      {{"--history", "000"}, "invalid --history value: 000"},
      {{"--history", "-1"}, "invalid --history value: -1"},
      {{"--history", ""}, "invalid --history value: "},
      {{"--history", "al"}, "invalid --history value: al"},
      {{"--history", "all "}, "invalid --history value: all "},
      {{"--history", "18446744073709551616"}, "invalid --history value: 18446744073709551616"},
      {{"--history", "5", "--history", "x"}, "invalid --history value: x"},
      {{"--history", "all", "--step", "0"}, "invalid --step value: 0"},
      {{"--history", "all", "--step", "fortnight"}, "invalid --step value: fortnight"},
      {{"--history", "all", "--step", "weeks"}, "invalid --step value: weeks"},
      {{"--history", "all", "--step", "-2"}, "invalid --step value: -2"},
      {{"--history", "all", "--step", ""}, "invalid --step value: "},
      {{"--step", "x"}, "invalid --step value: x"},
      {{"--step", "2"}, "--step needs --history"},
      {{"--step", "week", "--history", "all", "--history", "x"}, "invalid --history value: x"},
  };
  for (const auto& [args, message] : cases) {
    auto cli = parse(args);
    // Stops the test here because reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(cli);
    EXPECT_EQ(cli.error(), message);
  }
}

// What the options of the git and detection features put into the record.
struct GitCase {
  // The defaults below are what the parser leaves when an option is absent, so a case names just
  // the fields its arguments change. Designated initializers must follow the order of declaration,
  // which binds the cases if a field is added or moved.
  std::vector<std::string> args;
  bool git = false;
  std::optional<std::string> rev{};
  std::optional<std::string> compare{};
  std::optional<std::uint64_t> history{};
  std::optional<HistoryStep> step{};
  DetectMode detect = DetectMode::Extension;
  OutputFormat format = OutputFormat::Text;
};

TEST(CliParse, GitAndDetectionOptions) {
  // An empty --rev value must give an engaged optional holding "", not an empty optional. With a
  // repeated --step the later value replaces both unit and count: "2" then "YEAR" leaves nothing
  // of the 2.
  const GitCase cases[] = {
      {.args = {"--git"}, .git = true},
      {.args = {"--rev", "HEAD~2"}, .rev = "HEAD~2"},
      // A value is the next argument, whatever it looks like.
      {.args = {"--rev", "--compare"}, .rev = "--compare"},
      {.args = {"--rev", ""}, .rev = ""},
      {.args = {"--compare", "v1", "--compare", "v2"}, .compare = "v2"},
      {.args = {"--history", "3"}, .history = 3},
      {.args = {"--history", "+007"}, .history = 7},
      {.args = {"--history", "ALL"}, .history = HISTORY_ALL},
      {.args = {"--history", "aLl"}, .history = HISTORY_ALL},
      {.args = {"--history", "18446744073709551615"}, .history = UINT64_MAX},
      {.args = {"--history", "all", "--history", "2"}, .history = 2},
      {.args = {"--git", "--rev", "v1", "--history", "4"}, .git = true, .rev = "v1", .history = 4},
      {.args = {"--step", "+3", "--history", "4"}, .history = 4, .step = HistoryStep{StepUnit::Commits, 3}},
      {.args = {"--history", "all", "--step", "Week"}, .history = HISTORY_ALL, .step = HistoryStep{StepUnit::Week}},
      {.args = {"--history", "all", "--step", "2", "--step", "YEAR"},
       .history = HISTORY_ALL,
       .step = HistoryStep{StepUnit::Year}},
      {.args = {"--rev", "v1", "--compare", "v0"}, .rev = "v1", .compare = "v0"},
      {.args = {"--detect", "LINGUIST"}, .detect = DetectMode::Linguist},
      {.args = {"--detect", "linguist", "--detect", "Extension"}, .detect = DetectMode::Extension},
      {.args = {"--format", "Files"}, .format = OutputFormat::Files},
      // Conflicts are between the values that stand at the end.
      {.args = {"--format", "files", "--compare", "v1", "--format", "json"},
       .compare = "v1",
       .format = OutputFormat::Json},
  };
  for (const auto& c : cases) {
    auto cli = parse(c.args);
    // The streamed text is evaluated only on failure, which is when error() may be read.
    ASSERT_TRUE(cli) << testing::PrintToString(c.args) << ": " << cli.error();
    EXPECT_EQ(cli->git, c.git) << testing::PrintToString(c.args);
    EXPECT_EQ(cli->rev, c.rev) << testing::PrintToString(c.args);
    EXPECT_EQ(cli->compare, c.compare) << testing::PrintToString(c.args);
    EXPECT_EQ(cli->history, c.history) << testing::PrintToString(c.args);
    EXPECT_EQ(cli->step, c.step) << testing::PrintToString(c.args);
    EXPECT_EQ(cli->detect, c.detect) << testing::PrintToString(c.args);
    EXPECT_EQ(cli->format, c.format) << testing::PrintToString(c.args);
    // No case here passes --no-gitignore, so --git in particular must not switch it on by itself.
    EXPECT_FALSE(cli->no_gitignore);
  }
}

// The message is the same whichever option comes first on the command line. What counts is that an
// option was given, not that it changed anything: --ext with an empty value adds no extension, and
// extension is already the default of --detect, yet both are refused beside --github.
TEST(CliParse, Conflicts) {
  // In the first case with several conflicts, four pairs clash: git with no-gitignore, files with
  // compare, files with history, and history with compare. Only the git pair is reported. Without
  // it, files with compare comes next.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--git", "--no-gitignore"}, "--git cannot be combined with --no-gitignore"},
      {{"--no-gitignore", "--git"}, "--git cannot be combined with --no-gitignore"},
      {{"--format", "files", "--compare", "v1"}, "--format files cannot be combined with --compare"},
      {{"--compare", "v1", "--format", "FILES"}, "--format files cannot be combined with --compare"},
      {{"--history", "all", "--compare", "v1"}, "--history cannot be combined with --compare"},
      {{"--format", "files", "--history", "1"}, "--format files cannot be combined with --history"},
      {{"--github", "--detect", "EXTENSION"}, "--github cannot be combined with --detect extension"},
      {{"--github", "--ext", ""}, "--github cannot be combined with --ext"},
      {{"--github", "--no-gitignore"}, "--github cannot be combined with --no-gitignore"},
      {{"--linguist-rules"}, "--linguist-rules needs --detect linguist"},
      {{"--linguist-rules", "--detect", "extension"}, "--linguist-rules needs --detect linguist"},
      // Several at once: the first in this order.
      {{"--history", "2", "--compare", "v1", "--format", "files", "--no-gitignore", "--git"},
       "--git cannot be combined with --no-gitignore"},
      {{"--history", "2", "--compare", "v1", "--format", "files"}, "--format files cannot be combined with --compare"},
      // They are checked once every argument is read, so an argument's own
      // error, or a help request, comes first.
      {{"--git", "--no-gitignore", "--bogus"}, "unknown option: --bogus"},
      {{"--git", "--no-gitignore", "--max-depth"}, "--max-depth requires a value"},
      {{"--git", "--no-gitignore", "--help"}, "--help"},
      {{"--format", "files", "--history", "0"}, "invalid --history value: 0"},
      // A missing option comes after the conflicts.
      {{"--step", "day", "--compare", "v1", "--format", "files"}, "--format files cannot be combined with --compare"},
  };
  for (const auto& [args, message] : cases) {
    auto cli = parse(args);
    ASSERT_FALSE(cli) << testing::PrintToString(args);
    EXPECT_EQ(cli.error(), message);
  }
}

// The table lists each option once for the parser, the help text, the manual
// page and the completions: what it lists must be what the parser takes.
TEST(OptionTable, ParserTakesWhatTheTableLists) {
  for (const OptionRow& row : option_rows()) {
    const std::string name(row.name);
    EXPECT_NE(row.apply, nullptr) << name;
    // Help-like options return their long name as the error, also when called by their short name.
    // Such a row must have a short name: an empty string would be read as a path and the parse
    // would succeed.
    if (row.ends_parsing) {
      EXPECT_EQ(parse({name}).error(), name);
      EXPECT_EQ(parse({std::string(row.short_name)}).error(), name);
    } else if (!takes_value(row)) {
      // Alone, or with what it needs.
      auto alone = parse({name});
      // An option that depends on another fails when alone, so just the start of its message is
      // checked here; the requirement loop below compares the whole text.
      EXPECT_TRUE(alone || alone.error().starts_with(name + " needs ")) << name;
    } else {
      EXPECT_EQ(parse({name}).error(), name + " requires a value");
    }
    // With the option it needs, if any.
    std::vector<std::string> needed;
    // Collects the arguments that satisfy this row's requirements: the needed option, then its
    // fixed value if there is one, or "1" if it takes a free value. For --step, which needs
    // --history, that is "--history 1".
    for (const OptionRequirement& requirement : option_requirements()) {
      if (requirement.option != row.name) continue;
      needed.emplace_back(requirement.needs);
      if (!requirement.needs_value.empty()) {
        needed.emplace_back(requirement.needs_value);
      } else if (auto* other = find_row(requirement.needs); other && takes_value(*other)) {
        // The value must be valid for whichever option receives it, since an argument's own error
        // would be reported ahead of the one expected.
        needed.emplace_back("1");
      }
      if (takes_value(row)) {
        EXPECT_EQ(parse({name, "1"}).error(), requirement_message(requirement));
      } else {
        EXPECT_EQ(parse({name}).error(), requirement_message(requirement));
        // Works on a copy because the choices loop below still needs the list as collected.
        auto args = needed;
        args.insert(args.begin(), name);
        EXPECT_TRUE(parse(args)) << name;
      }
    }
    for (auto choice : row.choices) {
      std::string upper(choice);
      // Through unsigned char because toupper is undefined for negative values. The upper-case
      // spelling shows that choices are matched regardless of case.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::vector<std::string> args{name, upper};
      args.insert(args.end(), needed.begin(), needed.end());
      EXPECT_TRUE(parse(args)) << name << " " << upper;
    }
  }
  // Builds the shortest command line that triggers each conflict: both options, each with its
  // fixed value or with "1" if it takes a free one. A clash of --format files with --compare
  // becomes "--format files --compare 1".
  for (const OptionConflict& conflict : option_conflicts()) {
    EXPECT_NE(conflict.applies, nullptr) << conflict.option;
    std::vector<std::string> args{std::string(conflict.option)};
    if (!conflict.value.empty()) args.emplace_back(conflict.value);
    if (auto* row = find_row(conflict.option); row && conflict.value.empty() && takes_value(*row))
      args.emplace_back("1");
    args.emplace_back(conflict.other);
    if (!conflict.other_value.empty()) {
      args.emplace_back(conflict.other_value);
    } else if (auto* row = find_row(conflict.other); row && takes_value(*row)) {
      args.emplace_back("1");
    }
    // Nothing is added for options that need another, because conflicts are reported before
    // missing options. Only the first conflict is reported, so a pair must not also trigger one
    // listed earlier.
    EXPECT_EQ(parse(args).error(), conflict_message(conflict));
  }
}

// The count includes the program name but not the closing null pointer.
TEST(CliParseArgv, SkipsTheProgramNameAndRefusesNonUtf8) {
  const char* argv[] = {"dirtally", "--history", "ALL", "src", nullptr};
  auto cli = Cli::parse_argv(4, argv);
  ASSERT_TRUE(cli);
  EXPECT_EQ(cli->path, "src");
  EXPECT_EQ(cli->history, HISTORY_ALL);
  // The byte 0xFF cannot occur in UTF-8. The message shows it as U+FFFD, the bytes EF BF BD, so
  // the error text itself is valid UTF-8.
  const char* bad[] = {"dirtally", "--rev", "v\xff", nullptr};
  EXPECT_EQ(Cli::parse_argv(3, bad).error(), "argument is not valid UTF-8: v\xEF\xBF\xBD");
}

// The limit is on the value, not on the number of digits: 018446744073709551615 has 21 digits and
// still fits, while 18446744073709551616 with 20 does not. One leading plus is allowed; a minus,
// blanks, separators and hexadecimal prefixes are not.
TEST(ParseUsize, AcceptsStrictUnsignedDecimals) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"+3", 3},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"018446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {"1 ", std::nullopt},
      {" 1", std::nullopt},
      {"1_000", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // The second argument is the name that the error message puts before the rejected text.
    auto n = parse_usize(text, "max-depth");
    if (expected) {
      // Comparing the result itself with a number is false when it holds an error, so no separate
      // check for success is needed.
      EXPECT_EQ(n, *expected) << text;
    } else {
      ASSERT_FALSE(n) << text;
      EXPECT_EQ(n.error(), "invalid max-depth: " + text);
    }
  }
}

}  // namespace
}  // namespace dirtally
