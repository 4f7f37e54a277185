// The command line and the driver: help, version, usage errors, root errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "harness.h"

namespace {

using e2e::Outcome;
using e2e::run_dirtally;

// The help text as the build writes it from the option table.
std::string written_help() {
  std::ifstream file(DIRTALLY_HELP_FILE, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Reading through stream buffer iterators leaves the stream's state bits alone, so this tests
  // whether the file opened. On failure the returned text names the path, which then shows up in
  // the failed help comparisons.
  return file ? text : "(cannot read " DIRTALLY_HELP_FILE ")";
}

// Read once at start-up; the cases below copy it into their expected output.
const std::string HELP = written_help();

// EXPECT rather than ASSERT, so one run shows every stream that differs as well as the status.
void expect_outcome(const Outcome& got, const std::string& out, const std::string& err, int status) {
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, err);
  EXPECT_EQ(got.status, status);
}

// One command line and its exact result. The cases below expect status 0 for success, 2 for a
// rejected command line and 1 for a root that cannot be used.
struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The brackets keep
// an empty argument visible: {"--max-depth", ""} prints as [--max-depth] [].
void PrintTo(const Case& c, std::ostream* os) {
  for (const auto& a : c.args) *os << '[' << a << "] ";
}

class RequestTest : public testing::TestWithParam<Case> {};

TEST_P(RequestTest, PrintsExactly) {
  const Case& c = GetParam();
  expect_outcome(run_dirtally(c.args), c.out, c.err, c.status);
}

std::string usage(const std::string& message) { return "error: " + message + "\nuse --help for usage.\n"; }

// Arguments take effect from left to right, and the first help or version request ends the matter:
// --bogus after --help goes unreported, and so does the surplus positional y after -h. Between
// --version and --help the earlier one wins.
INSTANTIATE_TEST_SUITE_P(HelpAndVersion, RequestTest,
                         testing::Values(Case{{"--help"}, HELP, "", 0}, Case{{"-h"}, HELP, "", 0},
                                         Case{{"--help", "--bogus"}, HELP, "", 0},
                                         Case{{"--lang", "c", "-h", "x", "y"}, HELP, "", 0},
                                         Case{{"-V"}, "dirtally " DIRTALLY_VERSION "\n", "", 0},
                                         Case{{"--version"}, "dirtally " DIRTALLY_VERSION "\n", "", 0},
                                         Case{{"--version", "--help"}, "dirtally " DIRTALLY_VERSION "\n", "", 0},
                                         Case{{"--help", "--version"}, HELP, "", 0}));

// The mirror of the cases above: an error that comes before --help wins. An option takes the next
// argument as its value whatever it looks like, so "--max-depth --help" is a bad number and not a
// help request. 18446744073709551616 is 2^64, one more than 64 unsigned bits hold. The byte 0xFF
// is never valid UTF-8 and is shown as U+FFFD, the bytes EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, RequestTest,
    testing::Values(
        Case{{"--bogus", "--help"}, "", usage("unknown option: --bogus"), 2},
        Case{{"--lang"}, "", usage("--lang requires a value"), 2},
        Case{{"--ext"}, "", usage("--ext requires a value"), 2},
        Case{{"--headers"}, "", usage("--headers requires a value"), 2},
        Case{{"--count-mode"}, "", usage("--count-mode requires a value"), 2},
        Case{{"--max-depth"}, "", usage("--max-depth requires a value"), 2},
        Case{{"--min-count"}, "", usage("--min-count requires a value"), 2},
        Case{{"--exclude"}, "", usage("--exclude requires a value"), 2},
        Case{{"--format"}, "", usage("--format requires a value"), 2},
        Case{{"--headers", "Never"}, "", usage("invalid --headers value: Never"), 2},
        Case{{"--count-mode", "Flat"}, "", usage("invalid --count-mode value: Flat"), 2},
        Case{{"--format", "Yaml"}, "", usage("invalid --format value: Yaml"), 2},
        Case{{"--max-depth", "-1"}, "", usage("invalid max-depth: -1"), 2},
        Case{{"--max-depth", ""}, "", usage("invalid max-depth: "), 2},
        Case{{"--max-depth", "--help"}, "", usage("invalid max-depth: --help"), 2},
        Case{{"--min-count", "18446744073709551616"}, "", usage("invalid min-count: 18446744073709551616"), 2},
        Case{{"a", "b"}, "", usage("unexpected positional argument: b"), 2},
        Case{{"-"}, "", usage("unknown option: -"), 2}, Case{{"--"}, "", usage("unknown option: --"), 2},
        Case{{"-hV"}, "", usage("unknown option: -hV"), 2}, Case{{"-v"}, "", usage("unknown option: -v"), 2},
        Case{{"--format=json"}, "", usage("unknown option: --format=json"), 2},
        Case{{"--Format", "json"}, "", usage("unknown option: --Format"), 2},
        // A rejected command line wins over a root that does not exist.
        Case{{"/nonexistent-dirtally", "--bogus"}, "", usage("unknown option: --bogus"), 2},
        Case{{"ok\xff"}, "", usage("argument is not valid UTF-8: ok\xEF\xBF\xBD"), 2}));

// These end with status 1 and no usage hint. The path is quoted with its tab, both kinds of quote
// and backslash escaped. An empty argument counts as a root that fails to resolve; only a missing
// one means the current directory.
INSTANTIATE_TEST_SUITE_P(
    RootErrors, RequestTest,
    testing::Values(
        Case{{"/nonexistent-dirtally/x"},
             "",
             "error: failed to resolve root path \"/nonexistent-dirtally/x\": No such file or directory (os error 2)\n",
             1},
        Case{{""}, "", "error: failed to resolve root path \"\": No such file or directory (os error 2)\n", 1},
        Case{{"/nonexistent\t\"q'\\"},
             "",
             "error: failed to resolve root path \"/nonexistent\\t\\\"q\\'\\\\\": No such file or directory (os error "
             "2)\n",
             1},
        // The root is checked before the languages.
        Case{{"/nonexistent-dirtally", "--lang", "nosuchlang"},
             "",
             "error: failed to resolve root path \"/nonexistent-dirtally\": No such file or directory (os error 2)\n",
             1}));

TEST(Root, FileIsNotADirectory) {
  e2e::Tree tree;
  tree.file("a.txt");
  // The message carries the resolved path, so the expectation resolves it too; a link above the
  // tree would otherwise make the two differ.
  expect_outcome(run_dirtally({tree.path("a.txt")}), "",
                 "error: path is not a directory: " + e2e::real_path(tree.path("a.txt")) + "\n", 1);
}

TEST(Root, LanguageErrorsAfterTheRootChecks) {
  e2e::Tree tree;
  // Only the faulty element of the comma-separated list is named; rust is accepted.
  expect_outcome(run_dirtally({tree.root(), "--lang", "rust,nosuchlang"}), "",
                 "error: invalid --lang value: nosuchlang\n", 1);
  // A known language can still be refused here, with its own message, when it has no extensions to
  // match files by.
  expect_outcome(run_dirtally({tree.root(), "--lang", "Procfile"}), "", "error: language has no extensions: Procfile\n",
                 1);
}

TEST(Root, SymlinkAndRelativeRootsAreResolved) {
  e2e::Tree tree;
  tree.file("src/a.go");
  // The link path is taken from the root, so ".." puts the link beside proj, where a run started
  // in the base directory finds it by its bare name.
  tree.symlink(tree.root(), "../link-rel-to-root");
  // JSON, because whole outputs are compared between runs and the tree view carries a scan time
  // that varies.
  const std::string expected = run_dirtally({tree.root(), "--lang", "go", "--format", "json"}).out;
  // Stops here if the reference run failed or left the path unresolved; otherwise the loop could
  // pass by comparing equally wrong outputs.
  ASSERT_NE(expected.find("\"path\":\"" + e2e::real_path(tree.root()) + "\""), std::string::npos);
  for (const auto& arg :
       {std::string("proj/"), std::string("./proj"), std::string("proj/src/.."), std::string("link-rel-to-root")}) {
    Outcome got = run_dirtally({arg, "--lang", "go", "--format", "json"}, {.cwd = tree.base()});
    expect_outcome(got, expected, "", 0);
  }
}

TEST(Root, DefaultsToTheCurrentDirectory) {
  e2e::Tree tree;
  tree.file("src/a.go");
  Outcome got = run_dirtally({}, {.cwd = tree.root()});
  // The count beside proj/ includes the file below it, while "Directories containing files" is 1
  // because only src holds a file directly.
  EXPECT_EQ(e2e::mask_scan_time(got.out),
            "all file statistics (Tree View):\n"
            "============================================================\n"
            "proj/ (1)\n"
            "└── src/ (1)\n"
            "============================================================\n"
            "Total matching files: 1\n"
            "Directories containing files: 1\n"
            "Languages (Top 5): go=1\n"
            "Scan time: <masked>\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
}

TEST(Output, ClosedPipeEndsQuietly) {
  e2e::Tree tree;
  // Far more report than a pipe buffers, so the writer is still writing.
  const std::string long_name(100, 'n');
  // Each name has at least 101 characters, so 3000 of them come to over 300,000 bytes, against the
  // 65,536 a Linux pipe holds by default.
  for (int i = 0; i < 3000; ++i) tree.file(long_name + std::to_string(i) + "/a.go");
  Outcome got = run_dirtally({tree.root(), "--lang", "go"}, {.close_after = 10});
  EXPECT_EQ(got.err, "");
  // 141 is 128 + 13, the shell's way of reporting an end by SIGPIPE, which keeps a reader that
  // left apart from the status 1 of a failed write.
  EXPECT_EQ(got.status, 141);
}

TEST(Output, FullDeviceIsAnError) {
  // Opening /dev/full succeeds and writing to it fails with ENOSPC, so the error must be noticed
  // even for a text as short as the help.
  Outcome got = run_dirtally({"--help"}, {.stdout_path = "/dev/full"});
  EXPECT_EQ(got.err, "error: failed to write output: No space left on device (os error 28)\n");
  EXPECT_EQ(got.status, 1);
}

}  // namespace
