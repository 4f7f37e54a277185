#pragma once
// The command line: the options record and its parser.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "render.h"

namespace dirtally {

enum class OutputFormat { Text, Json, Html };

// Messages that stand for a help or version request rather than an error.
inline constexpr std::string_view HELP_REQUEST = "--help";
inline constexpr std::string_view VERSION_REQUEST = "--version";

struct Cli {
  std::string path = ".";
  std::vector<std::string> langs;
  std::vector<std::string> exts;
  HeaderMode headers = HeaderMode::Include;
  CountMode count_mode = CountMode::Tree;
  std::optional<std::uint64_t> max_depth;
  std::uint64_t min_count = 0;
  bool show_empty = false;
  bool follow_symlinks = false;
  std::vector<std::string> excludes;
  bool no_gitignore = false;
  bool hidden = false;
  bool lines = false;
  OutputFormat format = OutputFormat::Text;
  bool json_pretty = false;

  // The arguments without the program name. The message is a usage error,
  // or exactly HELP_REQUEST or VERSION_REQUEST.
  static std::expected<Cli, std::string> parse(std::span<const std::string> args);
  static std::expected<Cli, std::string> parse_env(int argc, const char* const* argv);
};

// A strict unsigned 64-bit decimal: optional leading '+', digits only.
std::expected<std::uint64_t, std::string> parse_usize(std::string_view value, std::string_view name);

extern const std::string_view HELP_TEXT;
extern const std::string_view VERSION_LINE;

}  // namespace dirtally
