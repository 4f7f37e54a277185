#include "cli.h"

#include <gtest/gtest.h>

namespace dirtally {
namespace {

std::expected<Cli, std::string> parse(std::vector<std::string> args) { return Cli::parse(args); }

TEST(CliParse, Defaults) {
  auto cli = parse({});
  ASSERT_TRUE(cli);
  EXPECT_EQ(cli->path, ".");
  EXPECT_TRUE(cli->langs.empty());
  EXPECT_TRUE(cli->exts.empty());
  EXPECT_EQ(cli->headers, HeaderMode::Include);
  EXPECT_EQ(cli->count_mode, CountMode::Tree);
  EXPECT_FALSE(cli->max_depth);
  EXPECT_EQ(cli->min_count, 0u);
  EXPECT_FALSE(cli->show_empty || cli->follow_symlinks || cli->no_gitignore || cli->hidden || cli->lines ||
               cli->json_pretty);
  EXPECT_EQ(cli->format, OutputFormat::Text);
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
  EXPECT_EQ(parse({""})->path, "");
}

struct ListCase {
  std::vector<std::string> args;
  std::vector<std::string> langs;
  std::vector<std::string> exts;
  std::vector<std::string> excludes;
};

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
    ASSERT_TRUE(cli) << c.args[1];
    EXPECT_EQ(cli->langs, c.langs) << c.args[1];
    EXPECT_EQ(cli->exts, c.exts) << c.args[1];
    EXPECT_EQ(cli->excludes, c.excludes) << c.args[1];
    EXPECT_FALSE(cli->hidden);
  }
}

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

TEST(CliParse, Errors) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help", "--bogus"}, "--help"},
      {{"--version", "--help"}, "--version"},
      {{"--bogus", "--help"}, "unknown option: --bogus"},
      {{"--max-depth", "--help"}, "invalid max-depth: --help"},
      {{"--format", "Yaml"}, "invalid --format value: Yaml"},
      {{"a", "b"}, "unexpected positional argument: b"},
      {{"--exclude"}, "--exclude requires a value"},
      {{"--format=json"}, "unknown option: --format=json"},
  };
  for (const auto& [args, message] : cases) {
    auto cli = parse(args);
    ASSERT_FALSE(cli);
    EXPECT_EQ(cli.error(), message);
  }
}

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
    auto n = parse_usize(text, "max-depth");
    if (expected) {
      EXPECT_EQ(n, *expected) << text;
    } else {
      ASSERT_FALSE(n) << text;
      EXPECT_EQ(n.error(), "invalid max-depth: " + text);
    }
  }
}

}  // namespace
}  // namespace dirtally
