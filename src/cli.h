#pragma once
// The command line: the options record, its parser, and the option table
// that the parser, the help text, the manual page and the shell completions
// all come from (the last two through tools/gen_cli_docs.cpp at build time).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "render.h"
#include "render/formats.h"
#include "revision/history_step.h"

namespace dirtally {

// How a file's language is found: by its extension alone, or by GitHub
// Linguist's strategies.
enum class DetectMode { Extension, Linguist };

// --history all: every commit.
inline constexpr std::uint64_t HISTORY_ALL = UINT64_MAX;

// Messages that stand for a help or version request rather than an error.
inline constexpr std::string_view HELP_REQUEST = "--help";
inline constexpr std::string_view VERSION_REQUEST = "--version";

struct Cli {
  std::string path = ".";
  std::vector<std::string> langs;
  std::vector<std::string> exts;
  // --ext was given, even with nothing in it.
  bool ext_given = false;
  HeaderMode headers = HeaderMode::Include;
  DetectMode detect = DetectMode::Extension;
  // --detect was given, whatever its value.
  bool detect_given = false;
  // Linguist's statistics rules: vendored, documentation and generated
  // files, and the .gitattributes overrides.
  bool linguist_rules = false;
  // What GitHub's language bar counts.
  bool github = false;
  CountMode count_mode = CountMode::Tree;
  std::optional<std::uint64_t> max_depth;
  std::uint64_t min_count = 0;
  bool show_empty = false;
  bool by_language = false;
  bool follow_symlinks = false;
  std::vector<std::string> excludes;
  bool no_gitignore = false;
  bool git = false;
  std::optional<std::string> rev;
  std::optional<std::string> compare;
  // A positive number of commits, or HISTORY_ALL.
  std::optional<std::uint64_t> history;
  // --step: which commits of the history are counted; every one without it.
  std::optional<HistoryStep> step;
  bool hidden = false;
  bool lines = false;
  bool bytes = false;
  bool sloc = false;
  OutputFormat format = OutputFormat::Text;
  bool json_pretty = false;

  // The arguments without the program name. The message is a usage error,
  // or exactly HELP_REQUEST or VERSION_REQUEST.
  static std::expected<Cli, std::string> parse(std::span<const std::string> args);
  // The process's argv, program name first; every argument must be UTF-8.
  static std::expected<Cli, std::string> parse_argv(int argc, const char* const* argv);
};

// How a shell completes an option's value, besides offering its choices.
enum class ValueHint { None, Languages, Paths };

// One option, everything about it in one place. Texts meant for the shell
// completions (summaries) are plain words: no quotes, backslashes, brackets
// or colons; the build refuses others.
struct OptionRow {
  std::string_view name;          // "--lang"
  std::string_view short_name{};  // "-h", or empty
  // The value as the help text shows it between < and >, followed there by
  // the choices: "N" for --max-depth, "N" with the choice "all" for
  // --history. Empty for an option whose value is one of its choices only.
  std::string_view value{};
  // Words the value may be, in any letter case, and what each one means.
  std::span<const std::string_view> choices{};
  std::span<const std::string_view> choice_summaries{};
  // Accumulates when given more than once (otherwise the last one wins).
  bool repeatable = false;
  // Stops the parsing: --help and --version.
  bool ends_parsing = false;
  // What the help line says after the option and its value.
  std::string_view help{};
  // One line for the shell completions, in lower case.
  std::string_view summary{};
  // The value in the manual page's option list, in roff; empty means the
  // value above in lower case.
  std::string_view man_value{};
  // The option's text in the manual page, in roff, after a first line break
  // that only lets the text start on a line of its own.
  std::string_view man{};
  ValueHint hint = ValueHint::None;
  // Puts the value (empty for an option that takes none) into the record;
  // the message is a usage error, or a help or version request.
  std::expected<void, std::string> (*apply)(Cli& cli, std::string_view option, std::string_view value) = nullptr;
};

constexpr bool takes_value(const OptionRow& row) { return !row.value.empty() || !row.choices.empty(); }

// Options that are refused together, checked after all arguments are read.
// `value` narrows the first one to one of its values ("--format files").
struct OptionConflict {
  std::string_view option;
  std::string_view value{};
  std::string_view other;
  // Narrows the other one to one of its values ("--detect extension").
  std::string_view other_value{};
  bool (*applies)(const Cli& cli) = nullptr;
};

// An option that means nothing without another, checked after the conflicts.
struct OptionRequirement {
  std::string_view option;
  std::string_view needs;
  // Narrows the needed option to one of its values ("--detect linguist").
  std::string_view needs_value{};
  bool (*applies)(const Cli& cli) = nullptr;
};

// In the order of the help text.
std::span<const OptionRow> option_rows();
// In the order they are checked.
std::span<const OptionConflict> option_conflicts();
// "--git cannot be combined with --no-gitignore".
std::string conflict_message(const OptionConflict& conflict);
// In the order they are checked.
std::span<const OptionRequirement> option_requirements();
// "--step needs --history".
std::string requirement_message(const OptionRequirement& requirement);

// A strict unsigned 64-bit decimal: optional leading '+', digits only.
std::expected<std::uint64_t, std::string> parse_usize(std::string_view value, std::string_view name);

// The help text, one line per row of the option table.
std::string help_text();
extern const std::string_view VERSION_LINE;

}  // namespace dirtally
